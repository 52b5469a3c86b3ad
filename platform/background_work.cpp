#include "platform/background_work.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Threads are detached and counted: nothing has to hold a thread object past its owner, and the exit
// waits on the count.
struct Registry {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
};

Registry& Threads() {
    static Registry* registry = new Registry;  // never freed: a thread may end during static destruction
    return *registry;
}

}  // namespace

void StartBackgroundThread(std::function<void()> job) {
    Registry& r = Threads();
    {
        std::lock_guard<std::mutex> g(r.lock);
        ++r.running;
    }
    std::thread([job = std::move(job)]() mutable {
        job();
        job = nullptr;  // what the job holds goes before the count says it ended
        Registry& r = Threads();
        std::lock_guard<std::mutex> g(r.lock);
        --r.running;
        r.ended.notify_all();
    }).detach();
}

bool WaitForBackgroundWork(std::chrono::milliseconds bound) {
    Registry& r = Threads();
    std::unique_lock<std::mutex> g(r.lock);
    return r.ended.wait_for(g, bound, [&r] { return r.running == 0; });
}

int BackgroundThreadsRunning() {
    Registry& r = Threads();
    std::lock_guard<std::mutex> g(r.lock);
    return r.running;
}

struct CWorkQueue::State {
    std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<Job> jobs;
    bool busy = false;
    bool closed = false;  // the owner is gone: end once the queue is empty
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    void Run() {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            wake.wait(g, [this] { return closed || !jobs.empty(); });
            if (jobs.empty()) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            g.unlock();
            job(*cancelled);
            job = nullptr;
            g.lock();
            busy = false;
            if (jobs.empty()) idle.notify_all();
        }
    }
};

CWorkQueue::CWorkQueue() : m_state(std::make_shared<State>()) {
    StartBackgroundThread([state = m_state] { state->Run(); });
}

CWorkQueue::~CWorkQueue() {
    Cancel();
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        m_state->closed = true;
    }
    m_state->wake.notify_all();
}

void CWorkQueue::Queue(Job job) {
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        m_state->jobs.push_back(std::move(job));
    }
    m_state->wake.notify_all();
}

void CWorkQueue::Cancel() {
    m_state->cancelled->store(true);
}

CWorkQueue::CancelFlag CWorkQueue::Cancelled() const {
    return m_state->cancelled;
}

void CWorkQueue::Flush() {
    std::unique_lock<std::mutex> g(m_state->lock);
    m_state->idle.wait(g, [this] { return m_state->jobs.empty() && !m_state->busy; });
}
