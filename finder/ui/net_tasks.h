#pragma once
// Blocking network checks of a window, run on the window's own worker pool. Each result comes back
// on the UI thread, and only when its page is still the one that asked (a newer Begin drops older
// results). The destructor waits for running checks; each has its own time-out.
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>
#include <cstdio>
#include <exception>
#include <functional>

class CNetTasks : public QObject {
  public:
    explicit CNetTasks(QObject* parent = nullptr) : QObject(parent) { m_pool.setMaxThreadCount(4); }
    ~CNetTasks() override { m_pool.waitForDone(); }

    // A new page or check: results of earlier tasks with this key are dropped.
    int Begin(int key) { return ++m_generation[key % kKeys]; }
    bool Current(int key, int generation) const { return m_generation[key % kKeys] == generation; }
    void WaitAll() { m_pool.waitForDone(); }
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
        watcher->setFuture(QtConcurrent::run(&m_pool, [work]() -> R {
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
    QThreadPool m_pool;
    int m_generation[kKeys] = {};
    int m_running = 0;
};
