/*
 * Registers one event type on first use and queues messages under it; Qt's event queue owns and
 * deletes each posted event.
 */
#include "client/shell/controls/posted_messages.h"

#include <QCoreApplication>

QEvent::Type CPostedMessageEvent::EventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void PostMessageTo(QObject* target, unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (target) QCoreApplication::postEvent(target, new CPostedMessageEvent(message, wParam, lParam));
}
