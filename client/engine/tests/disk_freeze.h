#pragma once
// While frozen, every write and flush of the recordings waits, as on a disk that stops answering
// (fsfreeze, a dying drive): a writer thread stays inside its write, holding its file lock. The state is
// the process's own (the gate is), so a writer thread that reaches the gate as the scope ends finds it.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media/os_layer.h"

class CDiskFreeze {
  public:
    CDiskFreeze() { Os_SetWriteGate(&Gate); }
    ~CDiskFreeze() {
        Thaw();
        Os_SetWriteGate(nullptr);
    }
    CDiskFreeze(const CDiskFreeze&) = delete;
    CDiskFreeze& operator=(const CDiskFreeze&) = delete;

    void Freeze() {
        std::lock_guard<std::mutex> g(S().lock);
        S().frozen = true;
        S().held = 0;
    }
    void Thaw() {
        std::lock_guard<std::mutex> g(S().lock);
        S().frozen = false;
        S().wake.notify_all();
    }
    // A write is held since the last Freeze.
    bool WaitHeld() {
        std::unique_lock<std::mutex> l(S().lock);
        return S().wake.wait_for(l, std::chrono::seconds(20), [] { return S().held > 0; });
    }

  private:
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        bool frozen = false;
        int held = 0;
    };
    static State& S() {
        static State state;
        return state;
    }
    static void Gate() {
        std::unique_lock<std::mutex> l(S().lock);
        if (!S().frozen) return;
        ++S().held;
        S().wake.notify_all();
        S().wake.wait(l, [] { return !S().frozen; });
    }
};
