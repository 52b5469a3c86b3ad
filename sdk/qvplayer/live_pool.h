#pragma once
// The threads that decode live streams for every player of the process. A player with frames waiting is
// scheduled once. Work that comes to an idle pool runs at once; while work keeps coming a picture at a
// time, a worker takes it on the display's tick (every 20 ms), so sixteen streams at 25 pictures per
// second cost about 50 wake-ups a second instead of 400. A player with frames piling up is served
// without waiting for ticks. A worker still busy
// after half a tick with work waiting wakes another, so heavy streams still spread over cores.
// Pictures of a running stream wait at most a tick longer, and the panes repaint on the same tick.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What a worker runs for a scheduled player: decodes the frames waiting (at most those there when it
// starts). `more`: more came and the player wants another turn.
class ILiveWork {
  public:
    struct Drained {
        int frames = 0;
        bool more = false;
    };
    virtual Drained DrainLive() = 0;

  protected:
    ~ILiveWork() = default;
};

class CLiveDecodePool {
  public:
    static CLiveDecodePool& Instance();  // made on first use, never destroyed (its threads outlive exit)

    // Queues `work` for the next tick. Called once per waiting period (the player keeps a flag).
    void Schedule(ILiveWork* work);
    // Takes `work` off the queue and waits until no worker is running it; after this it is never run
    // again unless scheduled anew, whatever its last run asked for.
    void Forget(ILiveWork* work);

    // Tests: called under the pool's lock when Forget() finds the work running and waits for the run to
    // end (so that a test can end that run only then). Null: none.
    void SetForgetWaitHook(std::function<void(ILiveWork*)> hook);

    static constexpr std::chrono::milliseconds kTick{20};

  private:
    explicit CLiveDecodePool(int threads);
    void Work();
    // Runs the queued work until none is left; true when a player had more than one frame waiting (a
    // burst, or a stream that fell behind: no reason to wait for a tick). Called and returns with m_lock
    // held.
    bool Drain(std::unique_lock<std::mutex>& lock);

    std::mutex m_lock;
    std::condition_variable m_wake;     // work came, or a backlog needs a helper
    std::condition_variable m_drained;  // a worker finished a piece of work
    std::deque<ILiveWork*> m_ready;
    std::vector<ILiveWork*> m_running;
    std::vector<ILiveWork*> m_forgotten;  // being forgotten: a run that ends does not queue it again
    std::function<void(ILiveWork*)> m_forgetWaitHook;
    int m_idle = 0;          // workers waiting for work
    bool m_ticking = false;  // a worker waits for the tick or drains on it: the queue needs no wake-up
    bool m_backlog = false;  // a busy worker asked for help
};
