// The live-view tree: item kinds, images, labels and menus.
#include <gtest/gtest.h>

#include "client/liveview/live_tree.h"

using namespace liveview;

namespace {

// The rows sit on the edges of the number ranges: 1127 is still a Device and 1128 is Other, 2000
// is a Channel and 2128 is Other. The group flag selects a separate set of ranges, where 19 is a
// Group, 20 is Other and 115 is a Member.
TEST(LiveTree, ItemKinds) {
    const struct {
        int data;
        bool group;
        TreeKind kind;
    } cases[] = {
        {5, false, TreeKind::Area},      {1000, false, TreeKind::Device}, {1127, false, TreeKind::Device},
        {1128, false, TreeKind::Other},  {-1, false, TreeKind::Other},    {2000, false, TreeKind::Channel}, {2128, false, TreeKind::Other},
        {30000, false, TreeKind::Screen}, {19, true, TreeKind::Group},    {20, true, TreeKind::Other},
        {115, true, TreeKind::Member},   {116, true, TreeKind::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(KindOfItemData(c.data, c.group), c.kind) << c.data;
}

// A closed channel ignores recording and alarm. The rows fit 3 + 5 * type, plus, when open, 1 + 1
// for recording + 2 for alarm: type 1 with everything on gives 3 + 5 + 1 + 1 + 2 = 12.
TEST(LiveTree, ImagesByState) {
    const struct {
        int type;
        bool open, recording, alarm;
        int image;
    } cases[] = {
        {0, false, true, true, 3}, {0, true, false, false, 4}, {0, true, true, false, 5},
        {0, true, false, true, 6}, {0, true, true, true, 7},   {1, false, false, false, 8},
        {1, true, true, true, 12},
    };
    for (const auto& c : cases) EXPECT_EQ(ChannelImage(c.type, c.open, c.recording, c.alarm), c.image);
    EXPECT_EQ(DeviceImage(0), 1);
    EXPECT_EQ(DeviceImage(1), 2);
}

TEST(LiveTree, LabelsWithMarks) {
    // The channel index counts from zero, so 1 is printed as 02.
    ChannelLabelInput in{{L"10.0.0.5", 8000, L"Gate"}, L"", 1, true, true};
    EXPECT_EQ(TreeChannelLabel(in, false), L"Channel 02[T][S]");
    EXPECT_EQ(TreeChannelLabel(in, true), L"Gate-C02[T][S]");
    in.talkOn = false;
    in.channelName = L"Door";
    EXPECT_EQ(TreeChannelLabel(in, false), L"Door[S]");
    // With no device name, the long form falls back to address and port.
    in.device.name = L"";
    in.soundOn = false;
    EXPECT_EQ(TreeChannelLabel(in, true), L"10.0.0.5:8000-C02");
}

// Entries with id 0 stay in the list, so a comparison also pins the grouping and order.
std::vector<int> Ids(const std::vector<MenuEntry>& menu) {
    std::vector<int> ids;
    for (const auto& e : menu) ids.push_back(e.id);
    return ids;
}

TEST(LiveTree, MenuTable) {
    MenuContext ctx;
    EXPECT_EQ(Ids(menuFor(TreeKind::Area, ctx)),
              (std::vector<int>{8054, 8055, 0, 8052, 8053, 0, 8061, 8062, 0, 8050, 8051, 0, 8058, 8059, 8060}));
    ctx.setAlarm = 1;
    EXPECT_EQ(Ids(menuFor(TreeKind::Device, ctx)),
              (std::vector<int>{8054, 8055, 0, 8053, 0, 8061, 8062, 0, 8050, 8051, 0, 8058, 8059, 8060}));
    // Two fields change at once: 8050 and 8051 drop out, and 8052 takes the place of 8053.
    ctx.singleStream = false;
    ctx.setAlarm = 0;
    EXPECT_EQ(Ids(menuFor(TreeKind::Device, ctx)),
              (std::vector<int>{8054, 8055, 0, 8052, 0, 8061, 8062, 0, 8058, 8059, 8060}));
    EXPECT_EQ(Ids(menuFor(TreeKind::Channel, ctx)), (std::vector<int>{8054, 0, 8061, 0, 8058, 8060}));
    // Being tried again: it can be connected now, or let go of.
    ctx.channelWanted = true;
    EXPECT_EQ(Ids(menuFor(TreeKind::Channel, ctx)), (std::vector<int>{8054, 8055, 0, 8061, 0, 8058, 8060}));
    // The reset matters: channelWanted and singleStream would otherwise carry over from the cases
    // above.
    ctx = {};
    ctx.channelOpen = ctx.manualRecord = ctx.autoAdjust = true;
    ctx.mainStream = false;
    const auto channel = menuFor(TreeKind::Channel, ctx);
    EXPECT_EQ(Ids(channel), (std::vector<int>{8055, 0, 8062, 0, 8050, 8051, 0, 8059, 8060}));
    // Indexes count the 0 entries too, so 4 is 8050 and 5 is 8051.
    EXPECT_FALSE(channel[4].checked);
    EXPECT_TRUE(channel[5].checked);  // sub stream ticked
    EXPECT_EQ(Ids(menuFor(TreeKind::Member, ctx)), (std::vector<int>{8062}));
    EXPECT_TRUE(menuFor(TreeKind::Group, ctx).empty());
    EXPECT_TRUE(menuFor(TreeKind::Screen, ctx).empty());
    EXPECT_EQ(CommandValue(8052), 1);
    EXPECT_EQ(CommandValue(8061), 0);
}

}  // namespace
