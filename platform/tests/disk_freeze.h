#pragma once
// While frozen, the calls on a disk wait, as on a disk that stops answering (fsfreeze, a share whose
// server is down, a dying drive): every call that passes the disk gate (platform/disk_gate.h), by
// descriptor or by path. Freeze() holds them all; Freeze(folder) only those on files and folders under
// `folder` (one drive's), so the other drives go on. The state is the process's own (the gate is), so a
// thread that reaches the gate as the scope ends finds it.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/disk_gate.h"

class CDiskFreeze {
  public:
    CDiskFreeze() { SetDiskGate(&Gate); }
    ~CDiskFreeze() {
        Thaw();
        SetDiskGate(nullptr);
    }
    CDiskFreeze(const CDiskFreeze&) = delete;
    CDiskFreeze& operator=(const CDiskFreeze&) = delete;

    // `folder` empty: every disk.
    void Freeze(const std::string& folder = {}) {
        std::lock_guard<std::mutex> g(S().lock);
        S().frozen = true;
        S().folder = folder;
        S().held = 0;
    }
    void Thaw() {
        std::lock_guard<std::mutex> g(S().lock);
        S().frozen = false;
        S().wake.notify_all();
    }
    // A call is held since the last Freeze.
    bool WaitHeld() {
        std::unique_lock<std::mutex> l(S().lock);
        return S().wake.wait_for(l, std::chrono::seconds(20), [] { return S().held > 0; });
    }
    int Held() {
        std::lock_guard<std::mutex> g(S().lock);
        return S().held;
    }

  private:
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        bool frozen = false;
        std::string folder;
        int held = 0;
    };
    static State& S() {
        static State state;
        return state;
    }
    // Whether the file or folder open on `fd`, or else `named`, lies under `folder`.
    static bool Under(int fd, const char* named, const std::string& folder) {
        std::string path;
        if (named != nullptr) {
            path = named;
        } else {
            char link[4096];
            const std::string proc = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
            if (n <= 0) return false;
            path.assign(link, static_cast<size_t>(n));
        }
        return path == folder || path.rfind(folder + "/", 0) == 0;
    }
    static void Gate(int fd, const char* named) {
        std::unique_lock<std::mutex> l(S().lock);
        if (!S().frozen) return;
        if (!S().folder.empty()) {
            const std::string folder = S().folder;
            l.unlock();
            if (!Under(fd, named, folder)) return;
            l.lock();
            if (!S().frozen) return;
        }
        ++S().held;
        S().wake.notify_all();
        S().wake.wait(l, [] { return !S().frozen; });
    }
};
