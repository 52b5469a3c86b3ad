/*
 * Feeds CPurgeClock pairs of an elapsed-seconds counter and a clock time, and checks which time it
 * hands back for the purge. The counter shows how much time really passed, so a clock time that
 * disagrees with it is a step. A step ahead must stand for a day of the counter before it is
 * believed, while a step back is believed at once. Some tests drive one clock object, others a row
 * of them that share only a kept file, as the client does from one start to the next. That file is
 * written in the background, so those tests wait for it after each observation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "client/store/purge_clock.h"
#include "db/tests/db_fixture.h"
#include "platform/background_work.h"

namespace {

// The kept-file texts in ADamagedKeptFileIsNone repeat this number as digits, so the two must
// change together.
constexpr time_t kT0 = 1710495000;  // 2024-03-15
constexpr int64_t kHour = 3600, kDay = 24 * kHour, kYear = 366 * kDay;

// Each row: the counter, the clock's time, and the time the purge goes by.
struct Seen {
    int64_t at;
    time_t wall, counts;
};

// The clock reads the counter through the reference the lambda captured, so the counter has to be
// set before Observe is called.
void Play(const std::vector<Seen>& seen) {
    int64_t counter = 0;
    CPurgeClock clock([&] { return counter; });
    for (size_t i = 0; i < seen.size(); ++i) {
        counter = seen[i].at;
        EXPECT_EQ(clock.Observe(seen[i].wall), seen[i].counts) << "observation " << i;
    }
}

// In the second case the clock jumps a year at counter 10. The purge time runs on with the
// counter, so one second short of a day later it is still kT0 + 10 + kDay - 1. At 10 + kDay the
// step has stood its day and the whole year counts.
TEST(PurgeClock, AStepCountsOnlyOnceItHasStoodADay) {
    struct Case {
        const char* name;
        // The last two cases first step at 1 h and show a step again at 25 h, just when the first
        // would have been a day old. By 48 h the later step is only 23 h old, so it still does not
        // count.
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

// The client run after run, the clock kept in a file between them. Each run names its boot (the counter
// starts anew with a new boot and goes on within the same one) and how many steps were seen by its end.
struct ClientRun {
    const char* boot;
    std::vector<Seen> seen;
    // Counted by one clock object and not kept in the file: in the case of the PC off for months,
    // run B ends with 1 and run C with 0.
    uint64_t steps;
};

// In the case of the step still waiting, run A sees it at 1 h and last at 20 h, so it is 19 h old.
// The new boot's counter cannot tell how long the PC was off, so those 10 h add nothing. After 5 h
// more the age is 24 h and the step counts.
TEST(PurgeClock, AStartIsMeasuredAgainstWhatTheLastRunKnew) {
    struct Case {
        const char* name;
        // 0 means there is no such row. With no kept file either, the first clock time is taken as
        // it is.
        time_t newest;  // the newest row's date when no file was kept
        std::vector<ClientRun> runs;
    } cases[] = {
        {"a restart in the same boot goes on as if the client had run: the counter tells the time off",
         0,
         {{"A", {{0, kT0, kT0}}, 0},
          {"A", {{5 * kHour, kT0 + 5 * kHour, kT0 + 5 * kHour}}, 0},
          {"A",
           {{6 * kHour, kT0 + 6 * kHour + kYear, kT0 + 6 * kHour},
            {6 * kHour + kDay, kT0 + 6 * kHour + kDay + kYear, kT0 + 6 * kHour + kDay + kYear}},
           1}}},
        {"a start after a reboot under a clock a year ahead waits a day",
         0,
         {{"A", {{0, kT0, kT0}}, 0},
          {"B",
           {{9, kT0 + kHour + kYear, kT0},
            {9 + kDay - 1, kT0 + kHour + kYear + kDay - 1, kT0 + kDay - 1},
            {9 + kDay, kT0 + kHour + kYear + kDay, kT0 + kHour + kYear + kDay}},
           1}}},
        {"a PC off for months purges a day later; one off for minutes at once",
         0,
         {{"A", {{0, kT0, kT0}}, 0},
          {"B", {{0, kT0 + 120 * kDay, kT0}, {kDay, kT0 + 121 * kDay, kT0 + 121 * kDay}}, 1},
          {"C", {{0, kT0 + 121 * kDay + 300, kT0 + 121 * kDay + 300}}, 0}}},
        {"a start under a clock set back deletes less at once",
         0,
         {{"A", {{0, kT0, kT0}}, 0}, {"B", {{0, kT0 - 61 * kDay, kT0 - 61 * kDay}}, 1}}},
        // A PC switched off every night: the step waiting at the reboot keeps the time it stood.
        {"a step still waiting at a reboot goes on from its age when the clock is no less ahead",
         0,
         {{"A",
           {{0, kT0, kT0},
            {kHour, kT0 + kHour + kYear, kT0 + kHour},
            {20 * kHour, kT0 + 20 * kHour + kYear, kT0 + 20 * kHour}},
           1},
          {"B",
           {{0, kT0 + 30 * kHour + kYear, kT0 + 20 * kHour},
            {5 * kHour - 1, kT0 + 35 * kHour - 1 + kYear, kT0 + 25 * kHour - 1},
            {5 * kHour, kT0 + 35 * kHour + kYear, kT0 + 35 * kHour + kYear}},
           1}}},
        {"without a kept file the newest row is the last time known",
         kT0,
         {{"A", {{0, kT0 + kYear, kT0}, {kDay, kT0 + kYear + kDay, kT0 + kYear + kDay}}, 1}}},
        {"without either the first time is taken", 0, {{"A", {{0, kT0 + kYear, kT0 + kYear}}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The runs of a case share this directory, and each case gets a new one, or its first run
        // would resume from the previous case's file.
        const std::string dir = MakeTempDir();
        for (size_t r = 0; r < c.runs.size(); ++r) {
            const ClientRun& run = c.runs[r];
            // Set before Resume, so that the counter already stands where this run begins.
            int64_t counter = run.seen.front().at;
            CPurgeClock clock;
            clock.SetElapsedSource([&] { return counter; }, run.boot);
            clock.Resume(dir + "/PurgeClock.dat", c.newest);
            for (size_t i = 0; i < run.seen.size(); ++i) {
                counter = run.seen[i].at;
                EXPECT_EQ(clock.Observe(run.seen[i].wall), run.seen[i].counts)
                    << "run " << r << ", observation " << i;
                // Without the wait the next run could read a file that lacks the last observation.
                ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));  // the file is written
            }
            EXPECT_EQ(clock.Steps(), run.steps) << "run " << r;
        }
        RemoveTree(dir);
    }
}

// A kept file that is damaged or cut short counts as none: the newest row is the last time known.
TEST(PurgeClock, ADamagedKeptFileIsNone) {
    const std::string dir = MakeTempDir();
    // One text has a time far too large, one ends in the middle of a word, and one has a negative
    // number in its step line.
    for (const char* text : {"boot A\nat 5\nknown 99999999999999999\nseen 1710495000\n", "boot A\nat 5\nkno",
                             "boot A\nat 5\nknown 1710495000\nseen 1710495000\nstep 600 -7\n"}) {
        SCOPED_TRACE(text);
        std::ofstream(dir + "/PurgeClock.dat", std::ios::trunc) << text;
        int64_t counter = 5;
        CPurgeClock clock;
        // Boot and counter match the first two lines of the texts, so a file can only be turned
        // down for its damage and not for coming from another boot.
        clock.SetElapsedSource([&] { return counter; }, "A");
        // A day before the time in the third text, so the result shows the source: had that file
        // been believed, Observe would return kT0.
        clock.Resume(dir + "/PurgeClock.dat", kT0 - kDay);
        EXPECT_EQ(clock.Observe(kT0 + kYear), kT0 - kDay);
        ASSERT_TRUE(WaitForBackgroundWork(std::chrono::seconds(10)));
    }
    RemoveTree(dir);
}

// Steps seen while running, for those that follow the clock: a jump either way, the clock put right
// too; drift is none.
TEST(PurgeClock, StepsCountJumpsOfTheClockNotItsDrift) {
    int64_t counter = 0;
    CPurgeClock clock([&] { return counter; });
    const struct {
        int64_t at;
        time_t wall;
        uint64_t steps;
    } seen[] = {{0, kT0, 0},
                {kHour, kT0 + kHour + 300, 0},
                {2 * kHour, kT0 + 2 * kHour + kYear, 1},
                {3 * kHour, kT0 + 3 * kHour + kYear, 1},
                {4 * kHour, kT0 + 4 * kHour, 2},
                {5 * kHour, kT0 + 4 * kHour, 3}};
    for (const auto& s : seen) {
        counter = s.at;
        clock.Observe(s.wall);
        EXPECT_EQ(clock.Steps(), s.steps) << "at " << s.at;
    }
}

}  // namespace
