#include "client/settings/param_worker.h"

ParamWorker::ParamWorker(Post post, BusyHooks busy)
    : m_post(std::move(post)), m_hooks(std::move(busy)), m_alive(std::make_shared<bool>(true)) {
    m_thread = std::thread([this] { Loop(); });
}

ParamWorker::~ParamWorker() {
    *m_alive = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ParamWorker::Queue(Task job) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool ParamWorker::StartTask(const std::string& busyText, Task job, Task done) {
    m_busy = true;
    m_busyShown = !busyText.empty();
    if (m_busyShown && m_hooks.show) m_hooks.show(busyText);
    std::shared_ptr<bool> alive = m_alive;
    Queue([this, job = std::move(job), done = std::move(done), alive]() mutable {
        job();
        m_post([this, done = std::move(done), alive] {
            if (!*alive) return;
            m_busy = false;
            if (m_busyShown && m_hooks.hide) m_hooks.hide();
            m_busyShown = false;
            done();
        });
    });
    return true;
}

void ParamWorker::Loop() {
    for (;;) {
        Task job;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_wake.wait(g, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty()) return;  // stopping, and every queued job has run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
