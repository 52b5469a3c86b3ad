#include "client/audio/audio_thread.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>
#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace {

// Callers hold the lock shared while they use the thread; stopping takes it exclusively, so the
// thread never goes away under a call in flight.
std::shared_mutex g_lock;
QThread* g_thread = nullptr;               // guarded by g_lock
QObject* g_context = nullptr;              // lives on g_thread; calls are queued to it
std::atomic<QThread*> g_running{nullptr};  // the same thread, for the lock-free IsAudioThread check

void StopAudioThread() {
    std::unique_lock<std::shared_mutex> g(g_lock);
    if (!g_thread) return;
    QObject* context = g_context;
    QMetaObject::invokeMethod(
        context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    g_thread->quit();
    g_thread->wait();
    delete g_thread;
    g_thread = nullptr;
    g_context = nullptr;
    g_running = nullptr;
}

// With the shared lock held: the context object, the thread started first when an application exists.
QObject* Context(std::shared_lock<std::shared_mutex>& shared) {
    if (g_context) return g_context;
    shared.unlock();
    {
        std::unique_lock<std::shared_mutex> g(g_lock);
        // Not while the application is going away: nothing would stop a thread started now.
        if (!g_thread && QCoreApplication::instance() && !QCoreApplication::closingDown()) {
            auto* thread = new QThread;
            thread->setObjectName(QStringLiteral("audio"));
            auto* context = new QObject;
            context->moveToThread(thread);
            thread->start();
            g_thread = thread;
            g_context = context;
            g_running = thread;
            qAddPostRoutine(&StopAudioThread);
        }
    }
    shared.lock();
    return g_context;
}

QAudioDevice LookUp(QAudioDevice (*query)()) {
    QAudioDevice device;
    RunOnAudioThread([&] { device = query(); });
    return device;
}

}  // namespace

bool IsAudioThread() {
    QThread* thread = g_running.load();
    return thread != nullptr && QThread::currentThread() == thread;
}

bool RunOnAudioThread(const std::function<void()>& fn) {
    if (IsAudioThread()) {
        fn();
        return true;
    }
    std::shared_lock<std::shared_mutex> shared(g_lock);
    QObject* context = Context(shared);
    if (!context) return false;
    bool ran = false;
    QMetaObject::invokeMethod(
        context,
        [&] {
            fn();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    return ran;
}

QAudioDevice DefaultAudioOutput() {
    return LookUp(&QMediaDevices::defaultAudioOutput);
}

QAudioDevice DefaultAudioInput() {
    return LookUp(&QMediaDevices::defaultAudioInput);
}
