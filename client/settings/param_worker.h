#pragma once
// The parameter dialog's worker: camera calls block up to the device protocol's time-out, so they run
// on one thread owned by the dialog, one job at a time. A job's continuation comes back to the UI
// thread through `post` (a queued call in the program). While a job runs the dialog is busy and
// refuses another; the busy hooks let the widget show its busy window and disable itself.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ParamWorker {
  public:
    using Task = std::function<void()>;
    using Post = std::function<void(Task)>;
    struct BusyHooks {
        std::function<void(const std::string&)> show;
        std::function<void()> hide;
    };

    ParamWorker(Post post, BusyHooks busy);
    ~ParamWorker();  // lets queued jobs finish, then joins the thread; continuations not yet posted are dropped
    ParamWorker(const ParamWorker&) = delete;
    ParamWorker& operator=(const ParamWorker&) = delete;

    // UI thread. Runs `job` on the worker, then `done(result)` on the UI thread, between the busy hooks
    // (an empty busy text runs without the busy window but still refuses a second job). False, and
    // nothing run, while another job is busy.
    template <class R>
    bool Start(const std::string& busyText, std::function<R()> job, std::function<void(R)> done) {
        if (m_busy) return false;
        auto result = std::make_shared<R>();
        return StartTask(
            busyText, [job = std::move(job), result] { *result = job(); },
            [done = std::move(done), result] { done(std::move(*result)); });
    }
    bool Busy() const { return m_busy; }  // UI thread
    // Queues a job with no continuation and no busy state (a logout after the state was cleared).
    void Queue(Task job);

  private:
    bool StartTask(const std::string& busyText, Task job, Task done);
    void Loop();

    Post m_post;
    BusyHooks m_hooks;
    bool m_busy = false;  // UI thread only
    bool m_busyShown = false;
    std::shared_ptr<bool> m_alive;  // cleared by the destructor; posted continuations check it (UI thread)
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Task> m_jobs;
    bool m_stop = false;
    std::thread m_thread;
};
