#include "connect_queue.h"

#include <algorithm>

namespace liveview {

ConnectResult runConnect(const ConnectJob& job, IConnectEngine& engine, IConnectClock& clock,
                         const std::atomic<bool>& abort) {
    // The queue holds one job per key, so this only sees connects started elsewhere (a tree command).
    if (engine.ChannelState(job.device, job.channel) == kStateConnecting) return ConnectResult::AlreadyConnecting;
    engine.SetChannelState(job.device, job.channel, kStateConnecting);
    const int tries = std::max(job.tries, 1);
    for (int i = 0; i < tries; ++i) {
        if (abort) {
            engine.SetChannelState(job.device, job.channel, 0);
            return ConnectResult::Aborted;
        }
        if (engine.ConnectChannel(job.device, job.channel) == 0) {
            engine.PostChannelState(job.device, job.channel);
            return ConnectResult::Connected;
        }
        if (i + 1 < tries) clock.Sleep(kRetryGap);
    }
    engine.SetChannelState(job.device, job.channel, 0);
    // A page closing while this ran must not see "Connect Failure!" for a connect it cut short.
    if (abort) return ConnectResult::Aborted;
    engine.PostChannelState(job.device, job.channel);
    engine.PostDeviceEvent(0, job.key());
    return ConnectResult::Failed;
}

ConnectQueue::ConnectQueue(IConnectEngine& engine, IConnectClock& clock)
    : m_engine(engine), m_clock(clock), m_dispatcher([this] { Dispatch(); }) {}

ConnectQueue::~ConnectQueue() { Shutdown(); }

bool ConnectQueue::Enqueue(const ConnectJob& job) {
    std::lock_guard lock(m_lock);
    if (m_stopping || !m_keys.insert(job.key()).second) return false;
    m_pending.push_back(job);
    m_wake.notify_all();
    return true;
}

void ConnectQueue::Dispatch() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        if (m_stopping) return;
        const ConnectJob job = m_pending.front();
        m_pending.pop_front();
        ReapFinished();
        auto worker = m_workers.emplace(m_workers.end());
        worker->thread = std::thread([this, job, worker] {
            runConnect(job, m_engine, m_clock, m_abort);
            std::lock_guard done(m_lock);
            m_keys.erase(job.key());
            worker->done = true;
            m_wake.notify_all();
        });
        lock.unlock();
        m_clock.Sleep(kLoginSpacing);  // spaces the logins; only this thread waits
        lock.lock();
    }
}

// Called with m_lock held; a done worker only has to return, so joining it here cannot wait on the lock.
void ConnectQueue::ReapFinished() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        it->thread.join();
        it = m_workers.erase(it);
    }
}

void ConnectQueue::Shutdown() {
    {
        std::lock_guard lock(m_lock);
        if (m_stopping && !m_dispatcher.joinable()) return;
        m_stopping = true;
        m_abort = true;
        for (const auto& job : m_pending) m_keys.erase(job.key());
        m_pending.clear();
        m_wake.notify_all();
    }
    if (m_dispatcher.joinable()) m_dispatcher.join();
    // The dispatcher has ended, so nothing adds workers any more.
    for (auto& worker : m_workers)
        if (worker.thread.joinable()) worker.thread.join();
    m_workers.clear();
}

void ConnectQueue::WaitIdle() {
    std::unique_lock lock(m_lock);
    m_wake.wait(lock, [this] { return m_keys.empty(); });
}

size_t ConnectQueue::inFlight() const {
    std::lock_guard lock(m_lock);
    return m_keys.size();
}

void CloseBatch::Add() {
    std::lock_guard lock(m_lock);
    ++m_count;
}

void CloseBatch::Done() {
    bool zero;
    {
        std::lock_guard lock(m_lock);
        zero = m_count > 0 && --m_count == 0;
        if (zero) m_zero.notify_all();
    }
    if (zero && m_onZero) m_onZero();
}

int CloseBatch::count() const {
    std::lock_guard lock(m_lock);
    return m_count;
}

void CloseBatch::WaitZero() {
    std::unique_lock lock(m_lock);
    m_zero.wait(lock, [this] { return m_count == 0; });
}

std::vector<PlanItem> autoConnectPlan(const std::vector<PlanChannel>& channels, bool connectAll,
                                      const std::array<int, 16>& savedScreen) {
    std::vector<PlanItem> plan;
    if (connectAll)
        for (const auto& c : channels) plan.push_back({c.device, c.channel, -1, 5});
    for (int pane = 0; pane < 16; ++pane) {
        if (savedScreen[pane] == -1) continue;
        const auto it = std::find_if(channels.begin(), channels.end(),
                                     [&](const PlanChannel& c) { return c.id == savedScreen[pane]; });
        if (it != channels.end()) plan.push_back({it->device, it->channel, pane, 5});
    }
    return plan;
}

}  // namespace liveview
