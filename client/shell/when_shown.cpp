#include "client/shell/when_shown.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <utility>

namespace {

// Lives as the window's child until its first Show, so it goes with a window that never shows.
class CShowWatch : public QObject {
  public:
    CShowWatch(QWidget* window, QObject* context, std::function<void()> call)
        : QObject(window), m_context(context), m_hasContext(context != nullptr), m_call(std::move(call)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            // A queued call is dropped when its receiver is gone by then.
            QObject* receiver = m_hasContext ? m_context.data() : watched;
            if (receiver) QMetaObject::invokeMethod(receiver, std::move(m_call), Qt::QueuedConnection);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<QObject> m_context;
    bool m_hasContext;
    std::function<void()> m_call;
};

}  // namespace

void CallWhenShown(QWidget* window, QObject* context, std::function<void()> call) {
    if (window && !window->isVisible()) {
        new CShowWatch(window, context, std::move(call));
        return;
    }
    call();
}
