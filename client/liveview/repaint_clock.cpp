#include "client/liveview/repaint_clock.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "client/liveview/video_split_wnd.h"

namespace liveview {

namespace {
// Cameras send 25 pictures per second at most: a clock at 50 Hz gives each its own repaint. A slower
// screen sets the pace itself.
constexpr double kMaxRate = 50.0, kMinRate = 25.0;
// Ticks without a picture before the clock stops (half a second at 50 Hz).
constexpr int kIdleTicksBeforeStop = 25;

int DisplayIntervalMs() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double refresh = screen ? screen->refreshRate() : kMaxRate;
    return int(1000.0 / std::clamp(refresh, kMinRate, kMaxRate) + 0.5);
}
}  // namespace

CRepaintClock::CRepaintClock(QObject* parent) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(DisplayIntervalMs());
    connect(&m_timer, &QTimer::timeout, this, &CRepaintClock::Tick);
}

void CRepaintClock::AddPane(CVideoPane* pane) {
    m_panes.push_back(pane);
}

void CRepaintClock::Wake() {
    if (m_armed.exchange(true)) return;
    ++m_wakeups;
    QMetaObject::invokeMethod(this, &CRepaintClock::Start, Qt::QueuedConnection);
}

void CRepaintClock::Start() {
    m_idleTicks = 0;
    if (m_manual) return;
    if (!m_timer.isActive()) m_timer.start();
}

void CRepaintClock::SetManual(bool manual) {
    m_manual = manual;
    if (manual) {
        m_timer.stop();
    } else if (m_armed) {
        m_idleTicks = 0;
        m_timer.start();
    }
}

void CRepaintClock::Tick() {
    ++m_ticks;
    bool any = false;
    for (CVideoPane* pane : m_panes) {
        if (pane->TakeDirty()) {
            pane->UpdatePicture();
            any = true;
        }
    }
    if (any || m_manual) {
        m_idleTicks = 0;
        return;
    }
    if (++m_idleTicks < kIdleTicksBeforeStop) return;
    // Stop, then look once more: a pane marked dirty before the flag fell saw the clock armed and
    // posted nothing.
    m_timer.stop();
    m_armed = false;
    for (CVideoPane* pane : m_panes) {
        if (pane->IsDirty() && !m_armed.exchange(true)) {
            m_idleTicks = 0;
            m_timer.start();
            break;
        }
    }
}

}  // namespace liveview
