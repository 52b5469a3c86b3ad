#include "server/host/signal_waiter.h"

#include <pthread.h>

CSignalWaiter::CSignalWaiter(const sigset_t& signals, std::function<void(int)> handler)
    : m_signals(signals), m_handler(std::move(handler)) {
    m_thread = std::thread(&CSignalWaiter::Run, this);
}

CSignalWaiter::~CSignalWaiter() {
    m_ending = true;
    // One of its own signals, sent to the thread alone, wakes it; it is not reported.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&m_signals, sig) == 1) {
            pthread_kill(m_thread.native_handle(), sig);
            break;
        }
    }
    m_thread.join();
}

void CSignalWaiter::Run() {
    for (;;) {
        int sig = 0;
        if (sigwait(&m_signals, &sig) != 0) continue;
        if (m_ending) return;
        m_handler(sig);
    }
}
