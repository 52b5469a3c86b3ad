#pragma once
// The timers of the controls (scroll-bar repeat, tip delay and polling) behind a small interface, so
// that tests fire them by hand instead of waiting; the default is a QTimer.
#include <functional>
#include <memory>

class QObject;

class IControlTimer {
public:
    virtual ~IControlTimer() = default;
    // (Re)starts the timer with a period in ms; it fires until stopped.
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual int Interval() const = 0;

    std::function<void()> onTimeout;
};

using ControlTimerFactory = std::function<std::unique_ptr<IControlTimer>()>;

// A QTimer owned by `parent` (it stops with it).
std::unique_ptr<IControlTimer> NewQtControlTimer(QObject* parent);
