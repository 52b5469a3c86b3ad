/*
 * Builds a rounded rectangle from one-pixel-high runs, top to bottom, each inset equally on both
 * sides.
 */
#include "client/shell/controls/round_region.h"

#include <algorithm>
#include <cmath>

std::vector<CtlRect> RoundRectRows(int w, int h, int ew, int eh) {
    std::vector<CtlRect> rows;
    if (w <= 0 || h <= 0) return rows;
    const double rx = std::min(ew, w) / 2.0, ry = std::min(eh, h) / 2.0;
    for (int y = 0; y < h; ++y) {
        int inset = 0;
        const double fromEdge = std::min(y, h - 1 - y) + 0.5;  // pixel centre's distance from the edge
        if (ry > 0 && fromEdge < ry) {
            const double dy = (ry - fromEdge) / ry;
            // For w = h = 20 and ew = eh = 10, row 0 has dy = 0.9 and inset 3, leaving 14 pixels.
            inset = int(std::lround(rx - rx * std::sqrt(std::max(0.0, 1 - dy * dy))));
        }
        if (w - 2 * inset > 0) rows.push_back({inset, y, w - 2 * inset, 1});
    }
    return rows;
}
