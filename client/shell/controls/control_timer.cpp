/*
 * Implements the control timer interface with a QTimer whose timeout calls whatever onTimeout
 * holds at that moment, or nothing when it is empty.
 */
#include "client/shell/controls/control_timer.h"

#include <QPointer>
#include <QTimer>

namespace {

class CQtControlTimer : public IControlTimer {
public:
    explicit CQtControlTimer(QObject* parent) : m_timer(new QTimer(parent)) {
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
            if (onTimeout) onTimeout();
        });
    }
    // The parent may have deleted the QTimer first; the QPointer is then null and the delete does
    // nothing. Otherwise deleting it here also ends the connection that captures `this`.
    ~CQtControlTimer() override { delete m_timer.data(); }
    void Start(int intervalMs) override { m_timer->start(intervalMs); }
    void Stop() override { m_timer->stop(); }
    bool IsActive() const override { return m_timer->isActive(); }
    int Interval() const override { return m_timer->interval(); }

private:
    QPointer<QTimer> m_timer;
};

}  // namespace

std::unique_ptr<IControlTimer> NewQtControlTimer(QObject* parent) {
    return std::make_unique<CQtControlTimer>(parent);
}
