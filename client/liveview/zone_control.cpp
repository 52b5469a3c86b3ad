/*
 * Maps a point on the picture to one of nine zones and turns mouse presses, releases and leaves
 * into PTZ steps. An empty result means that nothing is to be sent.
 */
#include "zone_control.h"

#include <algorithm>

namespace liveview {

ZoneHit HitZone(int x, int y, int cx, int cy) {
    const int w = cx / 3, h = cy / 3;
    if (w <= 0 || h <= 0 || x < 0 || y < 0) return {};
    const int col = std::min(x / w, 2), row = std::min(y / h, 2);
    ZoneHit hit;
    hit.zone = row * 3 + col;
    hit.zoomIn = hit.zone == 4 && 2 * y / w == 2;
    static constexpr int kCursors[9] = {340, 338, 341, 336, 0, 337, 342, 335, 343};
    hit.cursor = hit.zone == 4 ? (hit.zoomIn ? 339 : 334) : kCursors[hit.zone];
    return hit;
}

PtzSteps ZoneControl::Press(int x, int y, int cx, int cy) {
    if (!active()) return {};
    const ZoneHit hit = HitZone(x, y, cx, cy);
    if (hit.zone < 0) return {};
    m_moving = true;
    return ZoneSteps(hit.zone, hit.zoomIn);
}

PtzSteps ZoneControl::Release() {
    if (!active()) return {};
    return {{PTZ_STOP, 0}};
}

// Sends a stop only when an earlier press set m_moving and the target is still active; clearing
// the flag makes a second leave send nothing.
PtzSteps ZoneControl::Leave() {
    if (!m_moving || !active()) return {};
    m_moving = false;
    return {{PTZ_STOP, 0}};
}

}  // namespace liveview
