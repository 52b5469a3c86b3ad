// Which channel a cruise set tree click selects, and which channels a copy writes.
#include "client/liveview/cruise_plan.h"

#include <gtest/gtest.h>

using namespace liveview;

TEST(CruisePlan, TreeClickSelectsOnlyChannels) {
    EXPECT_EQ(CruiseSelection(2001, 1003), EncodeChannelKey(3, 1));
    EXPECT_EQ(CruiseSelection(1003, 5), -1);     // a device item
    EXPECT_EQ(CruiseSelection(7, -1), -1);       // an area item
    EXPECT_EQ(CruiseSelection(2000, 7), -1);     // a channel under no device
    EXPECT_EQ(CruiseSelection(2128, 1003), -1);  // channel out of range
}

TEST(CruisePlan, CopyGoesToOneOtherChannelOrEveryLoadedOne) {
    const int source = EncodeChannelKey(2, 0);
    const auto loaded = [](int d, int c) { return (d == 2 && c < 3) || (d == 5 && c == 0); };
    EXPECT_EQ(CruiseCopyTargets(source, EncodeChannelKey(5, 0), loaded), (std::vector<ChannelRef>{{5, 0}}));
    EXPECT_TRUE(CruiseCopyTargets(source, source, loaded).empty());  // to itself: nothing
    EXPECT_TRUE(CruiseCopyTargets(-1, -1, loaded).empty());          // no channel selected
    EXPECT_EQ(CruiseCopyTargets(source, -1, loaded), (std::vector<ChannelRef>{{2, 1}, {2, 2}, {5, 0}}));
}
