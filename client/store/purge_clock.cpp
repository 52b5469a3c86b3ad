#include "client/store/purge_clock.h"

#include <algorithm>
#include <cstdlib>

namespace {

int64_t SecondsSinceBoot() {
    struct timespec ts {};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

}  // namespace

CPurgeClock::CPurgeClock(std::function<int64_t()> elapsed)
    : m_elapsed(elapsed ? std::move(elapsed) : SecondsSinceBoot) {}

void CPurgeClock::SetElapsedSource(std::function<int64_t()> elapsed) {
    std::lock_guard lock(m_lock);
    m_elapsed = elapsed ? std::move(elapsed) : SecondsSinceBoot;
    m_seen = m_stepped = false;
}

time_t CPurgeClock::Observe(time_t wall) {
    std::lock_guard lock(m_lock);
    const int64_t at = m_elapsed();
    const time_t expected = m_seen ? static_cast<time_t>(m_wall + (at - m_at)) : wall;
    const int64_t off = static_cast<int64_t>(wall) - static_cast<int64_t>(expected);
    if (std::llabs(off) > kSlack) {
        // The same step seen again keeps its age; another one starts anew.
        if (!m_stepped || std::llabs(off - m_stepBy) > kSlack) {
            m_stepped = true;
            m_stepAt = at;
            m_stepBy = off;
        }
        if (at - m_stepAt < kStood) return std::min(wall, expected);
    }
    m_seen = true;
    m_stepped = false;
    m_wall = wall;
    m_at = at;
    return wall;
}
