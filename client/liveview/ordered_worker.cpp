/*
 * Runs queued jobs on one thread. Queue adds under m_lock and wakes Run, which takes the front job
 * and runs it unlocked, so a job may queue another.
 */
#include "client/liveview/ordered_worker.h"

namespace liveview {

OrderedWorker::OrderedWorker() : m_thread([this] { Run(); }) {}

OrderedWorker::~OrderedWorker() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void OrderedWorker::Queue(std::function<void()> job) {
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void OrderedWorker::Flush() {
    std::unique_lock lock(m_lock);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void OrderedWorker::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // The wait ends with an empty queue only when stopping, so leftover jobs run before the
        // thread ends.
        if (m_jobs.empty()) return;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        job();
        lock.lock();
        m_busy = false;
        if (m_jobs.empty()) m_idle.notify_all();
    }
}

}  // namespace liveview
