/*
 * Runs a periodic tick on one thread and two caller-supplied loops on threads of their own. Stop
 * asks them to end and Join waits for that, so Stop has to come first.
 */
#include "client/liveview/page_threads.h"

namespace liveview {

void PageThreads::Start() {
    {
        std::lock_guard lock(m_lock);
        if (m_schedulerRunning || m_scheduler.joinable()) return;
        m_schedulerRunning = true;
    }
    m_scheduler = std::thread([this] { SchedulerLoop(); });
    if (m_loops.diskWatch) m_disk = std::thread(m_loops.diskWatch);
    if (m_loops.alarmSounds) m_sounds = std::thread(m_loops.alarmSounds);
}

void PageThreads::SchedulerLoop() {
    std::unique_lock lock(m_lock);
    while (m_schedulerRunning) {
        // The tick runs unlocked, so Stop and running() need not wait for it; m_schedulerRunning
        // is read again under the lock.
        lock.unlock();
        if (m_loops.schedulerTick) m_loops.schedulerTick();
        lock.lock();
        m_wake.wait_for(lock, m_period, [this] { return !m_schedulerRunning; });
    }
}

void PageThreads::Stop() {
    if (m_loops.stopLoops) m_loops.stopLoops();
    std::lock_guard lock(m_lock);
    m_schedulerRunning = false;
    m_wake.notify_all();
}

void PageThreads::Join() {
    for (std::thread* t : {&m_scheduler, &m_disk, &m_sounds})
        if (t->joinable()) t->join();
}

bool PageThreads::running() const {
    std::lock_guard lock(m_lock);
    return m_schedulerRunning;
}

}  // namespace liveview
