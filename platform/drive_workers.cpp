#include "platform/drive_workers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

struct CDriveWorkers::Worker {
    std::mutex lock;
    std::condition_variable wake;  // a job queued, the thread idle, the stop
    std::deque<std::function<void()>> jobs;
    bool stop = false;
    bool ended = false;
    // When the job running now began (steady ms); 0 while idle.
    int64_t busySince = 0;
    std::thread thread;

    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    }
    int64_t BusyMsLocked() const { return busySince == 0 ? 0 : std::max<int64_t>(1, NowMs() - busySince); }

    void Loop() {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            wake.wait(l, [this] { return stop || !jobs.empty(); });
            if (jobs.empty()) break;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            busySince = NowMs();
            l.unlock();
            job();
            job = nullptr;  // what the job owns goes on this thread, before it counts as idle
            l.lock();
            busySince = 0;
            wake.notify_all();
        }
        ended = true;
        wake.notify_all();
    }
};

namespace {
// A queue longer than this is a drive that does not keep up: further jobs are refused.
constexpr size_t kMaxQueued = 256;
}  // namespace

CDriveWorkers::~CDriveWorkers() {
    Stop(std::chrono::milliseconds(0));
}

std::shared_ptr<CDriveWorkers::Worker> CDriveWorkers::WorkerOf(char drive, bool create) const {
    std::lock_guard<std::mutex> g(m_lock);
    const auto found = m_workers.find(drive);
    if (found != m_workers.end()) return found->second;
    if (!create || m_stopped) return nullptr;
    auto worker = std::make_shared<Worker>();
    // The thread holds its worker: a thread let go at exit still finds it.
    worker->thread = std::thread([worker] { worker->Loop(); });
    m_workers[drive] = worker;
    return worker;
}

bool CDriveWorkers::Run(char drive, std::function<void()> job, std::chrono::milliseconds bound) {
    struct Done {
        std::mutex lock;
        std::condition_variable wake;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    const bool queued = Post(drive, [job = std::move(job), done]() mutable {
        job();
        job = nullptr;
        std::lock_guard<std::mutex> g(done->lock);
        done->done = true;
        done->wake.notify_all();
    });
    if (!queued) return false;
    std::unique_lock<std::mutex> l(done->lock);
    return done->wake.wait_for(l, bound, [&] { return done->done; });
}

bool CDriveWorkers::Post(char drive, std::function<void()> job) {
    const std::shared_ptr<Worker> w = WorkerOf(drive, true);
    if (!w) return false;
    std::lock_guard<std::mutex> g(w->lock);
    if (w->stop || w->jobs.size() >= kMaxQueued || w->BusyMsLocked() > kBound.count()) return false;
    w->jobs.push_back(std::move(job));
    w->wake.notify_all();
    return true;
}

bool CDriveWorkers::Answering(char drive, std::chrono::milliseconds bound) const {
    const std::shared_ptr<Worker> w = WorkerOf(drive, false);
    if (!w) return true;
    std::lock_guard<std::mutex> g(w->lock);
    return w->BusyMsLocked() <= bound.count();
}

int64_t CDriveWorkers::BusyMs(char drive) const {
    const std::shared_ptr<Worker> w = WorkerOf(drive, false);
    if (!w) return 0;
    std::lock_guard<std::mutex> g(w->lock);
    return w->BusyMsLocked();
}

bool CDriveWorkers::Stop(std::chrono::milliseconds bound) {
    std::map<char, std::shared_ptr<Worker>> workers;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stopped = true;
        workers.swap(m_workers);
    }
    const auto deadline = Clock::now() + bound;
    bool all = true;
    for (auto& [drive, w] : workers) {
        bool ended;
        {
            std::unique_lock<std::mutex> l(w->lock);
            w->stop = true;
            w->wake.notify_all();
            ended = w->wake.wait_until(l, deadline, [&] { return w->ended; });
        }
        if (ended) {
            w->thread.join();
        } else {
            // Held inside a call on a disk that does not answer: joining it could wait for as long as the
            // disk does. It owns its worker and its job owns what it uses; it ends with the process.
            w->thread.detach();
            all = false;
        }
    }
    return all;
}

CDriveWorkers& DriveWorkers() {
    static CDriveWorkers* workers = new CDriveWorkers;
    return *workers;
}
