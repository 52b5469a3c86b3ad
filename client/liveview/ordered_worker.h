// A thread of its own that runs jobs one at a time in the order they were queued: the colour panel's
// configuration calls block for the network library's time-out and must not hold up the UI thread.
// A job hands its result back to the UI thread itself (a queued call on a window, dropped when the
// window is gone).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace liveview {

class OrderedWorker {
  public:
    OrderedWorker();
    ~OrderedWorker();  // runs what is queued, then joins
    OrderedWorker(const OrderedWorker&) = delete;
    OrderedWorker& operator=(const OrderedWorker&) = delete;

    void Queue(std::function<void()> job);
    // Waits until every job queued so far has run.
    void Flush();

  private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_wake, m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace liveview
