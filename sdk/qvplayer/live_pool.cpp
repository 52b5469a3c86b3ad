#include "sdk/qvplayer/live_pool.h"

#include <algorithm>

namespace {
using Clock = std::chrono::steady_clock;

// The next tick on a grid shared by every worker, so that pictures scheduled within one display interval
// are decoded together.
Clock::time_point NextTick() {
    const auto now = Clock::now().time_since_epoch();
    const auto tick = std::chrono::duration_cast<Clock::duration>(CLiveDecodePool::kTick);
    return Clock::time_point((now / tick + 1) * tick);
}
}  // namespace

CLiveDecodePool& CLiveDecodePool::Instance() {
    // Never destroyed: players may outlive static destruction order, and the idle workers block forever.
    static CLiveDecodePool* pool =
        new CLiveDecodePool(int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)));
    return *pool;
}

CLiveDecodePool::CLiveDecodePool(int threads) {
    for (int i = 0; i < threads; ++i) std::thread([this] { Work(); }).detach();
}

void CLiveDecodePool::Schedule(ILiveWork* work) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_ready.push_back(work);
    if (!m_ticking && m_idle > 0) m_wake.notify_one();
}

void CLiveDecodePool::Forget(ILiveWork* work) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Marked first, so that a run in progress that asks for another turn is not queued again (Drain); the
    // queue is cleared once no run is left.
    m_forgotten.push_back(work);
    auto running = [&] { return std::find(m_running.begin(), m_running.end(), work) != m_running.end(); };
    if (running()) {
        if (m_forgetWaitHook) m_forgetWaitHook(work);
        m_drained.wait(lock, [&] { return !running(); });
    }
    m_ready.erase(std::remove(m_ready.begin(), m_ready.end(), work), m_ready.end());
    m_forgotten.erase(std::find(m_forgotten.begin(), m_forgotten.end(), work));
}

void CLiveDecodePool::SetForgetWaitHook(std::function<void(ILiveWork*)> hook) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_forgetWaitHook = std::move(hook);
}

void CLiveDecodePool::Work() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [&] { return !m_ready.empty() && (!m_ticking || m_backlog); });
        --m_idle;
        if (m_ticking) {  // a helper for the clock's worker
            Drain(lock);
            continue;
        }
        // Work that comes to an idle pool runs at once. Work that comes within the next tick waits for
        // it and runs with the rest, until a tick finds none or a burst ends the waiting.
        m_ticking = true;
        for (;;) {
            const bool burst = Drain(lock);
            m_backlog = false;
            if (burst) break;
            const Clock::time_point tick = NextTick();
            lock.unlock();
            std::this_thread::sleep_until(tick);
            lock.lock();
            if (m_ready.empty()) break;
        }
        m_ticking = false;
    }
}

bool CLiveDecodePool::Drain(std::unique_lock<std::mutex>& lock) {
    Clock::time_point since = Clock::now();
    bool burst = false;
    while (!m_ready.empty()) {
        ILiveWork* work = m_ready.front();
        m_ready.pop_front();
        m_running.push_back(work);
        lock.unlock();
        const ILiveWork::Drained drained = work->DrainLive();
        lock.lock();
        burst = burst || drained.frames > 1;
        m_running.erase(std::find(m_running.begin(), m_running.end(), work));
        m_drained.notify_all();
        // Busy for half a tick with other work waiting: one more worker joins (each worker asks again
        // after another half tick, so a heavy load spreads over as many as it needs). A stream that keeps
        // one worker busy alone stays with it.
        if (!m_ready.empty() && m_idle > 0 && Clock::now() - since > kTick / 2) {
            m_backlog = true;
            m_wake.notify_one();
            since = Clock::now();
        }
        if (drained.more && std::find(m_forgotten.begin(), m_forgotten.end(), work) == m_forgotten.end())
            m_ready.push_back(work);
    }
    return burst;
}
