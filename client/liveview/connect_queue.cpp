#include "connect_queue.h"

#include <algorithm>

namespace liveview {

std::chrono::milliseconds RetryDelay(int round) {
    constexpr auto first = std::chrono::milliseconds(3000), most = std::chrono::milliseconds(30000);
    return round >= 4 ? most : std::min(first * (1 << std::max(round, 0)), most);
}

ConnectResult runConnect(const ConnectJob& job, IConnectEngine& engine, IConnectClock& clock,
                         const std::function<bool()>& stop, const std::function<void()>& loginStarts) {
    // The queue holds one job per key, so this only sees connects started elsewhere (a tree command).
    if (engine.ChannelState(job.device, job.channel) == kStateConnecting) return ConnectResult::AlreadyConnecting;
    // Open already (a try asked for while the last one connected): marking it connecting would stick.
    if (engine.ChannelOpen(job.device, job.channel)) return ConnectResult::Connected;
    engine.SetChannelState(job.device, job.channel, kStateConnecting);
    const int tries = std::max(job.tries, 1);
    for (int i = 0; i < tries; ++i) {
        if (stop()) {
            engine.SetChannelState(job.device, job.channel, 0);
            return ConnectResult::Aborted;
        }
        if (loginStarts) loginStarts();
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
    engine.ReportOutage(job.device, job.channel);
    return ConnectResult::Failed;
}

ConnectQueue::ConnectQueue(IConnectEngine& engine, IConnectClock& clock)
    : m_engine(engine), m_clock(clock), m_dispatcher([this] { Dispatch(); }) {}

ConnectQueue::~ConnectQueue() { Shutdown(); }

bool ConnectQueue::Enqueue(const ConnectJob& job) {
    const int row = m_engine.ChannelRow(job.device, job.channel);
    if (row == -1) return false;
    std::lock_guard lock(m_lock);
    if (m_stopping) return false;
    const auto [it, added] = m_keys.try_emplace(job.key(), Wanted{job.keep, false, row});
    if (added) {
        m_pending.push_back(job);
        m_wake.notify_all();
        return true;
    }
    Wanted& wanted = it->second;
    if (wanted.cancelled || wanted.row != row) {
        // Closed and opened again (its camera moved), or the channel of a device that has gone: this open
        // is the wish now, tried at the row as it is now.
        const Phase phase = wanted.phase;
        wanted = {job.keep, false, row, phase, phase != Phase::Queued, job.tries};
        if (phase == Phase::Queued)
            for (ConnectJob& queued : m_pending)
                if (queued.key() == job.key()) queued = job;
        m_wake.notify_all();
        return true;
    }
    wanted.keep = wanted.keep || job.keep;
    wanted.now = true;
    wanted.tries = job.tries;
    m_wake.notify_all();
    return wanted.phase == Phase::Waiting;
}

// With m_lock held. A queued job never started goes at once; a running one ends at its next try or wait.
void ConnectQueue::CancelLocked(int key) {
    const auto it = m_keys.find(key);
    if (it == m_keys.end()) return;
    const auto queued = std::find_if(m_pending.begin(), m_pending.end(), [key](const ConnectJob& j) { return j.key() == key; });
    if (queued != m_pending.end()) {
        m_pending.erase(queued);
        m_keys.erase(it);
    } else {
        it->second.cancelled = true;
        it->second.now = false;
    }
    m_wake.notify_all();
}

void ConnectQueue::Cancel(int device, int channel) {
    std::lock_guard lock(m_lock);
    CancelLocked(ConnectJob{device, channel}.key());
}

void ConnectQueue::Recheck(int device, bool wake) {
    std::vector<std::pair<int, int>> rows;  // key, row now
    {
        std::lock_guard lock(m_lock);
        for (const auto& [key, wanted] : m_keys)
            if (device == -1 || key / 128 == device) rows.emplace_back(key, -1);
    }
    // Read outside the queue's lock: the device table has a lock of its own.
    for (auto& [key, row] : rows) row = m_engine.ChannelRow(key / 128, key % 128);
    std::lock_guard lock(m_lock);
    for (const auto& [key, row] : rows) {
        const auto it = m_keys.find(key);
        if (it == m_keys.end() || it->second.cancelled) continue;
        if (it->second.row != row) {
            CancelLocked(key);
        } else if (wake) {
            it->second.now = true;
            it->second.tries = 1;
        }
    }
    m_wake.notify_all();
}

std::vector<int> ConnectQueue::WantedChannels(int device) const {
    std::vector<int> channels;
    std::lock_guard lock(m_lock);
    for (const auto& [key, wanted] : m_keys)
        if (key / 128 == device && !wanted.cancelled) channels.push_back(key % 128);
    return channels;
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
bool ConnectQueue::TryAgain(ConnectJob& job, bool failed, bool* woken) {
    const int row = m_engine.ChannelRow(job.device, job.channel);
    std::lock_guard lock(m_lock);
    const auto it = m_keys.find(job.key());
    if (it == m_keys.end()) return false;
    Wanted& wanted = it->second;
    // A deleted row, one replaced by another device, or a channel dropped from it no longer wants the
    // channel. A newer open goes on even after a round that connected: the channel may have been closed
    // since.
    const bool again = !Stopped(job.key()) && wanted.row != -1 && row == wanted.row &&
                       ((failed && wanted.keep) || wanted.now);
    if (!again) {
        m_keys.erase(it);
        return false;
    }
    if (woken) {
        *woken = wanted.now;
        job.tries = wanted.now ? wanted.tries : 1;
        wanted.now = false;
    }
    return true;
}

bool ConnectQueue::ClosedMeanwhile(int key) {
    std::lock_guard lock(m_lock);
    const auto it = m_keys.find(key);
    // At exit the shutdown closes every channel itself.
    return !m_abort && !m_stopping && it != m_keys.end() && it->second.cancelled;
}

void ConnectQueue::WaitBeforeTry(int key, std::chrono::milliseconds time) {
    std::unique_lock lock(m_lock);
    // The key stays while its job runs: only the job drops it.
    m_keys.at(key).phase = Phase::Waiting;
    m_clock.WaitFor(lock, m_wake, time, [&] { return Stopped(key) || m_keys.at(key).now; });
    m_keys.at(key).phase = Phase::Trying;
}

void ConnectQueue::Run(ConnectJob job) {
    const int key = job.key();
    for (int round = 0;; ++round) {
        const ConnectResult result = runConnect(
            job, m_engine, m_clock,
            [this, key] {
                std::lock_guard lock(m_lock);
                return Stopped(key);
            },
            [this, key] {
                // Every open asked for so far is served by this login.
                std::lock_guard lock(m_lock);
                m_keys.at(key).now = false;
            });
        if (result == ConnectResult::Connected && ClosedMeanwhile(key)) {
            // The user's close came between the last check and the login: the engine could not tell it
            // from one before, so what connected for nobody is closed here.
            m_engine.DisconnectChannel(job.device, job.channel);
            m_engine.PostChannelState(job.device, job.channel);  // the page saw it connected
            // An open that came while it was closed revived the key: this job is the one that serves it.
            bool woken = false;
            if (!TryAgain(job, false, &woken)) return;
            round = -1;
            continue;
        }
        if (!TryAgain(job, result == ConnectResult::Failed)) return;
        WaitBeforeTry(key, RetryDelay(round));
        bool woken = false;
        if (!TryAgain(job, true, &woken)) return;
        if (woken) round = -1;  // the user's own open: the backoff starts over
    }
}

void ConnectQueue::Dispatch() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        if (m_stopping) return;
        const ConnectJob job = m_pending.front();
        m_pending.pop_front();
        m_keys.at(job.key()).phase = Phase::Trying;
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
