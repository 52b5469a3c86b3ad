// The 3 x 3 zone control on a pop-up's picture, wired: the single video window's notices go through
// ZoneControl and out through a PtzSender; the cursor follows the zone. PTZ acts only for a logged-in
// user holding the live-view right, checked without a login prompt.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "client/engine/engine_apis.h"
#include "client/liveview/panel_common.h"
#include "client/liveview/zone_control.h"

namespace liveview {

class CSingleVideoWnd;

// The zone cursors (resources 334..343), drawn by the program itself.
QCursor ZoneCursor(int id);

class CZoneSteering : public QObject {
    Q_OBJECT
  public:
    // target: the channel the picture shows (nothing while none is bound). Uses ctx.ptz, or a sender of
    // its own over ctx.engine when the context has none (the pop-up video opened from the e-map).
    CZoneSteering(const PanelContext& ctx, CSingleVideoWnd* wnd, std::function<std::optional<ChannelRef>()> target);
    ~CZoneSteering() override;
    bool moving() const { return m_zones.moving(); }

  private:
    void OnNotice(int note, int x, int y);
    void OnLeave();
    void Send(const PtzSteps& steps);
    bool Arm();

    PanelContext m_ctx;
    CSingleVideoWnd* m_wnd;
    std::function<std::optional<ChannelRef>()> m_target;
    ZoneControl m_zones;
    std::unique_ptr<PtzSender> m_ownSender;
};

}  // namespace liveview
