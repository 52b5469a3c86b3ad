#include <gtest/gtest.h>

#include "client/store/purge_clock.h"

namespace {

constexpr time_t kT0 = 1710495000;  // 2024-03-15
constexpr int64_t kHour = 3600, kDay = 24 * kHour, kYear = 366 * kDay;

// Each row: the counter, the clock's time, and the time the purge goes by.
struct Seen {
    int64_t at;
    time_t wall, counts;
};

void Play(const std::vector<Seen>& seen) {
    int64_t counter = 0;
    CPurgeClock clock([&] { return counter; });
    for (size_t i = 0; i < seen.size(); ++i) {
        counter = seen[i].at;
        EXPECT_EQ(clock.Observe(seen[i].wall), seen[i].counts) << "observation " << i;
    }
}

TEST(PurgeClock, AStepCountsOnlyOnceItHasStoodADay) {
    struct Case {
        const char* name;
        std::vector<Seen> seen;
    } cases[] = {
        {"the first time is taken, drift is followed",
         {{100, kT0, kT0}, {100 + kDay, kT0 + kDay + 300, kT0 + kDay + 300}}},
        {"a step ahead counts after a day, not before",
         {{0, kT0, kT0},
          {10, kT0 + 10 + kYear, kT0 + 10},
          {10 + kDay - 1, kT0 + 10 + kDay - 1 + kYear, kT0 + 10 + kDay - 1},
          {10 + kDay, kT0 + 10 + kDay + kYear, kT0 + 10 + kDay + kYear},
          {20 + kDay, kT0 + 20 + kDay + kYear, kT0 + 20 + kDay + kYear}}},
        {"a step back counts at once, and the clock put right again too",
         {{0, kT0, kT0},
          {kHour, kT0 - 61 * kDay, kT0 - 61 * kDay},
          {2 * kHour, kT0 + 2 * kHour, kT0 + 2 * kHour}}},
        {"a step put right and made again starts its day anew",
         {{0, kT0, kT0},
          {kHour, kT0 + kHour + 61 * kDay, kT0 + kHour},
          {2 * kHour, kT0 + 2 * kHour, kT0 + 2 * kHour},
          {kDay + kHour, kT0 + kDay + kHour + 61 * kDay, kT0 + kDay + kHour},
          {2 * kDay, kT0 + 2 * kDay + 61 * kDay, kT0 + 2 * kDay}}},
        {"another step in its place starts its day anew",
         {{0, kT0, kT0},
          {kHour, kT0 + kHour + 61 * kDay, kT0 + kHour},
          {kDay + kHour, kT0 + kDay + kHour + kYear, kT0 + kDay + kHour},
          {2 * kDay, kT0 + kYear + 2 * kDay, kT0 + 2 * kDay}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play(c.seen);
    }
}

}  // namespace
