/*
 * Gives tests one Qt core application, created on first use, and a wait that pumps its event loop.
 */
#include "finder/tests/test_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps a reference to argc, so these must outlive the call.
    static int argc = 1;
    static char name[] = "finder_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    EnsureApp();
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        // Tested once more, as cond may hold by now.
        if (deadline.hasExpired()) return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
