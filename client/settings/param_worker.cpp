/*
 * Runs camera jobs on a work queue and brings each continuation back through the post function,
 * where the counters raised by StartTask are lowered again.
 */
#include "client/settings/param_worker.h"

ParamWorker::ParamWorker(Post post, BusyHooks busy)
    : m_post(std::make_shared<const Post>(std::move(post))),
      m_hooks(std::move(busy)),
      m_alive(std::make_shared<bool>(true)) {}

ParamWorker::~ParamWorker() {
    *m_alive = false;
}

void ParamWorker::Queue(Task job) {
    m_queue.Queue([job = std::move(job)](const std::atomic<bool>&) { job(); });
}

void ParamWorker::StartTask(const std::string& busyText, Task job, Task done) {
    ++m_outstanding;
    const bool busy = !busyText.empty();
    if (busy) {
        ++m_busyShown;
        if (m_hooks.show) m_hooks.show(busyText);
    }
    // post and alive are captured as shared pointers, since the job may outlive this object.
    m_queue.Queue([this, post = m_post, alive = m_alive, busy, job = std::move(job),
                   done = std::move(done)](const std::atomic<bool>& cancelled) mutable {
        if (cancelled) return;  // the dialog has gone: neither the job nor its continuation
        job();
        (*post)([this, alive, busy, done = std::move(done)] {
            if (!*alive) return;  // UI thread: `this` is alive while the flag is set
            // The counters go down before done runs, so a continuation can start the next job
            // without being refused because of its own.
            --m_outstanding;
            if (busy && --m_busyShown == 0 && m_hooks.hide) m_hooks.hide();
            done();
        });
    });
}
