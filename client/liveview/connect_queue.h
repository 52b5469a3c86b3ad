// Connecting channels off the UI thread. runConnect is one round of a connect job (tries, abort, outage
// report); ConnectQueue owns the jobs: at most one per channel key, logins started 20 ms apart, every job
// joined before the queue goes away so none posts to a page being destroyed. A kept job is a channel the
// client wants open: after a failed round it is tried again, at a pace that backs off, until it connects,
// is cancelled, or its channel's row goes. A wish never ends because time ran out, and the user's newest
// act wins at once: an open of a channel whose job waits for its next try wakes it. CloseBatch counts a
// batch of disconnects and says when it reaches zero.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <map>
#include <thread>
#include <vector>

namespace liveview {

// What a connect job needs from the engine and the page.
class IConnectEngine {
  public:
    virtual ~IConnectEngine() = default;
    virtual int ChannelState(int device, int channel) = 0;
    virtual void SetChannelState(int device, int channel, int state) = 0;
    virtual int ConnectChannel(int device, int channel) = 0;  // 0 on success
    virtual void PostChannelState(int device, int channel) = 0;
    // A round failed: the engine logs the channel's outage, once until the channel connects again, which
    // logs its end.
    virtual void ReportOutage(int device, int channel) = 0;
    // The channel's database row ID, -1 when it has none: a free slot, or a channel beyond its device's
    // channel count. Row IDs are never reused, so a deleted or replaced device changes them all.
    virtual int ChannelRow(int device, int channel) = 0;
    virtual bool ChannelOpen(int device, int channel) = 0;  // main connection up
    virtual int DisconnectChannel(int device, int channel) = 0;
};

class IConnectClock {
  public:
    virtual ~IConnectClock() = default;
    virtual void Sleep(std::chrono::milliseconds time) = 0;
    // Waits on `wake` (with `lock` held) until `done` holds or `time` has passed.
    virtual void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         std::chrono::milliseconds time, const std::function<bool()>& done) {
        wake.wait_for(lock, time, done);
    }
};

struct ConnectJob {
    int device = 0, channel = 0;
    int tries = 1;
    bool keep = false;  // tried again after a failed round until it connects or is no longer wanted
    int key() const { return device * 128 + channel; }
};

enum class ConnectResult { AlreadyConnecting, Connected, Aborted, Failed };

inline constexpr int kStateConnecting = 1;  // kChannelConnecting of the device table
inline constexpr auto kRetryGap = std::chrono::milliseconds(40);
inline constexpr auto kLoginSpacing = std::chrono::milliseconds(20);

// The wait before kept round `round` (0 is the first after a failed start): 3 s, doubling, at most 30 s.
std::chrono::milliseconds RetryDelay(int round);

// One round: up to job.tries logins 40 ms apart, while `stop` does not hold; a channel already open is
// connected at once. `loginStarts` runs before each login. A failed round reports the channel's outage.
ConnectResult runConnect(const ConnectJob& job, IConnectEngine& engine, IConnectClock& clock,
                         const std::function<bool()>& stop, const std::function<void()>& loginStarts = {});

class ConnectQueue {
  public:
    ConnectQueue(IConnectEngine& engine, IConnectClock& clock);
    ~ConnectQueue();  // aborts and joins
    // Queues a job, one per channel. An open of a channel with a job joins it (a kept open makes it kept)
    // and is served by a login that starts after it: a job waiting for its next try is woken for a try at
    // once, with this open's tries (true); a queued one is served by its first login, and one whose login
    // runs by another at once should that login fail (false). A job closed meanwhile, or one opened for a
    // row that has gone (another device in the slot), is replaced by this one: the running job serves it,
    // at once (true). A channel without a row is not queued.
    bool Enqueue(const ConnectJob& job);
    // The channel is no longer wanted (the user closed it): its job ends at its next try or wait.
    void Cancel(int device, int channel);
    // Reads the rows of device `device`'s jobs again (-1: every device's). A job whose channel's row has
    // gone (device deleted or replaced, channel count lowered) is cancelled; with `wake` (the user edited
    // the device) the others are tried at once, at the row as it is now (one in a login, after it).
    void Recheck(int device, bool wake);
    // The channels of `device` with a job that is wanted (queued, in a login or waiting), in order.
    std::vector<int> WantedChannels(int device) const;
    void SetAbort(bool on);
    bool aborted() const { return m_abort; }
    // Aborts what is pending, waits for every job to end; no job runs afterwards.
    void Shutdown();
    // Waits until nothing is queued or running (tests and batch waits).
    void WaitIdle();
    size_t inFlight() const;

  private:
    struct Worker {
        std::thread thread;
        bool done = false;
    };
    enum class Phase { Queued, Trying, Waiting };
    struct Wanted {
        bool keep = false, cancelled = false;
        int row = -1;  // the channel's row it was opened for
        Phase phase = Phase::Queued;
        bool now = false;  // an open came after the last login began: the next try is at once
        int tries = 1;     // the logins of that try
    };
    void Dispatch();
    void ReapFinished();
    void Run(ConnectJob job);
    // Whether the job goes on after a round (`failed` or not) or after its wait (`woken` then says whether
    // a newer open cut the wait, and the job takes its tries); false drops the key.
    bool TryAgain(ConnectJob& job, bool failed, bool* woken = nullptr);
    void WaitBeforeTry(int key, std::chrono::milliseconds time);
    // The job's channel was closed by the user and not opened again since.
    bool ClosedMeanwhile(int key);
    void CancelLocked(int key);
    bool Stopped(int key);  // with m_lock held

    IConnectEngine& m_engine;
    IConnectClock& m_clock;
    std::atomic<bool> m_abort{false};
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<ConnectJob> m_pending;
    std::map<int, Wanted> m_keys;  // queued or running
    std::list<Worker> m_workers;
    bool m_stopping = false;
    std::thread m_dispatcher;
};

class CloseBatch {
  public:
    // onZero runs on the thread whose Done brought the count to zero.
    explicit CloseBatch(std::function<void()> onZero = {}) : m_onZero(std::move(onZero)) {}
    void Add();
    void Done();
    int count() const;
    void WaitZero();

  private:
    mutable std::mutex m_lock;
    std::condition_variable m_zero;
    int m_count = 0;
    std::function<void()> m_onZero;
};

// Start-up reconnects: with CONNECT every loaded channel (no pane), then each saved pane's channel found
// by its database ID (first match in slot and channel order); 5 tries each, kept.
struct PlanChannel {
    int device = 0, channel = 0, id = -1;
};
struct PlanItem {
    int device = 0, channel = 0, pane = -1, tries = 5;
    bool operator==(const PlanItem&) const = default;
};
std::vector<PlanItem> autoConnectPlan(const std::vector<PlanChannel>& channels, bool connectAll,
                                      const std::array<int, 16>& savedScreen);

}  // namespace liveview
