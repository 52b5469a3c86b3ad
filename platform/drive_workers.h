#pragma once
// Calls on a recording drive's disk run on that drive's own thread, so that a disk that stops answering
// (a frozen file system, a network share whose server is down, a dying disk) holds that thread alone,
// never one that decides (the scheduler, the drive check, the start, the exit) or shows (the window). A
// caller waits for its call at most a bound. A drive whose call is out past its bound does not answer:
// every further call on it is refused at once until that call returns.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CDriveWorkers {
  public:
    using Clock = std::chrono::steady_clock;
    // How long a drive's call may take before the drive counts as not answering.
    static constexpr std::chrono::milliseconds kBound{5000};

    CDriveWorkers() = default;
    // Stops the threads (Stop with no wait); one still held by its disk is left to end with the process.
    ~CDriveWorkers();
    CDriveWorkers(const CDriveWorkers&) = delete;
    CDriveWorkers& operator=(const CDriveWorkers&) = delete;

    // Runs `job` on `drive`'s thread, after what is queued there; true when it ended within `bound`.
    // The job must own what it uses (copies, shared pointers): it may end long after its caller gave up.
    bool Run(char drive, std::function<void()> job, std::chrono::milliseconds bound = kBound);
    // Queues `job` without waiting; false (the job dropped) when the drive does not answer or stops.
    bool Post(char drive, std::function<void()> job);
    // False while a call on the drive has been out longer than `bound`.
    bool Answering(char drive, std::chrono::milliseconds bound = kBound) const;
    // How long the drive's current call has been out (ms); 0 when its thread is idle.
    int64_t BusyMs(char drive) const;
    // Takes no more jobs and waits up to `bound` for the threads to end. False when some are still held
    // by their disks: they are let go (their jobs own what they use) and end with the process.
    bool Stop(std::chrono::milliseconds bound);

  private:
    struct Worker;
    std::shared_ptr<Worker> WorkerOf(char drive, bool create) const;

    mutable std::mutex m_lock;
    mutable std::map<char, std::shared_ptr<Worker>> m_workers;
    bool m_stopped = false;
};

// The program's drive threads. Never destroyed: a thread held by a disk at exit must find it.
CDriveWorkers& DriveWorkers();
