/*
 * Drives the store's groups, pane layout, main-frame layout and maps through m_store, then
 * compares the in-memory globals with the database rows, since the two must agree after each
 * change. Devices are added first because group members and map icons refer to their channels.
 * Where persistence matters, Restart() comes before the checks, so they see what was reloaded
 * instead of what the calls left in memory.
 */
#include "client/store/tests/store_fixture.h"

namespace {

class GroupStoreTest : public StoreTest {
  protected:
    // Finds the new group's ID by walking to the tail of g_GroupList, which relies on AddGroup
    // appending there and on the list having a head node.
    int AddGroup(int split) {
        GROUP_INFO g;
        CopyWide(g.NAME, L"grp");
        g.SPLIT = split;
        EXPECT_EQ(m_store->AddGroup(0, &g), 0);
        GROUP_INFO* last = g_GroupList;
        while (last->next) last = last->next;
        return last->ID;
    }
    // Names no place, as the store picks one, and returns the result unchecked so that tests can
    // expect a refusal.
    int AddMember(int gid, int device, int channel) {
        GROUP_MEMBER m;
        m.device = device;
        m.channel = channel;
        return m_store->AddGroupMember(gid, &m);
    }
    // The list's head is not a group made here, so the first added one is its successor, or null
    // when none is left.
    GROUP_INFO* Group() { return g_GroupList->next; }
};

TEST_F(GroupStoreTest, MembersFillFreePlacesAndReload) {
    AddDevice(L"h", 80, 4);
    int gid = AddGroup(4);
    ASSERT_EQ(AddMember(gid, 0, 0), 0);
    ASSERT_EQ(AddMember(gid, 0, 1), 0);
    ASSERT_EQ(AddMember(gid, 0, 2), 0);
    ASSERT_EQ(m_store->RemoveGroupMember(gid, 1), 0);
    ASSERT_EQ(AddMember(gid, 0, 3), 0);  // the freed place 1
    EXPECT_EQ(Group()->members[1].channel, 3);
    // Places 0, 1 and 2 are taken again, so this member lands in place 3 and fills the split of 4.
    ASSERT_EQ(AddMember(gid, 0, 1), 0);
    EXPECT_EQ(AddMember(gid, 0, 0), -1);  // full
    EXPECT_EQ(AddMember(gid + 100, 0, 0), -1);
    Restart();
    EXPECT_EQ(Group()->members[1].channel, 3);
    EXPECT_EQ(Group()->members[3].channel, 1);
    EXPECT_EQ(g_DeviceTable[0].channels[3].grouped, 1);
}

TEST_F(GroupStoreTest, SwapRemoveAndSplitChange) {
    AddDevice(L"h", 80, 4);
    int gid = AddGroup(4);
    AddMember(gid, 0, 0);
    AddMember(gid, 0, 1);
    AddMember(gid, 0, 2);
    AddMember(gid, 0, 3);
    ASSERT_EQ(m_store->SwapGroupMembers(gid, 0, 3), 0);
    EXPECT_EQ(Group()->members[0].channel, 3);
    // The row ID is taken from the place in memory, so this proves that SCREEN in the database
    // followed the swap.
    EXPECT_EQ(Scalar("select [SCREEN] from SUBGROUP where [ID] = ?", {Group()->members[0].ID}), 0);
    EXPECT_EQ(Scalar("select [SCREEN] from SUBGROUP where [ID] = ?", {Group()->members[3].ID}), 3);
    EXPECT_NE(Text("select [ABOUT] from LOGS where [CONTENT] = 'Mobile the child group'").find("Move Down"),
              std::string::npos);
    // Swapping a place with itself succeeds but logs nothing, so the count stays at 1.
    ASSERT_EQ(m_store->SwapGroupMembers(gid, 2, 2), 0);
    EXPECT_EQ(Scalar("select count(*) from LOGS where [CONTENT] = 'Mobile the child group'"), 1);
    EXPECT_EQ(m_store->SwapGroupMembers(gid + 100, 0, 1), -1);
    // A place that shows no channel: nothing is deleted, the log names no device.
    ASSERT_EQ(m_store->RemoveGroupMember(gid, 2), 0);
    ASSERT_EQ(m_store->RemoveGroupMember(gid, 2), 0);
    EXPECT_EQ(Text("select [SOURCE] from LOGS where [CONTENT] = 'Remove the child group' order by [ID] desc"),
              "");
    EXPECT_EQ(Scalar("select count(*) from SUBGROUP"), 3);
    // Keeping SPLIT keeps the members; changing it empties the group.
    GROUP_INFO change = *Group();
    // Editing a copy leaves the listed group's old NAME and SPLIT in place until ModifyGroup runs.
    CopyWide(change.NAME, L"renamed");
    ASSERT_EQ(m_store->ModifyGroup(gid, &change), 0);
    EXPECT_EQ(Scalar("select count(*) from SUBGROUP"), 3);
    change.SPLIT = 9;
    ASSERT_EQ(m_store->ModifyGroup(gid, &change), 0);
    EXPECT_EQ(Scalar("select count(*) from SUBGROUP"), 0);
    EXPECT_EQ(Group()->members[0].device, -1);
    EXPECT_EQ(g_DeviceTable[0].channels[3].grouped, 0);
    // The split change emptied SUBGROUP, so a member is needed again for the deletion to have a
    // row to take.
    AddMember(gid, 0, 0);
    ASSERT_EQ(m_store->DeleteGroup(gid), 0);
    EXPECT_EQ(Scalar("select count(*) from SUBGROUP"), 0);  // the group's rows went with it
    EXPECT_EQ(Group(), nullptr);
}

// The grouped flag stays while any group still holds the channel.
TEST_F(GroupStoreTest, ChannelInTwoGroupsStaysGroupedUntilTheLastLetsGo) {
    AddDevice(L"h", 80, 2);
    int first = AddGroup(4), second = AddGroup(4), third = AddGroup(4);
    for (int gid : {first, second, third}) ASSERT_EQ(AddMember(gid, 0, 0), 0);
    // A reference, so each check below reads the flag as the last call left it. Holders go from
    // three to two to one to none.
    const int& grouped = g_DeviceTable[0].channels[0].grouped;
    ASSERT_EQ(m_store->RemoveGroupMember(first, 0), 0);
    EXPECT_EQ(grouped, 1);
    GROUP_INFO change = *g_GroupList->next->next;  // the second group, split changed
    change.SPLIT = 9;
    ASSERT_EQ(m_store->ModifyGroup(second, &change), 0);
    EXPECT_EQ(grouped, 1);
    ASSERT_EQ(m_store->DeleteGroup(third), 0);
    EXPECT_EQ(grouped, 0);
    ASSERT_EQ(AddMember(first, 0, 0), 0);
    Restart();
    EXPECT_EQ(g_DeviceTable[0].channels[0].grouped, 1);
    EXPECT_EQ(g_DeviceTable[0].channels[1].grouped, 0);
}

TEST_F(GroupStoreTest, ScreenLayoutAndMainFrame) {
    int panes[16], split = 0;
    ASSERT_EQ(m_store->LoadCurrentScreen(panes, &split), 0);
    EXPECT_EQ(panes[0], -1);
    EXPECT_EQ(split, 4);
    ASSERT_EQ(m_store->SaveCurrentScreen(-1, 16), 0);
    // 15 is the last of the 16 panes, and 40000 would not fit a signed 16-bit value.
    ASSERT_EQ(m_store->SaveCurrentScreen(15, 40000), 0);
    EXPECT_EQ(m_store->SaveCurrentScreen(16, 1), -1);
    ASSERT_EQ(m_store->LoadCurrentScreen(panes, &split), 0);
    EXPECT_EQ(split, 16);
    EXPECT_EQ(panes[15], 40000);
    MAIN_FRAME_LAYOUT layout;
    ASSERT_EQ(m_store->LoadMainFrameLayout(&layout), 0);
    // Checks three fields in one sum: 1, 1 and -1 give 100 + 10 - 1 = 109.
    EXPECT_EQ(layout.LEFT_BAR * 100 + layout.BOTTOM_BAR * 10 + layout.CTRL_SHOW, 110 - 1);
    EXPECT_EQ(Scalar("select count(*) from MAIN_FRAME"), 1);
    layout.CTRL_SHOW = 0;
    ASSERT_EQ(m_store->SaveMainFrameLayout(&layout), 0);
    ASSERT_EQ(m_store->LoadMainFrameLayout(&layout), 0);
    EXPECT_EQ(layout.CTRL_SHOW, 0);
}

TEST_F(GroupStoreTest, MapIconsOfDeletedChannelsResolveToNothing) {
    AddDevice(L"h", 80, 2);
    MAP_INFO map;
    map.ID = -1;
    CopyWide(map.NAME, L"floor");
    ASSERT_EQ(m_store->AddMap(&map), 0);
    ASSERT_GT(map.ID, 0);
    MAP_INFO same = map;
    CopyWide(same.NAME, L"changed");
    ASSERT_EQ(m_store->AddMap(&same), 0);  // an existing ID adds and changes nothing
    EXPECT_EQ(Text("select [NAME] from MAINMAP"), "floor");
    MAP_CHANNEL icon;
    icon.MAPID = map.ID;
    // Icons store database IDs; loading turns them into table indexes, here device 0 and channel
    // 1.
    icon.DEVID = g_DeviceTable[0].ID;
    icon.CHNID = g_DeviceTable[0].channels[1].ID;
    icon.LEFT = 10;
    ASSERT_EQ(m_store->AddMapChannel(&icon), 0);
    icon.LEFT = 20;
    ASSERT_EQ(m_store->MoveMapChannel(&icon), 0);
    ASSERT_EQ(m_store->LoadMapChannels(map.ID), 0);
    ASSERT_EQ(g_MapChannelList.size(), 1u);
    EXPECT_EQ(g_MapChannelList[0].device, 0);
    EXPECT_EQ(g_MapChannelList[0].channel, 1);
    EXPECT_EQ(g_MapChannelList[0].LEFT, 20);
    ASSERT_EQ(m_store->DeleteDevice(0), 0);
    // Emptied first, so the entry found below comes from the second load.
    g_MapChannelList.clear();
    ASSERT_EQ(m_store->LoadMapChannels(map.ID), 0);
    ASSERT_EQ(g_MapChannelList.size(), 1u);  // the icon stays in SUBMAP
    EXPECT_EQ(g_MapChannelList[0].device, -1);
    EXPECT_EQ(g_MapChannelList[0].channel, -1);
    ASSERT_EQ(m_store->DeleteMapChannel(&icon), 0);
    ASSERT_EQ(m_store->DeleteMap(map.ID), 0);
    // Counts cannot be negative, so a sum of 0 means both tables are empty.
    EXPECT_EQ(Scalar("select count(*) from SUBMAP") + Scalar("select count(*) from MAINMAP"), 0);
}

}  // namespace
