// The pages as the program makes them: what the settings pages do to the live view through the hooks it
// installs.
#include "client/liveview/live_tree_widget.h"
#include "client/tests/client_pages_fixture.h"

namespace {

// "Modify Device" moves the device to camera 1's port. Its channel, open in pane 2 (or closed there for a
// network write whose camera was not found, the case the parameter says), is shown in pane 2 from
// camera 1 and records there by plan into the folder of the new port; camera 0 keeps no connection of it.
class PortChangeTest : public ClientPagesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PortChangeTest, MovesTheChannelAndItsRecording) {
    Start();
    ASSERT_TRUE(WaitUntil([&] { return g_RecordDrive.load() == 1; }));
    m_live->Controller().OpenChannelInPane(m_slot, 0, 2, 1, true);  // the user's double click
    ASSERT_TRUE(WaitUntil([&] { return RecordsAt(Port(0)) && m_live->connectsInFlight() == 0; }));
    if (GetParam()) {
        ASSERT_EQ(Ctx().liveView->CloseChannel(m_slot, 0), 2);
        ASSERT_TRUE(WaitUntil([&] { return device->Connections(0) == 0; }));
    }
    ModifyPort(Port(1));
    EXPECT_EQ(g_DeviceTable[m_slot].PORT, Port(1));
    std::vector<int> panes;
    for (int p = 0; p < liveview::kPaneCount; ++p)
        if (m_engine->GetSlotChannel(p) == MakeChannelKey(m_slot, 0)) panes.push_back(p);
    EXPECT_EQ(panes, std::vector<int>{2});
    EXPECT_TRUE(WaitUntil([&] { return RecordsAt(Port(1)); })) << "no recording at the new port";
    EXPECT_TRUE(WaitUntil([&] { return device->Connections(1) == 1 && device->Connections(0) == 0; }))
        << "camera 0: " << device->Connections(0) << ", camera 1: " << device->Connections(1);
}

INSTANTIATE_TEST_SUITE_P(ClientPages, PortChangeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ChannelLeftClosed" : "ChannelOpen";
                         });

// A port left as it was moves nothing: the channel keeps its connection.
TEST_F(ClientPagesTest, AnEditThatKeepsTheAddressLeavesTheChannelOpen) {
    Start();
    m_live->Controller().OpenChannelInPane(m_slot, 0, 2, 1, true);
    ASSERT_TRUE(WaitUntil([&] { return Connected() && m_live->connectsInFlight() == 0; }));
    const NetHandle before = g_DeviceTable[m_slot].channels[0].mainConnection.Load();
    ModifyPort(Port(0));
    EXPECT_EQ(g_DeviceTable[m_slot].channels[0].mainConnection.Load(), before);
    EXPECT_EQ(m_live->connectsInFlight(), 0u);
}

// The camera now has four channels; the user closes the device (the tree's "Disconnect Device", as the
// dialog refuses a new channel count while a channel is open) and gives it four channels in "Modify
// Device". With "connect all devices" every channel then opens, as at a start, with nobody clicking
// "Connected Device", and the first records by its plan again; without it nothing opens.
class ChannelCountTest : public ClientPagesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChannelCountTest, AnEditedChannelCountOpensAsTheStartWould) {
    const bool connectAll = GetParam();
    Start({.connectAll = connectAll, .savedPane = 2});
    ASSERT_TRUE(WaitUntil([&] { return RecordsAt(Port(0)) && m_live->connectsInFlight() == 0; }));
    std::string reply;
    ASSERT_TRUE(device->Command({"set", "0", "channels", "4"}, &reply));
    ASSERT_EQ(reply, "ok");
    m_live->Tree()->setCurrentItem(m_live->Tree()->FindDeviceItem(m_slot));
    m_live->RunTreeCommand(8055);
    ASSERT_TRUE(WaitUntil([&] { return !Connected() && m_live->connectsInFlight() == 0; }));
    ModifyField(1053, "4");
    ASSERT_EQ(g_DeviceTable[m_slot].CHNM, 4) << m_messages.Last();
    const auto open = [&] {
        int n = 0;
        for (int c = 0; c < 4; ++c) n += g_DeviceTable[m_slot].channels[c].mainConnection.Load() != 0;
        return n;
    };
    if (connectAll) {
        EXPECT_TRUE(WaitUntil([&] { return open() == 4; })) << open() << " of 4 channels open";
        EXPECT_TRUE(WaitUntil([&] { return RecordsAt(Port(0)); })) << "the plan records nothing";
    } else {
        WaitEvents([] { return false; }, 2000);
        EXPECT_EQ(open(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ClientPages, ChannelCountTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ConnectAll" : "SavedPanesOnly";
                         });

}  // namespace
