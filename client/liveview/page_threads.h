// The live-view page's long-running threads: the record scheduler ticking once a second, and the
// engine's disk watcher and alarm-sound loops. Started when the page opens, stopped and joined when it
// goes; the scheduler waits on a condition variable, so stopping it never waits out a sleep.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace liveview {

struct PageLoops {
    std::function<void()> schedulerTick;  // RecordSchedulerTick
    std::function<void()> diskWatch;      // DiskWatchLoop: runs until stopLoops
    std::function<void()> alarmSounds;    // AlarmSoundLoop: runs until stopLoops
    std::function<void()> stopLoops;      // StopBackgroundLoops
};

class PageThreads {
  public:
    explicit PageThreads(PageLoops loops, std::chrono::milliseconds period = std::chrono::seconds(1))
        : m_loops(std::move(loops)), m_period(period) {}
    ~PageThreads() { Stop(); Join(); }
    void Start();
    // Tells every loop to end (the engine's loops and the scheduler).
    void Stop();
    // Waits for the three threads.
    void Join();
    bool running() const;

  private:
    void SchedulerLoop();

    PageLoops m_loops;
    std::chrono::milliseconds m_period;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_schedulerRunning = false;
    std::thread m_scheduler, m_disk, m_sounds;
};

}  // namespace liveview
