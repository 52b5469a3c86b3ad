#include <gtest/gtest.h>

#include "client/playback/page_layout.h"

namespace {

TEST(PlaybackPageLayout, PanelAndTimeBarFlagsGiveTheirSpaceToTheVideo) {
    const int cx = 1000, cy = 700;
    const auto full = playbackPageLayout(cx, cy, true, true, false);
    EXPECT_EQ(full[kPbSplit], (PagePlace{236, 0, 763, 564, true}));
    EXPECT_EQ(full[kPbBar], (PagePlace{236, 564, 763, 30, true}));
    EXPECT_EQ(full[kPbTimeBar], (PagePlace{236, 594, 763, 105, true}));
    EXPECT_EQ(full[kPbTree], (PagePlace{1, 25, 228, 462, true}));
    EXPECT_EQ(full[kPbPanelButton], (PagePlace{230, 350, 5, 51, true}));
    EXPECT_FALSE(full[kPbFileList].shown);

    // Left panel hidden: the whole width less 7; the left column's windows are not shown.
    const auto narrow = playbackPageLayout(cx, cy, false, true, false);
    EXPECT_EQ(narrow[kPbSplit], (PagePlace{6, 0, 993, 564, true}));
    EXPECT_EQ(narrow[kPbPanelButton], (PagePlace{0, 350, 5, 51, true}));
    for (int w : {kPbTree, kPbTimeButton, kPbFileButton, kPbKindBox, kPbCalendar})
        EXPECT_FALSE(narrow[w].shown) << w;

    // Time bar hidden: its 106 pixels go to the split window.
    const auto noBar = playbackPageLayout(cx, cy, true, false, false);
    EXPECT_EQ(noBar[kPbSplit].h, 670);
    EXPECT_FALSE(noBar[kPbTimeBar].shown);

    // File mode: list, picker and "Search" instead of tree, calendar and time bar.
    const auto file = playbackPageLayout(cx, cy, true, true, true);
    EXPECT_EQ(file[kPbFileList], (PagePlace{1, 25, 228, 462, true}));
    EXPECT_EQ(file[kPbPicker], (PagePlace{1, 515, 228, 160, true}));
    EXPECT_EQ(file[kPbSearchButton], (PagePlace{0, 675, 230, 25, true}));
    EXPECT_EQ(file[kPbSplit].h, 670);
    for (int w : {kPbTree, kPbCalendar, kPbTimeBar}) EXPECT_FALSE(file[w].shown) << w;
}

}  // namespace
