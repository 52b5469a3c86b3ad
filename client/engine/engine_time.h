#pragma once
#include <ctime>

#include "platform/clock.h"

// The client's current time: g_CurrentTime once the scheduler has refreshed it, else the clock itself.
inline time_t EngineNow() {
    time_t t = g_CurrentTime.Get();
    return t != 0 ? t : Now();
}

// hour * 3600 + minute * 60 + second of a local time.
inline int SecondOfDay(time_t t) {
    const struct tm lt = LocalTime(t);
    return lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec;
}
