#pragma once
// Work that may outlive the window that started it. A window hands its slow calls (a camera, a socket,
// the database) to a CWorkQueue. When the window goes, its queue's thread is not waited for: the queue
// is cancelled, the jobs still queued run with the cancel flag set (each job decides what that means: a
// logout still goes out, a read gives up at once), and the results find the window gone. The program
// waits for every such thread after its windows are gone, with a bound (WaitForBackgroundWork), before it
// frees what the threads use.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class CWorkQueue {
  public:
    using CancelFlag = std::shared_ptr<const std::atomic<bool>>;
    using Job = std::function<void(const std::atomic<bool>& cancelled)>;

    CWorkQueue();
    // Cancels, then lets the thread run what is queued on its own; never waits.
    ~CWorkQueue();
    CWorkQueue(const CWorkQueue&) = delete;
    CWorkQueue& operator=(const CWorkQueue&) = delete;

    // Runs `job` after the jobs queued before it, on the queue's thread.
    void Queue(Job job);
    // From now on every job sees the flag set (also the one running, between its requests).
    void Cancel();
    // The flag, for calls that check it themselves (a camera SDK that gives up once it is set).
    CancelFlag Cancelled() const;
    // Waits until every job queued so far has run (tests only: a window never waits for its queue).
    void Flush();

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Runs `job` on a thread of its own that the program waits for at exit (a job nobody else waits for).
void StartBackgroundThread(std::function<void()> job);
// After the windows are gone: waits up to `bound` for every background thread (queues included) to end.
// False when some still run; the caller must then not free what they may use.
bool WaitForBackgroundWork(std::chrono::milliseconds bound);
// Background threads that have not ended yet.
int BackgroundThreadsRunning();
