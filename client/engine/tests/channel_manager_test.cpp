#include "client/engine/channel_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "client/engine/record_settings_guard.h"
#include "engine_fakes.h"
#include "platform/drive_table.h"

namespace {

class ChannelManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_DriveTable.Clear();
        g_DriveTable.Set('D', dir.Path() + "/D");
        std::filesystem::create_directories(dir.Path() + "/D");
        EngineDeps deps;
        deps.net = &net;
        deps.player = &player;
        deps.microphone = &mic;
        deps.databasePath = dir.Path() + "/none.mdb";
        manager = std::make_unique<CChannelManager>(deps);
        AddDevice(0, L"cam7", 2);
        g_SystemSettings.SHOWMODE = 0;
        g_SystemSettings.RECTYPE = 1;
        g_SystemSettings.RECLEN = 5;
        g_SystemSettings.ALARMLEN = 5;
        g_SystemSettings.PREREC = 1;
    }
    void TearDown() override {
        manager.reset();
        g_DriveTable.Clear();
        g_CurrentTime.Set(0);
    }
    static void AddDevice(int slot, const wchar_t* host, int channels) {
        DEVICE_INFO& d = g_DeviceTable[slot];
        CopyWide(d.HOST, host);
        CopyWide(d.USER, L"admin");
        d.PORT = 80;
        d.CHNM = channels;
        for (int c = 0; c < channels; ++c) {
            d.channels[c].loaded = 1;
            d.channels[c].frameRate = 25;
        }
    }
    CHANNEL_INFO& Ch(int d, int c) { return g_DeviceTable[d].channels[c]; }
    void Frame(NetHandle h, bool video, uint32_t ts, bool key, uint64_t seq = 0) {
        auto f = MakeFrame(video, ts, key, seq);
        net.Data(h, 0, f.data(), static_cast<int>(f.size()));
    }

    CTempDir dir;
    FakeNet net;
    FakePlayer player;
    FakeMicrophone mic;
    FakeNotify notify;
    std::unique_ptr<CChannelManager> manager;
};

}  // namespace

TEST_F(ChannelManagerTest, ConnectAndDisconnectFollowTheChannelState) {
    EXPECT_EQ(g_RecordDrive, -1);
    EXPECT_EQ(manager->ConnectChannel(-1, 0), -1);
    EXPECT_EQ(manager->ConnectChannel(0, 128), -1);
    EXPECT_EQ(manager->ConnectChannel(1, 0), -1);  // a free slot
    ASSERT_EQ(manager->ConnectChannel(0, 1), 0);
    EXPECT_EQ(net.lastHost, "cam7");
    const NetHandle h = Ch(0, 1).mainConnection;
    EXPECT_NE(h, 0);
    EXPECT_EQ(Ch(0, 1).state, kChannelConnected);
    EXPECT_EQ(net.Find(h)->request.channel, 2);
    EXPECT_EQ(net.Find(h)->request.mode, 7);
    EXPECT_STREQ(Ch(0, 1).deviceText, "CAM-MODEL-X this text is longer");
    EXPECT_EQ(CChannelManager::OsdName(0, 1), L"Front door");
    CChannelManager::SetOsdName(0, 1, std::wstring(40, L'n'));  // cut to the field
    EXPECT_EQ(CChannelManager::OsdName(0, 1), std::wstring(kTextChars - 1, L'n'));
    CChannelManager::SetOsdName(0, 1, L"Front door");
    EXPECT_EQ(CChannelManager::OsdName(0, kMaxChannels), L"");
    ASSERT_NE(manager->RecordWriter(MakeChannelKey(0, 1)), nullptr);
    // Connecting again changes nothing.
    EXPECT_EQ(manager->ConnectChannel(0, 1), 0);
    EXPECT_EQ(net.logins, 1);
    EXPECT_EQ(manager->DisconnectChannel(0, 1), 0);
    EXPECT_EQ(Ch(0, 1).mainConnection, 0);
    EXPECT_EQ(Ch(0, 1).state, kChannelIdle);
    EXPECT_EQ(manager->RecordWriter(MakeChannelKey(0, 1)), nullptr);
    EXPECT_EQ(manager->DisconnectChannel(0, 1), -1);
    // A refused login returns the library's code.
    net.failLogins = 1;
    EXPECT_EQ(manager->ConnectChannel(0, 0), -2);
}

// The library's events in the order an outage brings them, with closes and connects of the channel and
// the connect jobs' failed rounds between them: an outage is logged once, by whichever sees it first, and
// its end once, at the channel's next connect, however many reconnects or rounds it takes and whichever
// path connects it. A close alone ends nothing. A device put in the slot since ends no outage of the old one.
TEST_F(ChannelManagerTest, AnOutageIsLoggedOnceAndItsEndOnce) {
    manager->SetNotifyWindow(&notify);
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    const int key = MakeChannelKey(0, 0);
    enum { kUp = 1, kReconnecting = 2, kClosedByDevice = 3, kLost = 4 };
    // Not the library's: the channel closed, connected, a connect job's round failed, another device put
    // in the slot.
    enum { kClose = -1, kConnect = -2, kRoundFails = -3, kOtherDevice = -4 };
    struct Step {
        int event;  // a library event type, or one of the above
        std::vector<int> posted;
        int state;
    };
    const Step steps[] = {
        {kLost, {}, kChannelIdle},
        {kReconnecting, {kEventConnectFailure}, kChannelIdle},
        {kReconnecting, {}, kChannelIdle},
        {kReconnecting, {}, kChannelIdle},
        {kReconnecting, {}, kChannelIdle},
        {kReconnecting, {}, kChannelIdle},
        {kReconnecting, {}, kChannelIdle},
        {kReconnecting, {}, kChannelIdle},
        {kUp, {kEventConnectSuccess}, kChannelConnected},
        {kUp, {}, kChannelConnected},  // no outage was logged: nothing ends
        // A second outage, closed by the camera this time.
        {kClosedByDevice, {kEventLostConnect}, kChannelIdle},
        {kReconnecting, {kEventConnectFailure}, kChannelIdle},
        {kReconnecting, {}, kChannelIdle},
        {kUp, {kEventConnectSuccess}, kChannelConnected},
        // The library's outage ended by a close and a connect (a network write, the device edited).
        {kReconnecting, {kEventConnectFailure}, kChannelIdle},
        {kClose, {}, kChannelIdle},
        {kConnect, {kEventConnectSuccess}, kChannelConnected},
        {kConnect, {}, kChannelConnected},  // up already: nothing ends
        // The library's outage goes on in the connect jobs' rounds after a close.
        {kReconnecting, {kEventConnectFailure}, kChannelIdle},
        {kClose, {}, kChannelIdle},
        {kRoundFails, {}, kChannelIdle},
        {kConnect, {kEventConnectSuccess}, kChannelConnected},
        // An outage the jobs saw first, and the library's reconnects during it.
        {kClose, {}, kChannelIdle},
        {kRoundFails, {kEventConnectFailure}, kChannelIdle},
        {kRoundFails, {}, kChannelIdle},
        {kConnect, {kEventConnectSuccess}, kChannelConnected},
        {kReconnecting, {kEventConnectFailure}, kChannelIdle},
        {kUp, {kEventConnectSuccess}, kChannelConnected},
        // Another device in the slot: the old one's outage ends with neither its connect nor its reconnect.
        {kReconnecting, {kEventConnectFailure}, kChannelIdle},
        {kClose, {}, kChannelIdle},
        {kOtherDevice, {}, kChannelIdle},
        {kConnect, {}, kChannelConnected},
        {kUp, {}, kChannelConnected},
        {kReconnecting, {kEventConnectFailure}, kChannelIdle},  // the new device's own
        {kUp, {kEventConnectSuccess}, kChannelConnected},
    };
    int n = 0;
    for (const Step& step : steps) {
        if (step.event == kClose) {
            ASSERT_EQ(manager->DisconnectChannel(0, 0), 0);
        } else if (step.event == kConnect) {
            ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
        } else if (step.event == kRoundFails) {
            manager->ReportOutage(0, 0);
        } else if (step.event == kOtherDevice) {
            std::unique_lock rows(MirrorLock());
            g_DeviceTable[0].ID = 8;
            g_DeviceTable[0].channels[0].ID = 80;
        } else {
            net.Event(Ch(0, 0).mainConnection, step.event);
        }
        std::vector<Post> expected;
        for (int code : step.posted) expected.push_back({WM_DEVICE_EVENT, code, key});
        EXPECT_EQ(notify.Take(), expected) << "step " << n;
        EXPECT_EQ(Ch(0, 0).state, step.state) << "step " << n;
        ++n;
    }
    manager->DisconnectChannel(0, 0);
}

// The camera answers a login or a stream start late; meanwhile the channel is closed, or its device row
// deleted or replaced. The connect fails and leaves no connection open, and the channel opens normally
// afterwards.
TEST_F(ChannelManagerTest, AConnectOvertakenByACloseOrARowChangeLeavesNothingOpen) {
    enum Meanwhile { kClose, kDelete, kReplace };
    struct Case {
        const char* name;
        int showMode;
        bool holdStart;  // the stream start is held, else the login
        int nth;         // 1: the main connection's, 2: the sub stream's
        Meanwhile what;
    };
    const Case cases[] = {
        {"close during the login", 0, false, 1, kClose},
        {"close during the stream start", 0, true, 1, kClose},
        {"close during the main login, dual stream", 1, false, 1, kClose},
        {"close during the sub-stream login", 1, false, 2, kClose},
        {"close during the sub-stream start", 1, true, 2, kClose},
        {"row deleted during the login", 0, false, 1, kDelete},
        {"row replaced during the login", 0, false, 1, kReplace},
        {"row replaced during the stream start", 0, true, 1, kReplace},
        {"row replaced during the sub-stream login", 1, false, 2, kReplace},
        {"row replaced during the sub-stream start", 1, true, 2, kReplace},
    };
    const int key = MakeChannelKey(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddDevice(0, L"cam7", 2);
        g_DeviceTable[0].ID = 5;
        g_SystemSettings.SHOWMODE = c.showMode;
        CallHold hold;
        hold.Arm(c.nth);
        (c.holdStart ? net.startHold : net.loginHold) = &hold;
        std::atomic<int> result{1};
        std::thread connecting([&] { result = manager->ConnectChannel(0, 0); });
        EXPECT_TRUE(hold.WaitHeld());
        if (c.what == kClose) {
            manager->DisconnectChannel(0, 0);
        } else {
            // As the store changes a row: under the mirror lock.
            std::unique_lock rows(MirrorLock());
            if (c.what == kDelete)
                ZeroDevice(&g_DeviceTable[0]);
            else
                g_DeviceTable[0].ID = 6;
        }
        hold.Release();
        connecting.join();
        net.loginHold = net.startHold = nullptr;
        EXPECT_EQ(result, -1);
        EXPECT_EQ(net.Open(), std::vector<NetHandle>{});
        EXPECT_EQ(net.DestroyedTwice(), std::vector<NetHandle>{});
        EXPECT_EQ(Ch(0, 0).mainConnection, 0);
        EXPECT_EQ(Ch(0, 0).secondConnection, 0);
        EXPECT_EQ(Ch(0, 0).displayedConnection, 0);
        EXPECT_NE(Ch(0, 0).state, kChannelConnected);
        EXPECT_EQ(manager->RecordWriter(key), nullptr);

        // The next open of the channel holds the connections one open channel has, and its close none.
        AddDevice(0, L"cam7", 2);
        ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
        EXPECT_EQ(net.Open().size(), c.showMode == 1 ? 2u : 1u);
        EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
        EXPECT_EQ(net.Open(), std::vector<NetHandle>{});
    }
}

TEST_F(ChannelManagerTest, AnAlarmPostsItsStartOnceAndEndsAfterAlarmLen) {
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    const NetHandle h = Ch(0, 0).mainConnection;
    const int key = MakeChannelKey(0, 0);
    g_DeviceTable[0].SETALARM = 1;
    Ch(0, 0).ALARMMD = kAlarmPopup | kAlarmSound;
    CFakeClock clock(1709629200);  // a fixed day, 10:00 local or thereabouts
    g_CurrentTime.Refresh();
    // Without a notify window the mark is set but the alarm table is not stamped.
    net.Alarm(h, 0);
    EXPECT_EQ(Ch(0, 0).alarmMark, 1);
    EXPECT_EQ(manager->AlarmEntry(key, 0), -1);
    manager->SetNotifyWindow(&notify);
    for (int i = 0; i < 3; ++i) {
        net.Alarm(h, 0);
        clock.Advance(3);
        g_CurrentTime.Refresh();
        manager->RecordSchedulerTick();
    }
    EXPECT_EQ(notify.Take(), (std::vector<Post>{{WM_CHANNEL_STATE, 0, 0},
                                                {WM_DEVICE_EVENT, kEventMotionStart, key},
                                                {WM_ALARM_POPUP, key, 0}}));
    EXPECT_EQ(g_PendingSound[kSoundMotion], 1);
    // ALARMLEN (5) seconds after the last report the alarm ends and the mark is cleared.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(1);
        manager->RecordSchedulerTick();
    }
    EXPECT_EQ(notify.Take(),
              (std::vector<Post>{{WM_DEVICE_EVENT, kEventMotionStop, key}, {WM_CHANNEL_STATE, 0, 0}}));
    EXPECT_EQ(Ch(0, 0).alarmMark, 0);
    EXPECT_EQ(manager->OnDeviceAlarm(-1, 0), -1);
    EXPECT_EQ(manager->OnDeviceAlarm(key, 5), 0);
    manager->DisconnectChannel(0, 0);
}

// The camera also reports an alarm's end (last word 0). An end is no report: it neither starts an alarm
// (before one, or after the scheduler ended one) nor moves a running one's entry, and sounds nothing.
TEST_F(ChannelManagerTest, AnAlarmsEndStartsNoAlarmAndDoesNotProlongOne) {
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    const NetHandle h = Ch(0, 0).mainConnection;
    const int key = MakeChannelKey(0, 0);
    g_DeviceTable[0].SETALARM = 1;
    Ch(0, 0).ALARMMD = Ch(0, 0).ALARMINPUT = kAlarmPopup | kAlarmSound | kAlarmRecord;
    CFakeClock clock(1709629200);
    g_CurrentTime.Refresh();
    manager->SetNotifyWindow(&notify);
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "motion" : "input");
        const int sound = kind == 0 ? kSoundMotion : kSoundInput;
        auto endChangesNothing = [&](const char* when, int entry, int mark) {
            g_PendingSound[sound] = 0;
            net.Alarm(h, kind, 0);
            EXPECT_EQ(notify.Take(), std::vector<Post>{}) << when;
            EXPECT_EQ(manager->AlarmEntry(key, kind), entry) << when;
            EXPECT_EQ(Ch(0, 0).alarmMark, mark) << when;
            EXPECT_EQ(g_PendingSound[sound], 0) << when;
        };
        endChangesNothing("before any alarm", -1, 0);

        net.Alarm(h, kind, 1);
        EXPECT_EQ(notify.Take(),
                  (std::vector<Post>{{WM_CHANNEL_STATE, 0, 0},
                                     {WM_DEVICE_EVENT, kind == 0 ? kEventMotionStart : kEventInputStart, key},
                                     {WM_ALARM_POPUP, key, kind}}));
        const int raisedAt = manager->AlarmEntry(key, kind);
        clock.Advance(3);
        g_CurrentTime.Refresh();
        endChangesNothing("while the alarm runs", raisedAt, kind + 1);

        // ALARMLEN (5) seconds after the raise, not after the end, the alarm is over.
        clock.Advance(3);
        manager->RecordSchedulerTick();
        EXPECT_EQ(notify.Take(),
                  (std::vector<Post>{{WM_DEVICE_EVENT, kind == 0 ? kEventMotionStop : kEventInputStop, key},
                                     {WM_CHANNEL_STATE, 0, 0}}));
        endChangesNothing("after the alarm ended", -1, 0);  // no mark: no alarm recording either
    }
    manager->DisconnectChannel(0, 0);
}

TEST_F(ChannelManagerTest, FramesReachOnlyTheFirstVisiblePaneAndBadFramesNothing) {
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    const NetHandle h = Ch(0, 0).mainConnection;
    const int key = MakeChannelKey(0, 0);
    for (int s = 0; s < 3; ++s) ASSERT_EQ(manager->OpenSlot(s, nullptr), 0);
    net.Info(h, 352, 288, 0);
    ASSERT_EQ(manager->StartSlot(1, key, 0), 0);
    ASSERT_EQ(manager->StartSlot(2, key, 0), 0);
    Frame(h, true, 1000, true);
    const PlayerHandle p1 = 502, p2 = 503;
    EXPECT_EQ(player.video[p1], 1);
    EXPECT_EQ(player.video[p2], 0);
    // A header whose length disagrees with the data, or a length below the header, is dropped.
    auto f = MakeFrame(true, 1040, false, 1);
    net.Data(h, 0, f.data(), static_cast<int>(f.size()) - 1);
    net.Data(h, 0, f.data(), 10);
    reinterpret_cast<FRAME_HEADER*>(f.data())->length = 0xFFFFFFF0u;
    net.Data(h, 0, f.data(), static_cast<int>(f.size()));
    EXPECT_EQ(player.video[p1], 1);
    // A pane beyond the visible count is told to hide instead.
    manager->SetSplit(1);
    Frame(h, true, 1080, false);
    EXPECT_EQ(player.video[p1], 1);
    EXPECT_EQ(player.hidden[p1], 1);
    manager->DisconnectChannel(0, 0);
    for (int s = 0; s < 3; ++s) manager->CloseSlot(s);
}

TEST_F(ChannelManagerTest, VolumeReadsBackAsSet) {
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_EQ(manager->OpenSlot(0, nullptr), 0);
    ASSERT_EQ(manager->StartSlot(0, MakeChannelKey(0, 0), 0), 0);
    for (int percent = 0; percent <= 100; ++percent) {
        ASSERT_EQ(manager->SetSlotVolume(0, 0, percent), 0);
        int back = -1;
        ASSERT_EQ(manager->GetSlotVolume(0, 0, &back), 0);
        EXPECT_EQ(back, percent);
    }
    EXPECT_EQ(player.volume, 65535);
    EXPECT_EQ(manager->SetSlotVolume(1, 0, 50), -1);  // no player
    manager->QV_ChnM_Stop(0);
    manager->CloseSlot(0);
    manager->DisconnectChannel(0, 0);
}

// In dual-stream mode with the second stream recorded, the disconnect stops that stream before the
// record writer it feeds is deleted.
TEST_F(ChannelManagerTest, DisconnectStopsTheSecondStreamBeforeDeletingTheWriter) {
    g_SystemSettings.SHOWMODE = 1;
    g_SystemSettings.RECSTREAM = 1;
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    const int key = MakeChannelKey(0, 0);
    const NetHandle second = Ch(0, 0).secondConnection;
    ASSERT_NE(second, 0);
    EXPECT_EQ(Ch(0, 0).recordStream, 1);
    EXPECT_EQ(Ch(0, 0).displayedConnection, second);
    // Only the second stream's description reaches the writer.
    net.Info(Ch(0, 0).mainConnection, 1920, 1080, 0);
    Frame(Ch(0, 0).mainConnection, true, 1000, true);
    EXPECT_EQ(manager->RecordWriter(key)->QueuedFrames(), 0u);
    net.Info(second, 352, 288, 0);
    Frame(second, true, 1000, true);
    EXPECT_EQ(manager->RecordWriter(key)->QueuedFrames(), 1u);
    bool writerAliveAtSecondStop = false;
    net.onStopStream = [&](NetHandle h) {
        if (h == second) writerAliveAtSecondStop = manager->RecordWriter(key) != nullptr;
    };
    ASSERT_EQ(manager->DisconnectChannel(0, 0), 0);
    EXPECT_TRUE(writerAliveAtSecondStop);
    EXPECT_EQ(Ch(0, 0).secondConnection, 0);
    net.onStopStream = nullptr;
}

TEST_F(ChannelManagerTest, ASecondStreamThatNeverStartsTearsTheChannelDown) {
    g_SystemSettings.SHOWMODE = 1;
    net.failSecondStream = true;
    EXPECT_EQ(manager->ConnectChannel(0, 0), -1);
    EXPECT_EQ(Ch(0, 0).mainConnection, 0);
    EXPECT_EQ(Ch(0, 0).secondConnection, 0);
    EXPECT_EQ(manager->RecordWriter(0), nullptr);
    EXPECT_EQ(net.logins, 6);
}

TEST_F(ChannelManagerTest, PtzCodesChooseTheirOperation) {
    EXPECT_EQ(manager->SendPtzCommand(0, 0, 0x3000, 5), -1);  // not connected
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    struct Case {
        int code;
        const char* op;
    } cases[] = {{0x3000, "move"},   {0x3010, "move"},   {0x3015, "preset"},  {0x3017, "preset"},
                 {0x3021, "switch"}, {0x3029, "switch"}, {0x3050, "setting"}, {0x3051, "setting"},
                 {0x3012, nullptr},  {0x3011, nullptr},  {0x3030, nullptr},   {0x2fff, nullptr}};
    for (const Case& c : cases) {
        const size_t before = net.calls.size();
        const int r = manager->SendPtzCommand(0, 0, c.code, 3);
        if (c.op) {
            EXPECT_EQ(r, 0) << std::hex << c.code;
            ASSERT_EQ(net.calls.size(), before + 1);
            EXPECT_EQ(std::get<0>(net.calls.back()), c.op);
            EXPECT_EQ(std::get<1>(net.calls.back()), c.code);
        } else {
            EXPECT_EQ(r, -1) << std::hex << c.code;
            EXPECT_EQ(net.calls.size(), before);
        }
    }
    EXPECT_EQ(manager->SendTransparentData(0, 0, "\xff\x01", 2), 0);
    EXPECT_EQ(net.Count("serial"), 1);
    manager->DisconnectChannel(0, 0);
}

TEST_F(ChannelManagerTest, SnapshotsGoUnderThePhotoFolderAndTheCounterWraps) {
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_EQ(manager->OpenSlot(0, nullptr), 0);
    ASSERT_EQ(manager->StartSlot(0, MakeChannelKey(0, 0), 0), 0);
    EXPECT_EQ(manager->TakeSnapshot(0), -1);  // no photo folder
    CopyWide(g_SystemSettings.PHOTOPATH, L"D:\\Pictures");
    g_SystemSettings.PHOTOTYPE = 1;
    // All in one second, however busy the machine: the counter alone tells the names apart.
    CFakeClock clock(Now());
    for (int i = 0; i < 101; ++i) ASSERT_EQ(manager->TakeSnapshot(0), 0);
    EXPECT_EQ(std::wstring(g_SystemSettings.PHOTOPATH), L"D:\\Pictures\\");
    const std::string last = player.snapshots.back();
    EXPECT_TRUE(last.ends_with("_00.bmp")) << last;
    EXPECT_TRUE(player.snapshots[99].ends_with("_99.bmp"));
    // The player was handed the picture's folder as it was made; the picture is in it.
    std::vector<std::string> pictures;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path() + "/D/Pictures/Snap"))
        if (e.is_regular_file()) pictures.push_back(e.path().string());
    ASSERT_EQ(pictures.size(), 100u);
    for (const std::string& picture : pictures)
        EXPECT_NE(picture.find("/cam7-80-C1/SnapAt_"), std::string::npos) << picture;
    EXPECT_EQ(manager->TakeSnapshot(1), -1);
    manager->QV_ChnM_Stop(0);
    manager->CloseSlot(0);
    manager->DisconnectChannel(0, 0);
}

TEST_F(ChannelManagerTest, TalkReachesTheDeviceAndStopsTheMicrophoneFirst) {
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_EQ(manager->ConnectChannel(0, 1), 0);
    for (int s = 0; s < 2; ++s) ASSERT_EQ(manager->OpenSlot(s, nullptr), 0);
    ASSERT_EQ(manager->StartSlot(0, MakeChannelKey(0, 0), 0), 0);
    ASSERT_EQ(manager->StartSlot(1, MakeChannelKey(0, 1), 0), 0);
    STREAM_INFO g726 = Ch(0, 0).mainStream.Get();
    g726.audioCodec = 1;
    Ch(0, 0).mainStream = g726;
    player.micStopped = &mic.stopped;
    ASSERT_EQ(manager->ToggleTalk(0), -2);
    EXPECT_EQ(manager->GetTalkKey(), 0);
    EXPECT_EQ(Ch(0, 0).talkOn, 1);
    EXPECT_EQ(player.encoderMode, 36);
    const NetHandle h = Ch(0, 0).mainConnection;
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(net.lock);
        return net.talkFrames[h] >= 5;
    }));
    EXPECT_EQ(net.talkBytes, 44);  // G.726 at 16 kbit/s: 40 bytes per 20 ms and the header
    // Another pane's channel cannot talk meanwhile: it gets the talking channel's key.
    EXPECT_EQ(manager->ToggleTalk(1), 0);
    EXPECT_EQ(manager->StartBroadcast(0), -1);
    // Disconnecting the talking channel ends its talk and the microphone.
    ASSERT_EQ(manager->DisconnectChannel(0, 0), 0);
    EXPECT_EQ(manager->GetTalkKey(), -1);
    EXPECT_EQ(Ch(0, 0).talkOn, 0);
    EXPECT_TRUE(mic.stopped);
    EXPECT_TRUE(player.freedAfterStop);
    for (int s = 0; s < 2; ++s) {
        manager->QV_ChnM_Stop(s);
        manager->CloseSlot(s);
    }
}

TEST_F(ChannelManagerTest, ABroadcastSendsEveryFrameToEachChannel) {
    AddDevice(1, L"cam8", 1);
    AddDevice(2, L"cam9", 1);
    for (int d = 0; d < 3; ++d) ASSERT_EQ(manager->ConnectChannel(d, 0), 0);
    ASSERT_EQ(manager->StartBroadcast(0), 0);
    for (int d = 0; d < 3; ++d) ASSERT_EQ(manager->OpenTalk(d, 0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(net.lock);
        for (int d = 0; d < 3; ++d)
            if (net.talkFrames[Ch(d, 0).mainConnection] < 3) return false;
        return true;
    }));
    EXPECT_EQ(net.talkBytes, 164);  // G.711: 160 bytes per 20 ms and the header
    // Stopping one sender while the microphone keeps feeding the others.
    EXPECT_EQ(manager->StopTalk(MakeChannelKey(1, 0)), 0);
    EXPECT_EQ(Ch(1, 0).talkOn, 0);
    manager->StopBroadcast();
    EXPECT_EQ(manager->IsBroadcast(), 0);
    for (int d = 0; d < 3; ++d) manager->DisconnectChannel(d, 0);
}

// A network thread ends a single-channel talk (the connection was lost) while the UI starts a
// broadcast: the broadcast waits until the talk's microphone is stopped, then runs with sound.
TEST_F(ChannelManagerTest, ATalkStopRacingABroadcastStartLeavesTheBroadcastHeard) {
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_EQ(manager->OpenSlot(0, nullptr), 0);
    ASSERT_EQ(manager->StartSlot(0, MakeChannelKey(0, 0), 0), 0);
    ASSERT_EQ(manager->ToggleTalk(0), -2);
    ASSERT_EQ(manager->GetTalkKey(), 0);
    std::thread ui;
    std::atomic<int> started{-5};
    // While the talk's microphone stops, the broadcast is asked for from another thread.
    mic.OnNextStop([&] {
        ui = std::thread([&] { started = manager->StartBroadcast(0); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    net.Event(Ch(0, 0).mainConnection, 4);  // connection lost: talk stops on the engine's worker
    ASSERT_TRUE(WaitUntil([&] { return started != -5; }));
    ui.join();
    EXPECT_EQ(started, 0);
    EXPECT_EQ(manager->GetTalkKey(), -1);
    EXPECT_EQ(Ch(0, 0).talkOn, 0);
    EXPECT_EQ(manager->IsBroadcast(), 1);
    EXPECT_TRUE(mic.running);
    EXPECT_EQ(manager->StopBroadcast(), 0);
    EXPECT_FALSE(mic.running);
}

// Frames keep arriving while the live view opens, binds, unbinds and closes the slot that shows them.
TEST_F(ChannelManagerTest, ASlotClosedWhileFramesArriveIsNeverFedAfterwards) {
    net.autoStream = true;
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    const int key = MakeChannelKey(0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Ch(0, 0).mainStream.Get().width != 0; }));
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(manager->OpenSlot(0, nullptr), 0);
        ASSERT_EQ(manager->StartSlot(0, key, 0), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        manager->ApplyAutoAdjust(0);
        manager->SetSlotSound(0, round % 2);
        if (round % 3 == 0) manager->StartSlot(0, -1, 0);
        ASSERT_EQ(manager->CloseSlot(0), 0);
    }
    std::lock_guard<std::mutex> g(player.lock);
    int fed = 0;
    for (auto& [p, n] : player.video) fed += n;
    EXPECT_GT(fed, 0);
    EXPECT_EQ(player.fedAfterDestroy, 0);
}

// Whether a recording keeps the channel wanted open: manual recording, armed alarm recording, or a plan
// with at least one recorded half hour while plan recording is on; never for a free slot or a channel
// without its row.
TEST_F(ChannelManagerTest, RecordingNeedsFollowsManualAlarmAndPlanRecording) {
    struct Case {
        const char* name;
        std::function<void(DEVICE_INFO&, CHANNEL_INFO&)> set;
        bool needed;
        int device = 0, channel = 0;
    };
    // Channel 0's plan: every day 'N' but `day`, which gets `flags` up to its end.
    auto plan = [](int day, const std::wstring& flags) {
        RECORD_PLAN p;
        FillPlan(&p, L'N');
        std::copy(flags.begin(), flags.end(), p.day[day]);
        SetChannelPlan(0, 0, p);
    };
    const Case cases[] = {
        {"nothing", [](DEVICE_INFO&, CHANNEL_INFO&) {}, false},
        {"manual recording", [](DEVICE_INFO&, CHANNEL_INFO& ch) { ch.manualRecord = 1; }, true},
        {"motion linkage records, alarm on",
         [](DEVICE_INFO& d, CHANNEL_INFO& ch) {
             d.SETALARM = 1;
             ch.ALARMMD = kAlarmRecord;
         },
         true},
        {"input linkage records, alarm on",
         [](DEVICE_INFO& d, CHANNEL_INFO& ch) {
             d.SETALARM = 1;
             ch.ALARMINPUT = kAlarmRecord | kAlarmSound;
         },
         true},
        {"linkage records, alarm off",
         [](DEVICE_INFO&, CHANNEL_INFO& ch) { ch.ALARMMD = ch.ALARMINPUT = kAlarmRecord; }, false},
        {"alarm on, linkage without recording",
         [](DEVICE_INFO& d, CHANNEL_INFO& ch) {
             d.SETALARM = 1;
             ch.ALARMMD = ch.ALARMINPUT = kAlarmPopup | kAlarmEmap | kAlarmSound;
             ch.ALARMDISCONN = ch.ALARMDISKFULL = ch.ALARMDISKERR = kAlarmRecord;
         },
         false},
        {"plan records, plan recording off",
         [&](DEVICE_INFO&, CHANNEL_INFO&) { plan(kMonday, std::wstring(48, L'P')); }, false},
        {"plan recording on, no half hour recorded",
         [&](DEVICE_INFO&, CHANNEL_INFO&) {
             g_SystemSettings.PLANREC = 1;
             plan(kMonday, std::wstring(48, L'N'));
         },
         false},
        {"plan recording on, Saturday's last half hour",
         [&](DEVICE_INFO&, CHANNEL_INFO&) {
             g_SystemSettings.PLANREC = 1;
             plan(kSaturday, std::wstring(47, L'N') + L'P');
         },
         true},
        {"plan recording on, a 'P' past the end of a short day",
         [&](DEVICE_INFO&, CHANNEL_INFO&) {
             g_SystemSettings.PLANREC = 1;
             plan(kSunday, std::wstring(10, L'N') + L'\0' + std::wstring(9, L'N') + L'P');
         },
         false},
        {"free slot",
         [](DEVICE_INFO&, CHANNEL_INFO&) {
             g_DeviceTable[3].channels[0].loaded = 1;
             g_DeviceTable[3].channels[0].manualRecord = 1;
         },
         false, 3},
        {"channel without its row",
         [](DEVICE_INFO& d, CHANNEL_INFO&) {
             d.channels[5].manualRecord = 1;
             d.channels[5].loaded = 0;
         },
         false, 0, 5},
        {"device outside the table", [](DEVICE_INFO&, CHANNEL_INFO&) {}, false, -1},
        {"channel outside the table", [](DEVICE_INFO&, CHANNEL_INFO&) {}, false, 0, kMaxChannels},
    };
    for (const Case& c : cases) {
        AddDevice(0, L"cam7", 2);
        DEVICE_INFO& d = g_DeviceTable[0];
        CHANNEL_INFO& ch = d.channels[0];
        d.SETALARM = 0;
        ch.manualRecord = 0;
        ch.ALARMMD = ch.ALARMINPUT = ch.ALARMDISCONN = ch.ALARMDISKFULL = ch.ALARMDISKERR = 0;
        RECORD_PLAN none;
        FillPlan(&none, L'N');
        SetChannelPlan(0, 0, none);
        g_SystemSettings.PLANREC = 0;
        c.set(d, ch);
        EXPECT_EQ(manager->RecordingNeeds(c.device, c.channel), c.needed) << c.name;
    }
}

TEST(PlayerMessage, OnlyTheEndOfAFileIsPostedWithItsPlayer) {
    struct Case {
        PlayerHandle player;
        int flag, type;
        bool posted;
    };
    const Case cases[] = {{0x1234, 0, kPlayerEndOfFile, true},
                          {0x1234, 1, kPlayerEndOfFile, false},
                          {0x1234, 0, 2, false},
                          {0, 0, kPlayerEndOfFile, false}};
    for (const Case& c : cases) {
        FakeNotify notify;
        EXPECT_EQ(PlayerMessageCallback(c.player, c.flag, c.type, reinterpret_cast<intptr_t>(&notify)), 0);
        const std::vector<Post> expected =
            c.posted ? std::vector<Post>{{WM_PLAYER_MESSAGE, c.player, 0}} : std::vector<Post>{};
        EXPECT_EQ(notify.Take(), expected) << c.flag << " " << c.type;
    }
    EXPECT_EQ(PlayerMessageCallback(0x1234, 0, kPlayerEndOfFile, 0), 0);  // no window: nothing
}
