/*
 * Shuts down each writer it is given on a thread of its own, so the caller does not wait for the
 * disk. A finished thread drops its writer, lowers the count, marks its entry done and wakes
 * waiters. It cannot join itself, so its entry stays listed until a later Add, Wait or the
 * destructor joins it.
 */
#include "client/engine/held_writers.h"

CHeldWriters::~CHeldWriters() {
    std::list<Held> held;
    {
        std::lock_guard<std::mutex> g(m_lock);
        held.swap(m_held);
    }
    // Joined without m_lock, which each thread needs to finish. The swap keeps list elements in
    // place, so their references to h stay valid.
    for (Held& h : held) h.thread.join();
}

void CHeldWriters::Add(std::shared_ptr<CRecordWriter> writer) {
    if (!writer) return;
    std::lock_guard<std::mutex> g(m_lock);
    JoinDoneLocked();
    Held& h = m_held.emplace_back();
    h.path = writer->OpenFilePath();
    ++m_count;
    h.thread = std::thread([this, &h, writer = std::move(writer)]() mutable {
        // Waits for the call on the disk to return, then closes and lists the file.
        writer->Shutdown();
        // Released before the count drops, so once Wait returns true no thread here still holds a
        // writer.
        writer.reset();
        std::lock_guard<std::mutex> l(m_lock);
        --m_count;
        h.done = true;
        m_wake.notify_all();
    });
}

std::vector<std::string> CHeldWriters::OpenFilePaths() {
    std::vector<std::string> paths;
    std::lock_guard<std::mutex> g(m_lock);
    for (const Held& h : m_held)
        if (!h.done && !h.path.empty()) paths.push_back(h.path);
    return paths;
}

bool CHeldWriters::Wait(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> l(m_lock);
    // Tests the count, not the list, because finished entries stay in the list until joined.
    const bool none = m_wake.wait_for(l, bound, [this] { return m_count == 0; });
    JoinDoneLocked();
    return none;
}

void CHeldWriters::JoinDoneLocked() {
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->done) {
            it->thread.join();
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
}
