#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>

// The suite's "now" in whole seconds. Now() reads the clock source (the system clock, or a fake that
// tests install); g_CurrentTime holds the value that the scheduler refreshes once a second and that
// any thread may read without a lock.
time_t Now();
// The same clock to the millisecond: the system clock's own, or the installed source's second.
int64_t NowMs();

// Installs a clock source (nullptr restores the system clock). Meant for tests.
void SetClockSource(std::function<time_t()> source);

class CCurrentTime {
  public:
    time_t Get() const { return m_value.load(std::memory_order_relaxed); }
    void Set(time_t t) { m_value.store(t, std::memory_order_relaxed); }
    // Sets the value from Now().
    void Refresh() { Set(::Now()); }
    operator time_t() const { return Get(); }

  private:
    std::atomic<time_t> m_value{0};
};

extern CCurrentTime g_CurrentTime;

// Local broken-down time of t (thread-safe).
struct tm LocalTime(time_t t);

// A fake clock for the length of a scope: starts at `start` and moves only when told.
class CFakeClock {
  public:
    explicit CFakeClock(time_t start);
    ~CFakeClock();
    void Advance(time_t seconds) { m_now += seconds; }
    void SetNow(time_t t) { m_now = t; }
    time_t Value() const { return m_now; }

  private:
    std::atomic<time_t> m_now;
};
