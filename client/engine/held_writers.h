#pragma once
// Record writers taken off their channels while a call on their disk did not return (a disk that stopped
// answering, a share whose server is down): the channel goes on with a new writer on a drive that
// answers, and each held one is shut down on a thread of its own once its disk lets it go, which closes
// and lists its file then.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/engine/record_writer.h"

class CHeldWriters {
  public:
    CHeldWriters() = default;
    // Waits for every held writer to be shut down, however long its disk takes: they call their host,
    // which must outlive them. The program bounds its exit itself (a disk may never answer).
    ~CHeldWriters();
    CHeldWriters(const CHeldWriters&) = delete;
    CHeldWriters& operator=(const CHeldWriters&) = delete;

    void Add(std::shared_ptr<CRecordWriter> writer);
    // The files the writers still held have open ("X:\MediaRecord\..."), as they were when held.
    std::vector<std::string> OpenFilePaths();
    // Writers still held by their disks.
    int Count() const { return m_count; }
    // Waits up to `bound` for every held writer to be shut down; true when none is left.
    bool Wait(std::chrono::milliseconds bound);

  private:
    struct Held {
        std::thread thread;
        std::string path;  // read when held: the writer's own lock may be held by its call on the disk
        std::atomic<bool> done{false};
    };
    void JoinDoneLocked();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::list<Held> m_held;
    std::atomic<int> m_count{0};
};
