#include "connect_queue.h"

#include <algorithm>

#include "client/engine/engine_apis.h"

namespace liveview {

std::chrono::milliseconds RetryDelay(int round) {
    constexpr auto first = std::chrono::milliseconds(3000), most = std::chrono::milliseconds(30000);
    return round >= 4 ? most : std::min(first * (1 << std::max(round, 0)), most);
}

ConnectResult runConnect(const ConnectJob& job, IConnectEngine& engine, IConnectClock& clock,
                         const std::function<bool()>& stop, bool failureEvent) {
    // The queue holds one job per key, so this only sees connects started elsewhere (a tree command).
    if (engine.ChannelState(job.device, job.channel) == kStateConnecting) return ConnectResult::AlreadyConnecting;
    engine.SetChannelState(job.device, job.channel, kStateConnecting);
    const int tries = std::max(job.tries, 1);
    for (int i = 0; i < tries; ++i) {
        if (stop()) {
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
    if (stop()) return ConnectResult::Aborted;
    engine.PostChannelState(job.device, job.channel);
    if (failureEvent) engine.PostDeviceEvent(kEventConnectFailure, job.key());
    return ConnectResult::Failed;
}

ConnectQueue::ConnectQueue(IConnectEngine& engine, IConnectClock& clock)
    : m_engine(engine), m_clock(clock), m_dispatcher([this] { Dispatch(); }) {}

ConnectQueue::~ConnectQueue() { Shutdown(); }

bool ConnectQueue::Enqueue(const ConnectJob& job) {
    const int deviceId = m_engine.DeviceId(job.device);
    std::lock_guard lock(m_lock);
    if (m_stopping) return false;
    const auto [it, added] = m_keys.try_emplace(job.key(), Wanted{job.keep, false, deviceId});
    if (added) {
        m_pending.push_back(job);
        m_wake.notify_all();
        return true;
    }
    Wanted& wanted = it->second;
    if (wanted.cancelled) {
        // Closed and opened again (a device moved): the running job goes on, at the device's address now.
        wanted = {job.keep, false, deviceId};
        return true;
    }
    wanted.keep = wanted.keep || job.keep;
    return false;
}

void ConnectQueue::Cancel(int device, int channel) {
    std::lock_guard lock(m_lock);
    const int key = ConnectJob{device, channel}.key();
    const auto it = m_keys.find(key);
    if (it == m_keys.end()) return;
    const auto queued = std::find_if(m_pending.begin(), m_pending.end(), [key](const ConnectJob& j) { return j.key() == key; });
    if (queued != m_pending.end()) {
        m_pending.erase(queued);
        m_keys.erase(it);
    } else {
        it->second.cancelled = true;
    }
    m_wake.notify_all();
}

void ConnectQueue::SetAbort(bool on) {
    std::lock_guard lock(m_lock);
    m_abort = on;
    m_wake.notify_all();  // ends the waits between tries
}

bool ConnectQueue::Stopped(int key) {
    const auto it = m_keys.find(key);
    return m_abort || m_stopping || it == m_keys.end() || it->second.cancelled;
}

// Decided and the key dropped under one lock hold, so an Enqueue that revives the key is never lost. The
// row is read before the queue's lock is taken: the device table has a lock of its own.
bool ConnectQueue::TryAgain(const ConnectJob& job, bool failed) {
    const int row = m_engine.DeviceId(job.device);
    std::lock_guard lock(m_lock);
    const auto it = m_keys.find(job.key());
    // A deleted row, or one replaced by another device, no longer wants the channel.
    const bool again = failed && !Stopped(job.key()) && it->second.keep && it->second.deviceId != -1 &&
                       row == it->second.deviceId;
    if (!again) m_keys.erase(job.key());
    return again;
}

void ConnectQueue::Run(ConnectJob job) {
    const int key = job.key();
    bool reported = false;
    for (int round = 0;; ++round) {
        const ConnectResult result = runConnect(
            job, m_engine, m_clock,
            [this, key] {
                std::lock_guard lock(m_lock);
                return Stopped(key);
            },
            !reported);
        if (result == ConnectResult::Connected && reported) m_engine.PostDeviceEvent(kEventConnectSuccess, key);
        reported = reported || result == ConnectResult::Failed;
        if (!TryAgain(job, result == ConnectResult::Failed)) return;
        {
            std::unique_lock lock(m_lock);
            m_clock.WaitFor(lock, m_wake, RetryDelay(round), [&] { return Stopped(key); });
        }
        if (!TryAgain(job, true)) return;
        job.tries = 1;
    }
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
            Run(job);
            std::lock_guard done(m_lock);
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
