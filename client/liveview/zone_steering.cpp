/*
 * Joins a video window to the zone logic and draws the matching cursors. Each pane notice first
 * refreshes the target and the user's right through Arm, then either sets the cursor or passes the
 * steps from m_zones to Send. Send asks for the channel again and queues the steps on the PTZ
 * sender, which comes from the context or is created here.
 */
#include "client/liveview/zone_steering.h"

#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <map>

#include "client/engine/channel_manager.h"
#include "client/liveview/ptz_sender.h"
#include "client/liveview/single_video_wnd.h"
#include "sdk/qvplayer/qvplayer.h"

namespace liveview {

QCursor ZoneCursor(int id) {
    // Direction of the arrow per cursor in degrees (0 right, counter-clockwise); 334 zoom out, 339 zoom in.
    static const std::map<int, int> kAngles = {{335, 270}, {336, 180}, {337, 0},   {338, 90},
                                               {340, 135}, {341, 45},  {342, 225}, {343, 315}};
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(16, 16);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::white);
    if (const auto it = kAngles.find(id); it != kAngles.end()) {
        // QPainter turns clockwise for positive angles because y grows downwards, so the
        // counter-clockwise angle is negated: 90 for cursor 338 becomes -90 and the arrow points
        // up.
        p.rotate(-it->second);
        p.drawPolygon(QPolygonF() << QPointF(13, 0) << QPointF(2, -9) << QPointF(2, -4) << QPointF(-12, -4)
                                  << QPointF(-12, 4) << QPointF(2, 4) << QPointF(2, 9));
    } else {
        p.drawEllipse(QPointF(-2, -2), 9, 9);
        p.drawLine(QPointF(5, 5), QPointF(13, 13));
        p.drawLine(QPointF(-6, -2), QPointF(2, -2));
        if (id == 339) p.drawLine(QPointF(-2, -6), QPointF(-2, 2));
    }
    p.end();
    return QCursor(pixmap, 16, 16);
}

CZoneSteering::CZoneSteering(const PanelContext& ctx, CSingleVideoWnd* wnd,
                             std::function<std::optional<ChannelRef>()> target)
    : QObject(wnd), m_ctx(ctx), m_wnd(wnd), m_target(std::move(target)) {
    // m_ctx is this object's own copy, so filling in its sender leaves the caller's context
    // unchanged.
    if (!m_ctx.ptz && m_ctx.engine) {
        CChannelManager* engine = m_ctx.engine;
        m_ownSender = std::make_unique<PtzSender>(
            [engine](int d, int c, int code, int parameter) { return engine->SendPtzCommand(d, c, code, parameter); });
        m_ctx.ptz = m_ownSender.get();
    }
    // Without tracking, Qt reports moves only while a button is down, and the cursor would not
    // follow a hovering mouse.
    wnd->pane()->setMouseTracking(true);
    // The pane's own notices: the window also turns a right press into a left one (selection), which
    // would start a move that no right release ever stops.
    connect(wnd->pane(), &CVideoPane::paneNotice, this, [this](int note, int, int x, int y) { OnNotice(note, x, y); });
    connect(wnd, &CSingleVideoWnd::mouseLeft, this, [this](int) { OnLeave(); });
}

CZoneSteering::~CZoneSteering() = default;

// Returns only whether a channel is bound. Without the right the cursor still follows the zones,
// while m_zones answers each press with no steps.
bool CZoneSteering::Arm() {
    const bool bound = m_target && m_target().has_value();
    m_zones.SetTarget(bound, LoggedInWithLiveRight());
    return bound;
}

void CZoneSteering::Send(const PtzSteps& steps) {
    const auto target = m_target ? m_target() : std::nullopt;
    if (!steps.empty() && target && m_ctx.ptz) m_ctx.ptz->Queue(target->device, target->channel, steps);
}

void CZoneSteering::OnNotice(int note, int x, int y) {
    if (!Arm()) return;
    const int cx = m_wnd->width(), cy = m_wnd->height();
    switch (PaneNote(note)) {
        case PaneNote::MouseMove: {
            const ZoneHit hit = HitZone(x, y, cx, cy);
            if (hit.cursor) m_wnd->pane()->setCursor(ZoneCursor(hit.cursor));
            break;
        }
        case PaneNote::LButtonDown: Send(m_zones.Press(x, y, cx, cy)); break;
        case PaneNote::LButtonUp: Send(m_zones.Release()); break;
        default: break;
    }
}

void CZoneSteering::OnLeave() {
    // The result is not needed, since Leave checks the refreshed target itself and Send drops
    // empty steps.
    Arm();
    Send(m_zones.Leave());
}

}  // namespace liveview
