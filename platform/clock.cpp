/*
 * Answers the time from an installed source or, without one, the system clock; one mutex guards
 * the source, so it can be swapped while other threads ask.
 */
#include "platform/clock.h"

#include <mutex>

CCurrentTime g_CurrentTime;

namespace {
std::mutex g_sourceLock;
std::function<time_t()> g_source;
}  // namespace

time_t Now() {
    // The source runs under this lock, so it must not call Now() or SetClockSource() itself.
    std::lock_guard<std::mutex> g(g_sourceLock);
    return g_source ? g_source() : time(nullptr);
}

int64_t NowMs() {
    {
        std::lock_guard<std::mutex> g(g_sourceLock);
        if (g_source) return int64_t{g_source()} * 1000;
    }
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

void SetClockSource(std::function<time_t()> source) {
    std::lock_guard<std::mutex> g(g_sourceLock);
    g_source = std::move(source);
}

struct tm LocalTime(time_t t) {
    struct tm out {};
    localtime_r(&t, &out);
    return out;
}

CFakeClock::CFakeClock(time_t start) : m_now(start) {
    SetClockSource([this] { return m_now.load(); });
    g_CurrentTime.Set(start);
}

CFakeClock::~CFakeClock() {
    // The source captures this, so it must go before m_now does.
    SetClockSource(nullptr);
}
