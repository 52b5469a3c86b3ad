#pragma once
// The parameter dialog's worker: camera calls block up to the device protocol's time-out, so they run
// on a queue of their own, one job at a time. A job's continuation comes back to the UI thread through
// `post` (a queued call in the program). While a job runs the dialog is busy: a read or a login is
// refused, a write is queued behind it (the user's change is never dropped in silence); the busy hooks
// let the widget show its busy window and disable itself.
//
// The queue outlives the worker: when the dialog goes, nothing waits for the camera. The jobs still
// queued then run cancelled (a job made with Start is skipped, one made with Queue still runs: the
// logouts), the running one gives up between its requests (CCancellableSdk), and no continuation runs.
#include <functional>
#include <memory>
#include <string>

#include "platform/background_work.h"

class ParamWorker {
  public:
    using Task = std::function<void()>;
    // Called on the worker thread; must not reach the worker or its owner (they may be gone).
    using Post = std::function<void(Task)>;
    struct BusyHooks {
        std::function<void(const std::string&)> show;
        std::function<void()> hide;
    };
    enum class WhenBusy { kRefuse, kQueue };

    ParamWorker(Post post, BusyHooks busy);
    ~ParamWorker();  // cancels; never waits for the camera
    ParamWorker(const ParamWorker&) = delete;
    ParamWorker& operator=(const ParamWorker&) = delete;

    // UI thread. Runs `job` on the worker, then `done(result)` on the UI thread, between the busy hooks
    // (an empty busy text runs without the busy window but still makes the dialog busy). While another
    // job is busy: false and nothing run (kRefuse), or queued behind it (kQueue, always true).
    template <class R>
    bool Start(const std::string& busyText, std::function<R()> job, std::function<void(R)> done,
               WhenBusy whenBusy = WhenBusy::kRefuse) {
        if (Busy() && whenBusy == WhenBusy::kRefuse) return false;
        auto result = std::make_shared<R>();
        StartTask(
            busyText, [job = std::move(job), result] { *result = job(); },
            [done = std::move(done), result] { done(std::move(*result)); });
        return true;
    }
    bool Busy() const { return m_outstanding > 0; }  // UI thread
    // Queues a job with no continuation and no busy state that runs even after the dialog has gone (a
    // logout after the state was cleared).
    void Queue(Task job);
    // Set once the worker is gone.
    CWorkQueue::CancelFlag Cancelled() const { return m_queue.Cancelled(); }
    // Waits until every job queued so far has run (tests only).
    void Flush() { m_queue.Flush(); }

  private:
    void StartTask(const std::string& busyText, Task job, Task done);

    std::shared_ptr<const Post> m_post;
    BusyHooks m_hooks;
    int m_outstanding = 0;          // jobs started and not yet continued; UI thread only
    int m_busyShown = 0;            // of them, those that show the busy window
    std::shared_ptr<bool> m_alive;  // cleared by the destructor; posted continuations check it (UI thread)
    CWorkQueue m_queue;             // last: cancelled first
};
