#pragma once
// Blocking network checks of a window, run on the program's worker pool. Each result comes back
// on the UI thread, and only when its page is still the one that asked (a newer Begin drops older
// results). A window never waits for its checks: when it goes (or calls Cancel) the results still to
// come are dropped and the running requests are asked to stop; they end on their own threads.
// DrainNetTasks waits for stragglers, bounded, once the windows are gone.
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>
#include <cstdio>
#include <exception>
#include <functional>

#include "finder/cancel_flag.h"

// The pool every window's checks run on. It is never destroyed, so that nothing at exit joins a
// request still waiting for a slow peer.
inline QThreadPool& NetTaskPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(16);
        return p;
    }();
    return *pool;
}

// After the event loop: asks every running check to stop and waits for them up to `ms` (committed
// camera changes are not stopped, only waited for). False when some are still running.
inline bool DrainNetTasks(int ms) {
    CancelAllWork();
    return NetTaskPool().waitForDone(ms);
}

class CNetTasks : public QObject {
  public:
    explicit CNetTasks(QObject* parent = nullptr) : QObject(parent) {}
    ~CNetTasks() override { m_cancel->store(true); }

    // A new page or check: results of earlier tasks with this key are dropped.
    int Begin(int key) { return ++m_generation[key % kKeys]; }
    bool Current(int key, int generation) const { return m_generation[key % kKeys] == generation; }
    // Drops every result still to come and asks the running requests to stop.
    void Cancel() {
        for (int& g : m_generation) ++g;
        m_cancel->store(true);
        m_cancel = NewCancelFlag();
    }
    int Running() const { return m_running; }

    // work runs on a worker with value copies; done runs on the UI thread when still current.
    template <class R>
    void Run(int key, std::function<R()> work, std::function<void(R)> done) {
        int gen = Begin(key);
        auto* watcher = new QFutureWatcher<R>(this);
        ++m_running;
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, gen, done] {
            --m_running;
            R value = watcher->result();
            watcher->deleteLater();
            if (!Current(key, gen)) return;
            try {
                done(value);
            } catch (const std::exception& e) {
                fprintf(stderr, "Lanscout: %s\n", e.what());
            }
        });
        watcher->setFuture(QtConcurrent::run(&NetTaskPool(), [work, flag = m_cancel]() -> R {
            CCancelScope scope(flag);
            try {
                return work();
            } catch (const std::exception& e) {
                fprintf(stderr, "Lanscout: %s\n", e.what());
                return R{};
            }
        }));
    }

  private:
    static constexpr int kKeys = 8;
    int m_generation[kKeys] = {};
    int m_running = 0;
    TCancelFlag m_cancel = NewCancelFlag();
};
