#pragma once
// A stop request for blocking requests on a worker thread. A window hands its flag to the workers it
// starts; when the window goes it raises the flag, and the camera and web requests running on those
// workers give up at their next wait instead of running to their time-outs. Requests read the flag
// of their own thread, so the request functions need no extra parameter.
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
};

// Whether the calling thread's work was asked to stop (its own flag, or every worker at program end).
bool CancelRequested();
// Asks every worker to stop, whatever its flag (the program is ending).
void CancelAllWork();
