#pragma once
// A thread that waits for signals and reports each to a handler. The signals must be blocked in every
// thread of the process (block them before any thread starts). The destructor ends and joins the thread,
// so the handler never runs after the waiter, and what it refers to, has gone.
#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

class CSignalWaiter {
  public:
    CSignalWaiter(const sigset_t& signals, std::function<void(int)> handler);
    ~CSignalWaiter();
    CSignalWaiter(const CSignalWaiter&) = delete;
    CSignalWaiter& operator=(const CSignalWaiter&) = delete;

  private:
    void Run();

    sigset_t m_signals;
    std::function<void(int)> m_handler;
    std::atomic<bool> m_ending{false};
    std::thread m_thread;
};
