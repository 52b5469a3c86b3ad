// One ordered sender for PTZ commands: the UI queues steps and never waits on the network; the 10 ms
// gap inside a diagonal is this worker's, and a release queued while a diagonal is still going out is
// sent after its second half.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "ptz_commands.h"

namespace liveview {

inline constexpr auto kPtzGap = std::chrono::milliseconds(10);

class PtzSender {
  public:
    using SendFn = std::function<int(int device, int channel, int code, int parameter)>;
    using SleepFn = std::function<void(std::chrono::milliseconds)>;

    explicit PtzSender(SendFn send, SleepFn sleep = [](std::chrono::milliseconds t) { std::this_thread::sleep_for(t); });
    ~PtzSender();  // sends what is queued, then ends

    void Queue(int device, int channel, const PtzSteps& steps);
    // Waits until everything queued so far has gone out.
    void Flush();

  private:
    struct Item {
        int device, channel;
        PtzStep step;
    };
    void Run();

    SendFn m_send;
    SleepFn m_sleep;
    std::mutex m_lock;
    std::condition_variable m_wake, m_idle;
    std::deque<Item> m_items;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_worker;
};

}  // namespace liveview
