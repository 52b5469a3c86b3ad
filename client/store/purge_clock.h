#pragma once
// The time the log purge goes by.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A purge run while the clock is wrong for a moment (a wrong time-sync answer, a mistyped year) would
// take for good every row its cut-off passes. So a step of the clock, which leaves the time that really
// passed since the clock was last seen by more than a few minutes, counts only once it has stood for a
// day: until then the time goes on from where it was before the step, or is the clock's own when that is
// earlier (a clock set back deletes less, never more).
//
// A start is measured the same way, against what the last run knew (Resume): after a restart in the same
// boot the counter tells exactly how much time passed; after a reboot at least none did, so a clock ahead
// of the last known time by more than a few minutes is a step, and a PC that was really off for months
// purges a day later. A step still waiting at a reboot keeps the time it has stood when the clock is no
// less ahead now, so that a PC switched off every night does not wait for ever. Safe to call from any
// thread.
class CPurgeClock {
  public:
    // `elapsed`: seconds of a counter that runs with time itself, also while the PC sleeps, and that no
    // setting of the clock moves (default: the system's time since boot).
    explicit CPurgeClock(std::function<int64_t()> elapsed = {});
    // Writes what it knew at its last look (the next start measures against it), after a write still on
    // its way.
    ~CPurgeClock();
    CPurgeClock(const CPurgeClock&) = delete;
    CPurgeClock& operator=(const CPurgeClock&) = delete;

    // Goes on from what the last run kept in the file `path` (none: from `newest`, the newest time the
    // client wrote down, when not 0), and keeps what it knows there from now on: now and then, and when
    // a step is seen or counts, on a thread of its own (the file is in the program folder).
    void Resume(const std::string& path, time_t newest);
    // Notes the clock's time `wall` and returns the time to go by.
    time_t Observe(time_t wall);
    // How many steps of the clock were seen so far, the one at the start included: while running, the
    // clock moved off the counter by more than kSlack between two looks; at the start, off what the
    // last run knew.
    uint64_t Steps() const { return m_steps.load(); }

    // Tests: another counter and boot ("": the system's); what was seen before is forgotten.
    void SetElapsedSource(std::function<int64_t()> elapsed, std::string boot = {});

    static constexpr int64_t kSlack = 10 * 60;       // drift and small corrections are no step
    static constexpr int64_t kStood = 24 * 60 * 60;  // a step this old is the clock's real time
    static constexpr int64_t kKeepEvery = 10 * 60;   // how often the file is written without a step

  private:
    std::string StateText(int64_t at) const;
    void Keep(int64_t at);

    std::mutex m_lock;
    std::function<int64_t()> m_elapsed;
    std::string m_boot;
    bool m_seen = false;
    time_t m_wall = 0;  // the last time that counted, and the counter then
    int64_t m_at = 0;
    bool m_stepped = false;  // the clock stands off that time since m_stepAt, by m_stepBy
    int64_t m_stepAt = 0;
    int64_t m_stepBy = 0;
    bool m_rebooted = false;  // resumed after a reboot, not looked at yet: the time off is unknown
    bool m_looked = false;    // the clock as last looked at, and the counter then
    time_t m_lookWall = 0;
    int64_t m_lookAt = 0;
    std::atomic<uint64_t> m_steps{0};
    std::string m_path;  // where the state is kept ("": nowhere)
    bool m_dirty = false;
    int64_t m_keptAt = 0;
    std::shared_ptr<std::atomic<bool>> m_writing = std::make_shared<std::atomic<bool>>(false);
};
