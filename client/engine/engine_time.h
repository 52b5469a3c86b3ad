#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>

#include "platform/clock.h"

// The client's current time: g_CurrentTime once the scheduler has refreshed it, else the clock itself.
inline time_t EngineNow() {
    time_t t = g_CurrentTime.Get();
    return t != 0 ? t : Now();
}

// EngineNow to the millisecond. g_CurrentTime is the scheduler's copy of the clock, a refresh behind it,
// or minutes while the scheduler waits on a writer held by a hung disk: where the clock is at most that
// far ahead of it, the clock's own milliseconds; else (a clock a test sets, or one just set back)
// g_CurrentTime's second, as EngineNow.
inline int64_t EngineNowMs() {
    const time_t coarse = g_CurrentTime.Get();
    const int64_t fine = NowMs();
    if (coarse == 0) return fine;
    const int64_t ahead = fine / 1000 - int64_t{coarse};
    return ahead >= -2 && ahead <= 600 ? fine : int64_t{coarse} * 1000;
}

// Milliseconds of the steady clock: for how long something has been out, whatever the wall clock did.
inline int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// hour * 3600 + minute * 60 + second of a local time.
inline int SecondOfDay(time_t t) {
    const struct tm lt = LocalTime(t);
    return lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec;
}
