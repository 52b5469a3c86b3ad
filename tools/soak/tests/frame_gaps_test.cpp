// Gaps between a channel's files and holes inside one, counted by camsim's stamps: late delivery and a
// camera behind its frame rate lose nothing, a real loss does, and files the stamps cannot compare fall
// back to their wall-clock times.
#include "tools/soak/frame_gaps.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kStartUs = 3'600'000'000ull;

// Frames `from` to `to` of a camera's stream, taken every `periodUs` (from `offsetUs` on), without the
// `lost` ones.
struct Run {
    uint32_t stream = 7;
    uint64_t from = 0, to = 1499;
    uint64_t periodUs = 40000, offsetUs = 0;
    std::set<uint64_t> lost = {};
};

// A file's stamps as the scan gathers them, run after run.
FileStamps Stamps(const std::vector<Run>& runs) {
    FileStamps f;
    for (const Run& r : runs)
        for (uint64_t s = r.from; s <= r.to; ++s)
            if (!r.lost.count(s)) f.Add(FrameStamp{r.stream, s, kStartUs + r.offsetUs + s * r.periodUs});
    return f;
}

FileStamps Unstamped(int frames) {
    FileStamps f;
    for (int i = 0; i < frames; ++i) f.Add(std::nullopt);
    return f;
}

std::set<uint64_t> Range(uint64_t from, uint64_t to) {
    std::set<uint64_t> s;
    for (uint64_t i = from; i <= to; ++i) s.insert(i);
    return s;
}

TEST(FrameGaps, BetweenFilesTheCameraCountDecidesAndWallClockOnlyWhereItCannot) {
    const FileStamps a = Stamps({{}});
    FileStamps oneUnstamped = Stamps({{.from = 1500, .to = 2999}});
    oneUnstamped.Add(std::nullopt);
    struct Case {
        const char* name;
        FileStamps b;
        double wallSec;  // next file's start less this one's end, by the files' times
        GapMeasure measure;
        int64_t frames, repeated;
        double seconds;
        bool tooLong;
    } cases[] = {
        // The failure on a loaded machine: frames delivered late made the files' times 1.13 s apart.
        {"contiguous, delivered late", Stamps({{.from = 1500, .to = 2999}}), 1.13, GapMeasure::kStamps, 0, 0,
         0, false},
        {"contiguous, camera behind its rate", Stamps({{.from = 1500, .to = 2999, .offsetUs = 1'200'000}}),
         1.2, GapMeasure::kStamps, 0, 0, 0, false},
        // 38 frames lost while the files' times looked joined.
        {"1.5 s lost", Stamps({{.from = 1538, .to = 2999}}), 0.3, GapMeasure::kStamps, 38, 0, 1.52, true},
        {"just under the bound", Stamps({{.from = 1524, .to = 2999}}), 0.9, GapMeasure::kStamps, 24, 0, 0.96,
         false},
        {"frames repeated", Stamps({{.from = 1497, .to = 2999}}), 0, GapMeasure::kStamps, 0, 3, 0, false},
        // The camera's stream started anew (a reconnect after its restart): counts do not compare.
        {"restarted stream", Stamps({{.stream = 9}}), 0.4, GapMeasure::kWallClock, 0, 0, 0.4, false},
        {"restarted stream, long", Stamps({{.stream = 9}}), 2.5, GapMeasure::kWallClock, 0, 0, 2.5, true},
        {"no stamps", Unstamped(1500), 1.13, GapMeasure::kWallClock, 0, 0, 1.13, true},
        {"a frame without a stamp", oneUnstamped, 0.2, GapMeasure::kWallClock, 0, 0, 0.2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameGap g = GapBetween(a, c.b, c.wallSec);
        EXPECT_EQ(g.measure, c.measure);
        EXPECT_EQ(g.frames, c.frames);
        EXPECT_EQ(g.repeated, c.repeated);
        EXPECT_NEAR(g.seconds, c.seconds, 1e-9);
        EXPECT_EQ(g.seconds > kUnprovokedGapSec, c.tooLong);
    }
    // Timed by the camera's own frames, not a nominal rate: 11 frames of a 10 fps stream.
    const FrameGap slow = GapBetween(Stamps({{.periodUs = 100000}}),
                                     Stamps({{.from = 1511, .to = 2999, .periodUs = 100000}}), 0.2);
    EXPECT_EQ(slow.frames, 11);
    EXPECT_NEAR(slow.seconds, 1.1, 1e-9);
    // A file without stamps before a stamped one: wall clock too.
    EXPECT_EQ(GapBetween(Unstamped(10), a, 0.5).measure, GapMeasure::kWallClock);
}

TEST(FrameGaps, InsideAFileEveryJumpCountsAndAStreamStartedAnewFallsBackToTheWallClock) {
    struct Case {
        const char* name;
        FileStamps file;
        double wallSec;  // how much longer the file was open than its frames last
        GapMeasure measure;
        size_t jumps;
        int64_t frames, repeated;
        double seconds;
        bool tooLong;
    } cases[] = {
        {"whole, delivered late", Stamps({{}}), 1.4, GapMeasure::kStamps, 0, 0, 0, 0, false},
        {"30 frames lost at once", Stamps({{.lost = Range(500, 529)}}), 0.1, GapMeasure::kStamps, 1, 30, 0,
         1.2, true},
        {"a short loss", Stamps({{.lost = Range(100, 109)}}), 0, GapMeasure::kStamps, 1, 10, 0, 0.4, false},
        {"short losses adding up",
         Stamps({{.from = 0, .to = 600, .lost = Range(100, 109)},
                 {.from = 611, .to = 1200},
                 {.from = 1211, .to = 1499}}),
         0, GapMeasure::kStamps, 3, 30, 0, 1.2, true},
        {"a frame twice", Stamps({{.to = 700}, {.from = 700}}), 0, GapMeasure::kStamps, 1, 0, 1, 0, false},
        {"stream started anew inside", Stamps({{.to = 700}, {.stream = 9, .to = 700}}), 1.1,
         GapMeasure::kWallClock, 1, 0, 0, 1.1, false},
        {"no stamps, within 2 % of 60 s", Unstamped(1500), 1.1, GapMeasure::kWallClock, 0, 0, 0, 1.1, false},
        {"no stamps, beyond", Unstamped(1500), 1.3, GapMeasure::kWallClock, 0, 0, 0, 1.3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.file.jumps.size(), c.jumps);
        const FrameGap g = HoleInside(c.file, c.wallSec);
        EXPECT_EQ(g.measure, c.measure);
        EXPECT_EQ(g.frames, c.frames);
        EXPECT_EQ(g.repeated, c.repeated);
        EXPECT_NEAR(g.seconds, c.seconds, 1e-9);
        EXPECT_EQ(g.seconds > AllowedHoleSec(g.measure, 60), c.tooLong);
    }
}

}  // namespace
