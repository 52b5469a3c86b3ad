// The live-view tree: structure, images, labels, menus and area fan-out.
#include <gtest/gtest.h>

#include "client/liveview/live_tree.h"

using namespace liveview;

namespace {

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
    ChannelLabelInput in{{L"10.0.0.5", 8000, L"Gate"}, L"", 1, true, true};
    EXPECT_EQ(TreeChannelLabel(in, false), L"Channel 02[T][S]");
    EXPECT_EQ(TreeChannelLabel(in, true), L"Gate-C02[T][S]");
    in.talkOn = false;
    in.channelName = L"Door";
    EXPECT_EQ(TreeChannelLabel(in, false), L"Door[S]");
    in.device.name = L"";
    in.soundOn = false;
    EXPECT_EQ(TreeChannelLabel(in, true), L"10.0.0.5:8000-C02");
}

TEST(LiveTree, BuildsAreasDevicesAndChannels) {
    // Area 3 is listed before its parent 2: it goes to the root and its parent is reset.
    const std::vector<TreeArea> areas = {{0, 0, L"root"}, {1, 0, L"North"}, {3, 2, L"Hall"}, {2, 1, L"Lobby"}};
    const std::vector<TreeDevice> devices = {
        {0, 2, 1, 0, L"10.0.0.5", L"", 8000, {L"", L"Door"}},
        {1, 9, 0, 0, L"10.0.0.6", L"Lost", 8000, {L""}},  // area not in the tree
        {2, 1, 0, 1, L"", L"Free", 80, {}},               // free slot
    };
    const TreeBuild tree = BuildListTree(areas, devices);
    EXPECT_EQ(tree.resetParents, std::vector<int>{3});
    ASSERT_EQ(tree.nodes.size(), 6u);
    EXPECT_EQ(tree.nodes[0].itemData, 1);
    EXPECT_EQ(tree.nodes[1].parentIndex, -1);  // Hall at the root
    EXPECT_EQ(tree.nodes[2].parentIndex, 0);   // Lobby under North
    EXPECT_EQ(tree.nodes[3].itemData, 1000);
    EXPECT_EQ(tree.nodes[3].label, L"10.0.0.5:8000");
    EXPECT_EQ(tree.nodes[3].image, 2);
    EXPECT_EQ(tree.nodes[3].parentIndex, 2);
    EXPECT_EQ(tree.nodes[4].label, L"Channel 01");
    EXPECT_EQ(tree.nodes[5].label, L"Door");
    EXPECT_EQ(tree.nodes[5].itemData, 2001);
    EXPECT_EQ(tree.nodes[5].parentIndex, 3);
}

TEST(LiveTree, AreaCommandsReachSubAreas) {
    const std::vector<TreeArea> areas = {{1, 0, L"A"}, {4, 2, L"D"}, {2, 1, L"B"}, {3, 0, L"C"}};
    const std::vector<TreeDevice> devices = {
        {0, 1, 0, 0, L"h0", L"", 1, {}}, {1, 2, 0, 0, L"h1", L"", 1, {}}, {2, 3, 0, 0, L"h2", L"", 1, {}},
        {3, 4, 0, 0, L"h3", L"", 1, {}}, {4, 1, 0, 0, L"", L"", 1, {}},
    };
    EXPECT_EQ(targetsFor(1, areas, devices), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(targetsFor(2, areas, devices), (std::vector<int>{1, 3}));
    EXPECT_EQ(targetsFor(3, areas, devices), (std::vector<int>{2}));
    EXPECT_TRUE(targetsFor(7, areas, devices).empty());
}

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
    ctx.singleStream = false;
    ctx.setAlarm = 0;
    EXPECT_EQ(Ids(menuFor(TreeKind::Device, ctx)),
              (std::vector<int>{8054, 8055, 0, 8052, 0, 8061, 8062, 0, 8058, 8059, 8060}));
    EXPECT_EQ(Ids(menuFor(TreeKind::Channel, ctx)), (std::vector<int>{8054, 0, 8061, 0, 8058, 8060}));
    ctx = {};
    ctx.channelOpen = ctx.manualRecord = ctx.autoAdjust = true;
    ctx.mainStream = false;
    const auto channel = menuFor(TreeKind::Channel, ctx);
    EXPECT_EQ(Ids(channel), (std::vector<int>{8055, 0, 8062, 0, 8050, 8051, 0, 8059, 8060}));
    EXPECT_FALSE(channel[4].checked);
    EXPECT_TRUE(channel[5].checked);  // sub stream ticked
    EXPECT_EQ(Ids(menuFor(TreeKind::Member, ctx)), (std::vector<int>{8062}));
    EXPECT_TRUE(menuFor(TreeKind::Group, ctx).empty());
    EXPECT_TRUE(menuFor(TreeKind::Screen, ctx).empty());
    EXPECT_EQ(CommandValue(8052), 1);
    EXPECT_EQ(CommandValue(8061), 0);
}

}  // namespace
