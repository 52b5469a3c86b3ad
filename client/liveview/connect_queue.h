// Connecting channels off the UI thread. runConnect is one round of a connect job (tries, abort, failure
// event); ConnectQueue owns the jobs: at most one per channel key, logins started 20 ms apart, every job
// joined before the queue goes away so none posts to a page being destroyed. A kept job is a channel the
// client wants open: after a failed round it is tried again, at a pace that backs off, until it connects,
// is cancelled, or its device row goes. CloseBatch counts a batch of disconnects and says when it reaches
// zero.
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
    virtual void PostDeviceEvent(int code, int key) = 0;
    virtual int DeviceId(int device) = 0;  // the row's ID, -1 for a free slot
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

// One round: up to job.tries logins 40 ms apart, while `stop` does not hold. A failed round posts the
// connect failure event only with failureEvent (an outage is reported once, not at every round).
ConnectResult runConnect(const ConnectJob& job, IConnectEngine& engine, IConnectClock& clock,
                         const std::function<bool()>& stop, bool failureEvent = true);

class ConnectQueue {
  public:
    ConnectQueue(IConnectEngine& engine, IConnectClock& clock);
    ~ConnectQueue();  // aborts and joins
    // Queues a job; false when a job for the same channel is already queued or running (a kept job makes
    // that one kept). A cancelled job still running is wanted again and goes on.
    bool Enqueue(const ConnectJob& job);
    // The channel is no longer wanted (the user closed it): its job ends at its next try or wait.
    void Cancel(int device, int channel);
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
    struct Wanted {
        bool keep = false, cancelled = false;
        int deviceId = -1;  // the row the channel belongs to
    };
    void Dispatch();
    void ReapFinished();
    void Run(ConnectJob job);
    bool TryAgain(const ConnectJob& job, bool failed);  // false drops the key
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
