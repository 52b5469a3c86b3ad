#pragma once
// The time the log purge goes by.
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>

// A purge run while the clock is wrong for a moment (a wrong time-sync answer, a mistyped year) would
// take for good every row its cut-off passes. So a step of the clock, which leaves the time that really
// passed since the clock was last seen by more than a few minutes, counts only once it has stood for a
// day: until then the time goes on from where it was before the step, or is the clock's own when that is
// earlier (a clock set back deletes less, never more). The first time seen, when the database opens, is
// taken as it is: a PC that was off for months purges at once. Safe to call from any thread.
class CPurgeClock {
  public:
    // `elapsed`: seconds of a counter that runs with time itself, also while the PC sleeps, and that no
    // setting of the clock moves (default: the system's time since boot).
    explicit CPurgeClock(std::function<int64_t()> elapsed = {});

    // Notes the clock's time `wall` and returns the time to go by.
    time_t Observe(time_t wall);
    // Tests: another counter; what was seen before is forgotten.
    void SetElapsedSource(std::function<int64_t()> elapsed);

    static constexpr int64_t kSlack = 10 * 60;       // drift and small corrections are no step
    static constexpr int64_t kStood = 24 * 60 * 60;  // a step this old is the clock's real time

  private:
    std::mutex m_lock;
    std::function<int64_t()> m_elapsed;
    bool m_seen = false;
    time_t m_wall = 0;  // the last time that counted, and the counter then
    int64_t m_at = 0;
    bool m_stepped = false;  // the clock stands off that time since m_stepAt, by m_stepBy
    int64_t m_stepAt = 0;
    int64_t m_stepBy = 0;
};
