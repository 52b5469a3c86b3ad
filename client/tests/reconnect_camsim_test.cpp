// Channels the client opened by itself, against camsim cameras that answer late: in each case the camera
// is silent past every try of the connect that opens its channel, and once it answers, its channel is up
// again within seconds, shown in its one pane and recording by plan into the folder of its address.
#include <unistd.h>

#include "client/settings/live_channels.h"
#include "client/tests/client_pages_fixture.h"
#include "platform/tests/free_port.h"

namespace {

// A port where something accepts connections and never says a word: a login there waits for its time-out.
class MuteListener {
  public:
    MuteListener() { m_fd = ListenOnLoopback(16, &m_port); }
    ~MuteListener() {
        if (m_fd >= 0) close(m_fd);
    }
    int port() const { return m_port; }

  private:
    uint16_t m_port = 0;
    int m_fd = -1;
};

// The tries of a connect that finds nothing listening fail at once; these waits outlast all of them.
constexpr int kTriesOver = 2500;

class ReconnectTest : public ClientPagesTest {
  public:
    // Each case runs up to the camera's silence past every try of the connect that opens its channel,
    // shown in pane 2; the camera answers afterwards.

    // The network page closes the channels, its write is refused, and it opens them again while the camera
    // is still unreachable.
    void AWriteNeverSent() {
        Start({.savedPane = 2});
        ASSERT_TRUE(WaitUntil([&] { return RecordsAt(Port(0)); }));
        Silence();
        const ClosedChannels closed = CloseLiveChannels(Ctx().liveView, m_slot);
        ASSERT_EQ(closed.channels.size(), 1u);
        ReopenLiveChannels(Ctx().liveView, closed);
        Pump(kTriesOver);
    }
    // The network page closes the channels while the channel, its camera silent since the start, is being
    // tried again (logging in or waiting for its next try): closed and no longer tried, in its pane again
    // and wanted once the page opens them again.
    void AWriteWhileTheChannelIsTriedAgain() {
        Start({.savedPane = 2, .silent = true});
        ASSERT_TRUE(WaitUntil([&] { return m_live->WantedChannels(m_slot) == std::vector<int>{0}; }));
        const ClosedChannels closed = CloseLiveChannels(Ctx().liveView, m_slot);
        ASSERT_EQ(closed.channels.size(), 1u) << "a channel being tried again was left to reach the old place";
        EXPECT_EQ(closed.channels[0].pane, 2);
        EXPECT_TRUE(Panes().empty());
        ASSERT_TRUE(WaitUntil([&] { return m_live->connectsInFlight() == 0; })) << "its tries went on";
        ReopenLiveChannels(Ctx().liveView, closed);
        EXPECT_EQ(m_live->WantedChannels(m_slot), std::vector<int>{0});
        Pump(kTriesOver);
    }
    // The start's connects fail at the old port (nothing listens there); the start-up follow moves the row
    // to camera 1's port, where the camera, just found, does not take a connection yet.
    void TheStartUpFollowAfterFailedConnects() {
        Start({.connectAll = true, .savedPane = 2, .port = FreeLoopbackPort(), .silent = true});
        Pump(kTriesOver + 1000);  // the start connects a second after the page is up
        ASSERT_EQ(m_engine->UpdateDeviceAddress(m_slot, L"127.0.0.1", Port(1)), 0);
        Ctx().liveView->OpenStartupChannels(m_slot);
        Pump(kTriesOver);
    }
    // The network page's write of camera 1's port is answered yes, and the camera restarts for longer than
    // the page's look-up: the row follows it all the same, and the channels closed for the write are
    // opened again there while nothing answers yet.
    void AYesWhoseCameraRestartsPastTheLookUp() {
        Start({.savedPane = 2});
        ASSERT_TRUE(WaitUntil([&] { return RecordsAt(Port(0)); }));
        Silence();
        const ClosedChannels closed = CloseLiveChannels(Ctx().liveView, m_slot);
        ASSERT_EQ(closed.channels.size(), 1u);
        ASSERT_EQ(m_engine->UpdateDeviceAddress(m_slot, L"127.0.0.1", Port(1)), 0);
        ReopenLiveChannels(Ctx().liveView, closed);
        Pump(kTriesOver);
    }
    // "Modify Device" gives the device camera 0's port while the start's connect waits at a port that never
    // answers; camera 0 is still silent when that connect's tries end.
    void ModifyDeviceWhileAConnectToTheOldPortRuns() {
        Start({.savedPane = 2, .port = m_mute.port(), .silent = true});
        ASSERT_TRUE(WaitUntil([&] { return Connecting(); }));
        ModifyPort(Port(0));
        ASSERT_EQ(g_DeviceTable[m_slot].PORT, Port(0));
        ASSERT_TRUE(WaitUntil([&] { return !Connecting(); }));
        Pump(kTriesOver);
    }
    // The client starts after a power cut, before its cameras have booted.
    void TheClientStartedWhileTheCamerasAreSilent() {
        Start({.connectAll = true, .savedPane = 2, .silent = true});
        Pump(kTriesOver + 1000);
    }

  protected:
    void Silence() { device->Stop(); }
    void Answer() { ASSERT_TRUE(device->Start(&world)); }
    static void Pump(int ms) { WaitEvents([] { return false; }, ms); }
    std::vector<int> Panes() {
        std::vector<int> panes;
        for (int p = 0; p < liveview::kPaneCount; ++p)
            if (m_engine->GetSlotChannel(p) == MakeChannelKey(m_slot, 0)) panes.push_back(p);
        return panes;
    }
    bool Connecting() { return g_DeviceTable[m_slot].channels[0].state.Load() == kChannelConnecting; }

    MuteListener m_mute;
};

struct Row {
    const char* name;
    void (ReconnectTest::*run)();
    int camera;  // the camera whose port the device has when it answers
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class ReconnectRows : public ReconnectTest, public ::testing::WithParamInterface<Row> {};

const Row kRows[] = {
    {"AWriteNeverSentWhileTheCameraIsSilent", &ReconnectTest::AWriteNeverSent, 0},
    {"AWriteWhileTheChannelIsTriedAgain", &ReconnectTest::AWriteWhileTheChannelIsTriedAgain, 0},
    {"TheStartUpFollowAfterTheStartsConnectsFailed", &ReconnectTest::TheStartUpFollowAfterFailedConnects, 1},
    {"AYesWhoseCameraRestartsPastTheLookUp", &ReconnectTest::AYesWhoseCameraRestartsPastTheLookUp, 1},
    {"ModifyDeviceWhileAConnectToTheOldPortRuns", &ReconnectTest::ModifyDeviceWhileAConnectToTheOldPortRuns, 0},
    {"TheClientStartedWhileTheCamerasAreSilent", &ReconnectTest::TheClientStartedWhileTheCamerasAreSilent, 0},
};

TEST_P(ReconnectRows, TheCameraRecordsAgainOnceItAnswers) {
    const Row& row = GetParam();
    (this->*row.run)();
    if (HasFatalFailure()) return;
    EXPECT_FALSE(Connected());
    Answer();
    EXPECT_TRUE(WaitUntil([&] { return RecordsAt(Port(row.camera)); }))
        << "no recording in the folder of camera " << row.camera << "'s port";
    EXPECT_EQ(Panes(), std::vector<int>{2});
    EXPECT_TRUE(WaitUntil([&] { return device->Connections(row.camera) == 1; }))
        << "connections: " << device->Connections(row.camera);
}

INSTANTIATE_TEST_SUITE_P(Reconnect, ReconnectRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
