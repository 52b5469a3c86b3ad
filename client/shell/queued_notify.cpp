#include "client/shell/queued_notify.h"

#include <QMetaObject>

void CQueuedNotify::SetTarget(QObject* page, Handler handler) {
    m_page = page;
    m_handler = page ? std::move(handler) : Handler();
}

void CQueuedNotify::PostMessage(int message, intptr_t wparam, intptr_t lparam) {
    // Queued even on the UI thread, as a posted message would be.
    QMetaObject::invokeMethod(
        this, [this, message, wparam, lparam] { Deliver(message, wparam, lparam); }, Qt::QueuedConnection);
}

void CQueuedNotify::Deliver(int message, intptr_t wparam, intptr_t lparam) {
    if (m_page && m_handler) m_handler(message, wparam, lparam);
}
