#pragma once
// A control timer the test fires by hand.
#include <vector>

#include "client/shell/controls/control_timer.h"

class CFakeTimer : public IControlTimer {
public:
    void Start(int intervalMs) override {
        active = true;
        interval = intervalMs;
    }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    int Interval() const override { return interval; }
    void Fire() {
        if (active && onTimeout) onTimeout();
    }
    bool active = false;
    int interval = 0;
};

// Makes fake timers and keeps a pointer to each, in creation order.
struct CFakeTimers {
    std::vector<CFakeTimer*> made;
    ControlTimerFactory Factory() {
        return [this] {
            auto timer = std::make_unique<CFakeTimer>();
            made.push_back(timer.get());
            return std::unique_ptr<IControlTimer>(std::move(timer));
        };
    }
};
