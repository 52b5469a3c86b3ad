/*
 * Pins down the time bar's pixel arithmetic and the playback bar's conversions with exact numbers,
 * without creating a widget. Bar() gives a model of known size and Lists the linked recordings
 * that Blocks walks. MouseMove stores the second that CursorTime reports after a click and that
 * ToggleZoom builds its window from, so the order of calls inside a test matters. The playback bar
 * tests call free functions and need no setup.
 */
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <vector>

#include "client/engine/engine_apis.h"
#include "client/playback/playback_bar_model.h"
#include "client/playback/time_bar_model.h"
#include "client/store/store_types.h"

namespace {

// Result lists built from (kind, start, end) rows, linked in order.
struct Lists {
    // A deque, because heads and next point into it: emplace_back leaves earlier nodes where they
    // are, while a vector could move them when it grows.
    std::deque<FILE_RECORD_INFO> nodes;
    const FILE_RECORD_INFO* heads[kTimeBarRows] = {};
    void Add(int row, int kind, int start, int end) {
        FILE_RECORD_INFO& n = nodes.emplace_back();
        n.kind = kind, n.start = start, n.end = end;
        // Starts at the head itself, so an empty row needs no special case. The walk relies on a
        // new node's next being null.
        FILE_RECORD_INFO** link = const_cast<FILE_RECORD_INFO**>(&heads[row]);
        while (*link) link = &(*link)->next;
        *link = &n;
    }
};

// 600 x 100: scale 480 pixels, rows of 20.
TimeBarModel Bar() {
    TimeBarModel m;
    // 600 - 120 = 480 pixels, so an hour is 20 wide in the day view and 240 when zoomed; the right
    // limit is 580 in both.
    m.SetSize(600, 100);
    return m;
}

struct BlockCase {
    const char* name;
    int firstHour;                          // -1: the day view
    std::vector<std::array<int, 3>> files;  // kind, start, end (row 0)
    std::vector<std::array<int, 3>> want;   // kind, left, right
};

// Day view, 1:00 to 2:00: left is 101 + (20 - 1) = 120, right is 120 + 20 + 2 = 142. Zoomed at
// 10:00, 10:30 to 11:00: left is 101 + (120 - 1) = 220, right is 220 + 120 + 2 = 342.
TEST(TimeBarModel, BlocksInBothViews) {
    const BlockCase cases[] = {
        {"inside the day", -1, {{1, 3600, 7200}}, {{1, 120, 142}}},
        {"end before start", -1, {{1, 7200, 3600}}, {}},
        {"ends at midnight start", -1, {{1, 0, 0}}, {}},
        {"kinds 0 and 4 green", -1, {{0, 0, 3600}, {4, 7200, 10800}}, {{1, 101, 123}, {1, 140, 162}}},
        {"alarm and plan", -1, {{2, 0, 3600}, {3, 7200, 10800}}, {{2, 101, 123}, {3, 140, 162}}},
        // Reaches the right limit (580): the overlapping later file of the row is not drawn.
        {"cut at the limit hides the rest", -1, {{1, 79200, 86400}, {2, 80000, 81000}}, {{1, 540, 580}}},
        {"before the zoomed view", 10, {{1, 0, 3600}, {1, 3600, 36000}}, {}},
        {"inside the zoomed view", 10, {{1, 37800, 39600}}, {{1, 220, 342}}},
        // Began before 10:00: measured from 10:00, so the later file still shows.
        {"across the view's start", 10, {{1, 0, 37800}, {2, 38000, 39000}}, {{1, 101, 223}, {2, 233, 301}}},
        {"across the view's end", 10, {{3, 42000, 44000}, {1, 42500, 43000}}, {{3, 500, 580}}},
        {"after the zoomed view", 10, {{1, 43200, 44000}}, {}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        TimeBarModel m = Bar();
        if (c.firstHour >= 0) {
            // Aims at the half hour: for 10, x is 310, which is 210 * 180 = 37800 seconds, and
            // ToggleZoom rounds that down to hour 10.
            m.MouseMove(100 + c.firstHour * 20 + 10, 50);
            m.ToggleZoom();
            ASSERT_EQ(m.FirstHour(), c.firstHour);
        }
        Lists l;
        for (const auto& f : c.files) l.Add(0, f[0], f[1], f[2]);
        const auto blocks = m.Blocks(l.heads);
        // Must stop on a mismatch, since the loop indexes want by block.
        ASSERT_EQ(blocks.size(), c.want.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].kind, c.want[i][0]);
            EXPECT_EQ(blocks[i].left, c.want[i][1]);
            EXPECT_EQ(blocks[i].right, c.want[i][2]);
            EXPECT_EQ(blocks[i].top, 24);
            EXPECT_EQ(blocks[i].bottom, 37);
        }
    }
}

// Row 0's first file reaches 580 and ends that row, dropping the second; row 3 must still be
// walked.
TEST(TimeBarModel, RowsAreIndependent) {
    TimeBarModel m = Bar();
    Lists l;
    l.Add(0, 1, 79200, 86400);
    l.Add(0, 1, 80000, 81000);
    l.Add(3, 2, 0, 3600);
    const auto blocks = m.Blocks(l.heads);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].row, 3);
    EXPECT_EQ(blocks[1].top, 84);
    EXPECT_EQ(blocks[1].bottom, 97);
}

TEST(TimeBarModel, CursorAndClick) {
    TimeBarModel m = Bar();
    EXPECT_EQ(m.CursorX(), -100);
    EXPECT_EQ(m.Click(150, 50), 1) << "before any move the second is 0";
    EXPECT_EQ(m.CursorTime(), 0);

    m.MouseMove(150, 50);
    EXPECT_EQ(m.CursorX(), 150);
    // (150 - 100) * 3600 / 20 = 9000.
    EXPECT_EQ(m.CursorTime(), 9000);
    EXPECT_EQ(FormatClock(m.CursorTime()), "2:30:00");
    // The click takes the last move's second, not its own point.
    EXPECT_EQ(m.Click(400, 30), 0);
    EXPECT_EQ(m.CursorTime(), 9000);

    EXPECT_EQ(m.Click(95, 50), -1) << "label column";
    EXPECT_EQ(m.Click(300, 20), -1) << "hour scale row";
    EXPECT_EQ(m.Click(580, 50), -1) << "right of the scale";
    EXPECT_EQ(m.Click(300, 99), 3);

    EXPECT_TRUE(m.MouseMove(95, 50)) << "the old cursor label is repainted";
    EXPECT_EQ(m.CursorX(), -100);
    // These x pass the x > 95 test but lie left of the scale's origin at 100: 96 gives -4 * 180 =
    // -720 seconds, so the cursor is hidden and the time stays negative.
    for (int x = 96; x <= 99; ++x) {
        m.MouseMove(x, 50);
        EXPECT_EQ(m.CursorX(), -100) << x;
        EXPECT_LT(m.CursorTime(), 0) << "a click here is refused by the page";
    }
    m.MouseMove(200, 5);
    EXPECT_EQ(m.CursorX(), -100) << "top edge";

    TimeBarModel empty;  // no size yet
    EXPECT_FALSE(empty.MouseMove(150, 50));
    EXPECT_EQ(empty.Click(150, 50), -1);
}

TEST(TimeBarModel, ZoomAtTheEndsOfTheDay) {
    TimeBarModel m = Bar();
    m.MouseMove(570, 50);  // 23:30
    ASSERT_EQ(m.CursorTime() / 3600, 23);
    m.ToggleZoom();
    EXPECT_EQ(m.HoursShown(), 2);
    // Hour 23 is capped to 22, so the two-hour window ends at midnight.
    EXPECT_EQ(m.FirstHour(), 22);
    EXPECT_EQ(m.HourWidth(), 240);
    m.MouseMove(300, 50);
    EXPECT_EQ(m.CursorTime(), 22 * 3600 + 3000);
    m.ToggleZoom();
    EXPECT_EQ(m.HoursShown(), 24);
    EXPECT_EQ(m.FirstHour(), 0);

    m.MouseMove(105, 50);  // 00:15
    m.ToggleZoom();
    EXPECT_EQ(m.FirstHour(), 0);
    m.ResetZoom();
    EXPECT_EQ(m.HoursShown(), 24);
}

TEST(PlaybackBar, SpeedEntriesAndRates) {
    const int rates[] = {-7, -3, -1, 0, 1, 3, 7};
    for (int e = 0; e < kSpeedEntries; ++e) {
        EXPECT_EQ(RateFromSpeedEntry(e), rates[e]);
        EXPECT_EQ(SpeedEntryFromRate(rates[e]), e);
    }
    // Rates outside the table are expected to land on entry 2, which also stands for -1.
    for (int rate : {2, 4, -2, -4, 100}) EXPECT_EQ(SpeedEntryFromRate(rate), 2) << rate;
    EXPECT_STREQ(SpeedEntryText(0), "X1/8");
    EXPECT_STREQ(SpeedEntryText(6), "X8");
}

TEST(PlaybackBar, TimeTextAndSliders) {
    EXPECT_EQ(FormatPlayTime(0, 0), "0:00:00/0:00:00");
    EXPECT_EQ(PositionPercent(0, 0), 0);
    EXPECT_EQ(FormatPlayTime(3725, 36000), "1:02:05/10:00:00");
    EXPECT_EQ(PositionPercent(30, 120), 25);
    EXPECT_EQ(PositionPercent(120, 120), 100);
    EXPECT_EQ(VolumeSliderValue(97), 97);
    EXPECT_EQ(VolumeSliderValue(98), 100);
    EXPECT_EQ(VolumeSliderValue(99), 100);
}

TEST(PlaybackBar, VolumeReadsBackAsSet) {
    // Truncating in both directions would fail here: 1 percent becomes 655, and 655 * 100 / 65535
    // is 0.
    for (int p = 0; p <= 100; ++p) EXPECT_EQ(PercentFromVolumeWord(VolumeWordFromPercent(p)), p) << p;
    EXPECT_EQ(VolumeWordFromPercent(100), 65535);
    EXPECT_EQ(VolumeWordFromPercent(150), 65535);
    EXPECT_EQ(VolumeWordFromPercent(-5), 0);
}

}  // namespace
