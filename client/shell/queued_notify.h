#pragma once
// The engine's notify window for the pages: PostMessage, from any thread, queues the message to the UI
// thread and returns at once; there it goes to the handler of the page that registered for it. A message
// for a page that has gone is dropped. The program owns the adapter so that it outlives every page.
#include <QObject>
#include <QPointer>
#include <functional>
#include <mutex>

#include "client/engine/engine_apis.h"

class CQueuedNotify : public QObject, public INotifyWindow {
    Q_OBJECT
  public:
    using Handler = std::function<void(int message, intptr_t wparam, intptr_t lparam)>;

    explicit CQueuedNotify(QObject* parent = nullptr) : QObject(parent) {}

    // Messages go to `handler` while `page` lives (UI thread). A null page stops the delivery.
    void SetTarget(QObject* page, Handler handler);

    void PostMessage(int message, intptr_t wparam, intptr_t lparam) override;

  private:
    void Deliver(int message, intptr_t wparam, intptr_t lparam);

    QPointer<QObject> m_page;
    Handler m_handler;
};
