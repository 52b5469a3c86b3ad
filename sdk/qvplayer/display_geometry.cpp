/*
 * Works out where a picture sits in its pane and which part of it is shown: the region is checked
 * and aligned first, then its proportions set the margins.
 */
#include "sdk/qvplayer/display_geometry.h"

#include <cstdint>

void QvFitPlacement(int paneW, int paneH, int picW, int picH, bool autoAdjust, int* ox, int* oy) {
    *ox = *oy = 0;
    if (autoAdjust || paneW <= 0 || paneH <= 0 || picW <= 0 || picH <= 0) return;
    // Cross-multiplied in 64 bits to compare proportions without division or overflow. A 400 x 400
    // picture in a 1000 x 500 pane gives 400000 > 200000: it becomes 500 wide, with ox = 250.
    if (int64_t(paneW) * picH > int64_t(paneH) * picW) {
        *ox = (paneW - int(int64_t(paneH) * picW / picH)) / 2;
    } else {
        *oy = (paneH - int(int64_t(paneW) * picH / picW)) / 2;
    }
}

bool QvComputeDisplayGeometry(int picW, int picH, QvRegion region, int paneW, int paneH, bool autoAdjust,
                              QvDisplayGeometry* out) {
    if (picW <= 0 || picH <= 0 || paneW < 0 || paneH < 0) return false;
    QvRegion src = region;
    if (src.w <= 0 || src.h <= 0 || src.x < 0 || src.y < 0 || src.x + src.w > picW || src.y + src.h > picH)
        src = QvRegion{0, 0, picW, picH};
    // The chroma planes start at even pixels: move the corner down to one, keeping the far edges.
    src.w += src.x & 1;
    // Sizes grow before the corner loses its odd bit: y 5, h 10 become 4 and 11, still ending at
    // 15.
    src.h += src.y & 1;
    src.x &= ~1;
    src.y &= ~1;
    QvDisplayGeometry g;
    g.source = src;
    if (paneW == 0 && paneH == 0) {
        g.w = src.w;
        g.h = src.h;
    } else {
        QvFitPlacement(paneW, paneH, src.w, src.h, autoAdjust, &g.ox, &g.oy);
        g.w = paneW - 2 * g.ox;
        g.h = paneH - 2 * g.oy;
    }
    if (g.w <= 0 || g.h <= 0) return false;
    *out = g;
    return true;
}
