// One clock repaints the video panes of a holder (split window, single video window) at the display's
// rate: players mark their pane dirty on their own threads, and each tick repaints the panes that got a
// picture since the last. Sixteen streams at 25 pictures per second so cost one wake-up per display
// interval instead of one per picture; the clock stops after a while without pictures.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <vector>

namespace liveview {

class CVideoPane;

class CRepaintClock : public QObject {
    Q_OBJECT
  public:
    explicit CRepaintClock(QObject* parent = nullptr);

    // UI thread, before any picture arrives: the panes this clock repaints (they outlive it or leave).
    void AddPane(CVideoPane* pane);
    // Any thread: a pane was marked dirty. Starts the clock when it is stopped (one posted call).
    void Wake();

    // Tests drive the ticks themselves: the timer never runs, Tick() repaints.
    void SetManual(bool manual);
    void Tick();

    int intervalMs() const { return m_timer.interval(); }
    bool running() const { return m_timer.isActive(); }
    uint64_t ticks() const { return m_ticks; }
    uint64_t wakeups() const { return m_wakeups; }  // calls posted to the UI thread

  private:
    void Start();

    QTimer m_timer;
    std::vector<CVideoPane*> m_panes;
    std::atomic<bool> m_armed{false};  // running or a start is on its way
    std::atomic<uint64_t> m_wakeups{0};
    uint64_t m_ticks = 0;
    int m_idleTicks = 0;
    bool m_manual = false;
};

}  // namespace liveview
