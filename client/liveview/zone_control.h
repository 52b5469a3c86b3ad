// The 3 x 3 zone control on the alarm pop-up's and the pop-up video's picture: where the point lies,
// which cursor shows, what a press sends. Column and row are clamped to 2 so the last cx mod 3 columns
// and the bottom rows stay in the right and bottom zones.
#pragma once

#include "ptz_commands.h"

namespace liveview {

struct ZoneHit {
    int zone = -1;        // 0..8 row by row from the top left, -1 when the picture is too small
    bool zoomIn = false;  // centre zone only
    int cursor = 0;       // cursor resource id, 0 to leave the cursor
    bool operator==(const ZoneHit&) const = default;
};

ZoneHit HitZone(int x, int y, int cx, int cy);

class ZoneControl {
  public:
    // The target is set while a channel is bound (allowed = a logged-in user holding the PTZ right,
    // checked without prompting). Without a target every event sends nothing.
    void SetTarget(bool hasChannel, bool allowed) { m_hasChannel = hasChannel; m_allowed = allowed; }
    PtzSteps Press(int x, int y, int cx, int cy);
    PtzSteps Release();
    PtzSteps Leave();
    bool moving() const { return m_moving; }

  private:
    bool active() const { return m_hasChannel && m_allowed; }
    bool m_hasChannel = false;
    bool m_allowed = false;
    bool m_moving = false;
};

}  // namespace liveview
