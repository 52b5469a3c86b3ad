#include "client/liveview/overlay_geometry.h"

#include <algorithm>
#include <cstdint>

namespace liveview {

namespace {
// a * b / c in 64 bits, truncated toward zero like the integer arithmetic of the layout rules.
int Scale(int a, int b, int c) {
    return int(int64_t(a) * b / c);
}
}  // namespace

OverlayGeometry overlayGeometry(const OverlayInput& in) {
    OverlayGeometry g;
    const int pw = in.pictureW, ph = in.pictureH, cw = in.paneW, ch = in.paneH;
    if (pw <= 0 || ph <= 0) return g;
    if (cw != 0 && ch != 0) {
        const int top = Scale(ph, ch - 32, ch), bottom = Scale(ph, ch - 10, ch);
        g.recordMark = in.recording;
        g.recordRect = {Scale(pw, cw - 32, cw), top, Scale(pw, cw - 10, cw), bottom};
        g.talkMark = in.talking;
        g.talkRect = {Scale(pw, cw - 64, cw), top, Scale(pw, cw - 42, cw), bottom};
    }
    if (in.osd) {
        g.osdName = true;
        if (in.decodedH > 0 && in.decodedH != ph) {
            g.osdPixelSize = std::max(8, Scale(32, ph, in.decodedH));
            g.osdX = Scale(10, ph, in.decodedH);
            g.osdY = ph - Scale(40, ph, in.decodedH);
        } else {
            g.osdX = 10;
            g.osdY = ph - 40;
        }
    }
    if (in.zoomDrag)
        g.zoomRect =
            ZoomRectInPicture(in.x0, in.y0, in.x1, in.y1, pw, ph, cw, ch, in.offsetX, in.offsetY, &g.zoom);
    return g;
}

bool ZoomRectInPicture(int x0, int y0, int x1, int y1, int pictureW, int pictureH, int paneW, int paneH,
                       int offsetX, int offsetY, OverlayRect* rect) {
    // The picture shows (CW - 2 OX) x (CH - 2 OY) pane pixels: with none (a pane no wider than its
    // borders) there is no rectangle to map the drag into.
    const int shownW = paneW - 2 * offsetX, shownH = paneH - 2 * offsetY;
    if (shownW <= 0 || shownH <= 0) return false;
    const int l = std::max(std::min(x0, x1) - offsetX, 0);
    const int t = std::max(std::min(y0, y1) - offsetY, 0);
    const int r = std::min(std::max(x0, x1) - offsetX, shownW);
    const int b = std::min(std::max(y0, y1) - offsetY, shownH);
    *rect = {Scale(pictureW, l, shownW), Scale(pictureH, t, shownH), Scale(pictureW, r, shownW),
             Scale(pictureH, b, shownH)};
    return true;
}

}  // namespace liveview
