#pragma once
// A stop request for blocking requests on a worker thread. A window hands its flag to the workers it
// starts; when the window goes it raises the flag, and the camera and web requests running on those
// workers give up at their next wait instead of running to their time-outs. Requests read the flag
// of their own thread, so the request functions need no extra parameter.
//
// A change sent to a camera is different: once the camera has taken its request, stopping half way
// would leave it with settings it never applies (the restart that follows would be lost). Such a
// sequence runs inside a CFinishOnceSent scope; the first request that goes out commits the thread,
// and from then on no stop request applies to it: it runs to its end in the background, bounded by
// its own time-outs.
#include <atomic>
#include <memory>

using TCancelFlag = std::shared_ptr<std::atomic<bool>>;

inline TCancelFlag NewCancelFlag() {
    return std::make_shared<std::atomic<bool>>(false);
}

// Makes `flag` the calling thread's stop request for the scope's lifetime.
class CCancelScope {
  public:
    explicit CCancelScope(TCancelFlag flag);
    ~CCancelScope();
    CCancelScope(const CCancelScope&) = delete;
    CCancelScope& operator=(const CCancelScope&) = delete;

  private:
    TCancelFlag m_flag;
    const std::atomic<bool>* m_previous;
    bool m_previousMode, m_previousCommitted;
};

// Whether the calling thread's work was asked to stop (its own flag, or every worker at program end),
// and has not been committed.
bool CancelRequested();
// Asks every worker to stop, whatever its flag (the program is ending). Committed work goes on.
void CancelAllWork();

// A sequence that must not stop half way once its first request has gone out.
class CFinishOnceSent {
  public:
    CFinishOnceSent();
    ~CFinishOnceSent();
    CFinishOnceSent(const CFinishOnceSent&) = delete;
    CFinishOnceSent& operator=(const CFinishOnceSent&) = delete;

  private:
    bool m_previousMode, m_previousCommitted;
};
// The transports call this when a request's bytes have gone out (or are about to, with nothing left
// that checks for a stop): inside a CFinishOnceSent scope it commits the thread.
void NoteRequestSent();
// How many committed sequences are still running, on any thread (the program's exit reports them).
int CommittedWorkRunning();
