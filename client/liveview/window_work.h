// A window's slow calls (a camera, the database) on a work queue of its own, their results back on the
// UI thread. The window never waits for them: when it goes, calls not yet started are dropped and the
// results of the others are dropped too, except for a change the user asked for (RunToEnd), which is
// carried out and whose result still reaches the UI thread (it must not touch the window).
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <memory>

#include "platform/background_work.h"

namespace liveview {

class CWindowWork {
  public:
    CWindowWork() = default;
    ~CWindowWork() { *m_alive = false; }  // UI thread; the queue is cancelled by its own destructor
    CWindowWork(const CWindowWork&) = delete;
    CWindowWork& operator=(const CWindowWork&) = delete;

    // `done(result)` on the UI thread while the window lives.
    template <class R>
    void Run(std::function<R()> job, std::function<void(R)> done) {
        Start<R>(std::move(job), std::move(done), false);
    }
    // Runs even when the window has gone; so does `done`, which must reach only what outlives the window.
    template <class R>
    void RunToEnd(std::function<R()> job, std::function<void(R)> done) {
        Start<R>(std::move(job), std::move(done), true);
    }
    // Waits for the calls queued so far and delivers their results (tests only).
    void FlushForTest() {
        m_queue.Flush();
        QCoreApplication::sendPostedEvents(QCoreApplication::instance());
    }

  private:
    template <class R>
    void Start(std::function<R()> job, std::function<void(R)> done, bool toEnd) {
        m_queue.Queue([job = std::move(job), done = std::move(done), alive = m_alive,
                       toEnd](const std::atomic<bool>& cancelled) mutable {
            if (cancelled && !toEnd) return;
            R result = job();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, toEnd, done = std::move(done), result = std::move(result)]() mutable {
                    if (toEnd || *alive) done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // read and cleared on the UI thread
    CWorkQueue m_queue;
};

}  // namespace liveview
