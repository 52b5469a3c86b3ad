// libTunmar against the simulator on loopback: login, streams, reconnection, alarms, PTZ, serial, talk,
// and destroy while frames flow.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "sdk/devproto/config_blocks.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

// Exercises the library's C interface call by call and compares its return values and callbacks
// with what the simulated camera recorded. Watch points the three callbacks at one StreamLog,
// which they fill under its lock while the test thread waits for a count or an event. Where the
// camera's own state matters, the test reads a snapshot from `device` instead. The last test uses
// a separate callback and two globals, because it asks whether callbacks still run after the
// handle is destroyed.
struct StreamLog : CWaiter {
    std::vector<int> order;  // data types in arrival order
    std::vector<STREAM_INFO> infos;
    std::vector<int> events;
    int frameRate = 0;
    int video = 0, audio = 0;
    std::vector<uint8_t> firstVideo;
    bool firstVideoKey = false;
    uint32_t firstTimestamp = 0;
    bool badFrame = false;
    std::vector<std::array<int, 3>> alarms;
    TM_HANDLE closeTalkOn = 0;  // closes talk from inside the event callback
};

int OnStream(TM_HANDLE, int type, const uint8_t* data, int length, intptr_t user) {
    auto* log = reinterpret_cast<StreamLog*>(user);
    log->Update([&] {
        log->order.push_back(type);
        if (type == TM_DATA_STREAM_INFO) {
            STREAM_INFO info;
            std::memcpy(&info, data, sizeof(info));
            log->infos.push_back(info);
        } else if (type == TM_DATA_FRAME_RATE) {
            // The frame rate arrives as a bare int with no structure around it.
            std::memcpy(&log->frameRate, data, sizeof(int));
        } else if (type == TM_DATA_FRAME) {
            FRAME_HEADER h;
            std::memcpy(&h, data, sizeof(h));
            // The length in the header must account for the whole message: header plus payload,
            // with nothing left over.
            if (h.length + sizeof(h) != static_cast<size_t>(length)) log->badFrame = true;
            if (HasMagic(h.magic, kVideoFrameMagic)) {
                // Only the very first picture is kept. After a reconnection the count goes on, and
                // firstVideo still holds the one from the first connection.
                if (log->video++ == 0) {
                    log->firstVideo.assign(data + sizeof(h), data + length);
                    log->firstVideoKey = h.keyFlag == 1;
                    log->firstTimestamp = h.timestamp;
                }
            } else {
                ++log->audio;
            }
        }
    });
    return 0;
}

int OnEvent(TM_HANDLE conn, int type, intptr_t user) {
    auto* log = reinterpret_cast<StreamLog*>(user);
    // Talk is closed before the event is recorded, so a test that sees the event knows the close
    // has been made. The call stays outside Update, so the log's lock is not held during it.
    if ((type == TM_EVENT_LOST || type == TM_EVENT_LOST_STREAM) && log->closeTalkOn == conn)
        TM_CloseTalk(conn);
    log->Update([&] { log->events.push_back(type); });
    return 0;
}

int OnAlarm(TM_HANDLE, int kind, int word1, int word2, intptr_t user) {
    auto* log = reinterpret_cast<StreamLog*>(user);
    log->Update([&] { log->alarms.push_back({kind, word1, word2}); });
    return 0;
}

class TunmarTest : public SimFixture {
  protected:
    TM_HANDLE Login(const char* password = "secret") {
        TM_HANDLE h = 0;
        EXPECT_EQ(TM_Login(&h, "admin", password, "127.0.0.1", Port()), 0);
        return h;
    }
    // Called before TM_StartStream, so that the log gets the stream information that comes first.
    // The log must outlive the connection, which keeps its bare address.
    void Watch(TM_HANDLE h, StreamLog* log) {
        TM_SetStreamCallback(h, OnStream, reinterpret_cast<intptr_t>(log));
        TM_SetEventCallback(h, OnEvent, reinterpret_cast<intptr_t>(log));
        TM_SetAlarmCallback(h, OnAlarm, reinterpret_cast<intptr_t>(log));
    }
};

TEST_F(TunmarTest, LoginChecksUserAndPassword) {
    StartSim();
    struct Case {
        const char* user;
        const char* password;
        int expected;
    } cases[] = {
        {"admin", "secret", 0},
        {"admin", "wrong", TM_ERR_AUTH},
        {"admin", "", TM_ERR_AUTH},
        {"guest", "secret", TM_ERR_AUTH},
    };
    for (const Case& c : cases) {
        TM_HANDLE h = 0;
        EXPECT_EQ(TM_Login(&h, c.user, c.password, "127.0.0.1", Port()), c.expected)
            << c.user << "/" << c.password;
        // A handle is given out exactly when the login succeeds; a refused login must leave it at
        // zero.
        EXPECT_EQ(h != 0, c.expected == 0);
        if (h) {
            EXPECT_EQ(TM_Destroy(h), 0);
        }
    }
    TM_HANDLE h = 0;
    // Port 1 has no camera behind it, so the failure must be reported as one of connecting and not
    // of the password.
    EXPECT_EQ(TM_Login(&h, "admin", "secret", "127.0.0.1", 1), TM_ERR_CONNECT);
    EXPECT_EQ(TM_Destroy(12345), TM_ERR_PARAM);
}

TEST_F(TunmarTest, StreamStartsWithInfoThenAKeyFrameWithSps) {
    StartSim();
    for (int stream : {1, 0}) {
        TM_HANDLE h = Login();
        StreamLog log;
        Watch(h, &log);
        TM_STREAM_REQUEST request{1, stream, 0, 7};
        ASSERT_EQ(TM_StartStream(h, &request), 0);
        ASSERT_TRUE(log.WaitFor([&] { return log.video >= 3 && log.audio >= 3; }));
        TM_StopStream(h);
        std::lock_guard lock(log.lock);
        ASSERT_FALSE(log.order.empty());
        EXPECT_EQ(log.order.front(), TM_DATA_STREAM_INFO);
        // One start must give one announcement; a second would mean that the stream had been
        // announced again.
        ASSERT_EQ(log.infos.size(), 1u);
        EXPECT_EQ(log.infos[0].width, stream == 1 ? 1280 : 352);
        EXPECT_EQ(log.infos[0].height, stream == 1 ? 720 : 288);
        EXPECT_EQ(log.infos[0].audioCodec, kAudioG711);
        EXPECT_EQ(log.frameRate, 25);
        EXPECT_TRUE(log.firstVideoKey);
        // An H.264 start code followed by a NAL header: the low five bits of 0x67 are 7, the type
        // of a sequence parameter set. A decoder needs that set before it can use the key frame.
        const uint8_t sps[] = {0, 0, 0, 1, 0x67};
        ASSERT_GE(log.firstVideo.size(), sizeof(sps));
        EXPECT_EQ(std::memcmp(log.firstVideo.data(), sps, sizeof(sps)), 0);
        EXPECT_NE(log.firstTimestamp, 0u);
        EXPECT_FALSE(log.badFrame);
        EXPECT_EQ(TM_Destroy(h), 0);
    }
}

TEST_F(TunmarTest, StartStreamRefusesAChannelTheCameraLacks) {
    StartSim(1, 2);
    TM_HANDLE h = Login();
    TM_STREAM_REQUEST request{3, 1, 0, 7};
    EXPECT_NE(TM_StartStream(h, &request), 0);
    // Channels count from 1, so 2 is the last of this camera's two. The same connection is used
    // again to show that the refusal did not spoil it.
    request.channel = 2;
    EXPECT_EQ(TM_StartStream(h, &request), 0);
    TM_Destroy(h);
}

TEST_F(TunmarTest, DroppedConnectionReconnectsAndAnnouncesTheStreamAgain) {
    StartSim();
    TM_HANDLE h = Login();
    StreamLog log;
    // Set before Watch, because OnEvent reads it without the lock.
    log.closeTalkOn = h;
    Watch(h, &log);
    TM_STREAM_REQUEST request{1, 0, 0, 7};
    ASSERT_EQ(TM_StartStream(h, &request), 0);
    ASSERT_EQ(TM_OpenTalk(h, TM_TALK_G711), 0);
    ASSERT_TRUE(log.WaitFor([&] { return log.video >= 2; }));
    ASSERT_TRUE(device->DropConnections(0));
    // A second announcement can only come from the new connection. The ten pictures include those
    // from before the drop.
    ASSERT_TRUE(log.WaitFor([&] { return log.infos.size() >= 2 && log.video >= 10; }));
    {
        std::lock_guard lock(log.lock);
        ASSERT_GE(log.events.size(), 3u);
        // The loss is reported as TM_EVENT_LOST_STREAM because a stream was running at the time.
        EXPECT_EQ(log.events[0], TM_EVENT_LOST_STREAM);
        EXPECT_EQ(log.events[1], TM_EVENT_RECONNECTING);
        EXPECT_EQ(log.events.back(), TM_EVENT_CONNECTED);
    }
    // Talk was closed by the event callback, so sending is refused until it is opened again.
    uint8_t frame[8] = {0, 1, 2, 0};
    // The frame is well formed, since byte 2 asks for 4 + 2 * 2 = 8 bytes, so the refusal is due
    // to the closed talk and not to the length.
    EXPECT_EQ(TM_SendTalk(h, frame, sizeof(frame), 0), TM_ERR_REFUSED);
    EXPECT_EQ(TM_Destroy(h), 0);
}

TEST_F(TunmarTest, RebootAnswersThenClosesAndTheLinkComesBack) {
    StartSim();
    TM_HANDLE h = Login();
    StreamLog log;
    Watch(h, &log);
    // A result of 0 shows that the answer arrived before the camera closed the connection.
    EXPECT_EQ(TM_SetConfig(h, QV_CMD_REBOOT, nullptr, 0), 0);
    ASSERT_TRUE(log.WaitFor([&] { return !log.events.empty() && log.events.back() == TM_EVENT_CONNECTED; }));
    std::lock_guard lock(log.lock);
    EXPECT_EQ(log.events.front(), TM_EVENT_CLOSED);
    TM_Destroy(h);
}

TEST_F(TunmarTest, AlarmsReachTheAlarmCallback) {
    StartSim();
    TM_HANDLE h = Login();
    StreamLog log;
    Watch(h, &log);
    // Waits until the camera counts this connection, since an alarm raised earlier might find
    // nobody to send to.
    ASSERT_TRUE(Eventually([&] { return device->Connections(0) == 1; }));
    device->RaiseAlarm(0, TM_ALARM_MOTION, 2, 1);
    device->RaiseAlarm(0, TM_ALARM_INPUT, 1, 0);
    ASSERT_TRUE(log.WaitFor([&] { return log.alarms.size() == 2; }));
    std::lock_guard lock(log.lock);
    EXPECT_EQ(log.alarms[0], (std::array<int, 3>{TM_ALARM_MOTION, 2, 1}));
    EXPECT_EQ(log.alarms[1], (std::array<int, 3>{TM_ALARM_INPUT, 1, 0}));
    TM_Destroy(h);
}

TEST_F(TunmarTest, ScheduledAlarmsRaiseThenEnd) {
    StartSim(1, 1, "secret", 1);
    TM_HANDLE h = Login();
    StreamLog log;
    Watch(h, &log);
    // Every second an alarm (motion, then input, in turn) is raised on channel 1 and ended shortly after.
    // The login may miss the first tick, so look for a raise followed by its end.
    auto raisedThenEnded = [&] {
        // Written as i + 1 < size so that an empty log gives no rounds; size() - 1 would wrap
        // round to a huge number.
        for (size_t i = 0; i + 1 < log.alarms.size(); ++i) {
            const auto& a = log.alarms[i];
            // The end must directly follow its raise and have the same kind: {k, 1, 1} then {k, 1,
            // 0}. An end whose raise was missed is passed over.
            if (a[1] == 1 && a[2] == 1 && log.alarms[i + 1] == std::array<int, 3>{a[0], 1, 0}) return true;
        }
        return false;
    };
    EXPECT_TRUE(log.WaitFor(raisedThenEnded));
    TM_Destroy(h);
}

TEST_F(TunmarTest, PtzCodesAndPresetsReachTheCamera) {
    StartSim();
    TM_HANDLE h = Login();
    EXPECT_EQ(TM_PtzMove(h, 0x3004, 3), 0);    // right
    EXPECT_EQ(TM_PtzMove(h, 0x3001, 2), 0);    // up
    EXPECT_EQ(TM_PtzMove(h, 0x3000, 0), 0);    // stop
    EXPECT_EQ(TM_PtzPreset(h, 0x3016, 7), 0);  // set 7 here
    // Moves the pan from 3 to -7, so the pan of 3 checked below proves that the preset call
    // brought the camera back.
    EXPECT_EQ(TM_PtzMove(h, 0x3003, 10), 0);   // left, away from it
    EXPECT_EQ(TM_PtzPreset(h, 0x3015, 7), 0);  // and back
    EXPECT_EQ(TM_PtzSwitch(h, 0x3021), 0);     // light on
    EXPECT_EQ(TM_PtzSwitch(h, 0x3025), 0);     // cruise start
    EXPECT_EQ(TM_PtzSetting(h, 0x3051, 6), 0);
    PtzSnapshot s = device->Ptz(0);
    EXPECT_EQ(s.position.pan, 3);
    EXPECT_EQ(s.position.tilt, 2);
    EXPECT_EQ(s.presets.count(7), 1u);
    EXPECT_TRUE(s.light);
    EXPECT_TRUE(s.cruise);
    EXPECT_EQ(s.defaultSpeed, 6);
    // Nine calls were accepted so far: four moves, two presets, two switches and one setting.
    EXPECT_EQ(s.commands, 9);

    // Codes outside each call's range never reach the camera.
    EXPECT_EQ(TM_PtzMove(h, 0x3012, 1), TM_ERR_PARAM);
    EXPECT_EQ(TM_PtzPreset(h, 0x3018, 1), TM_ERR_PARAM);
    EXPECT_EQ(TM_PtzSwitch(h, 0x3020), TM_ERR_PARAM);
    EXPECT_EQ(TM_PtzSetting(h, 0x3052, 1), TM_ERR_PARAM);
    // A code inside a range that the camera does not know is refused by the camera.
    EXPECT_EQ(TM_PtzMove(h, 0x300C, 1), TM_ERR_REFUSED);
    // Still nine: neither the calls stopped by the library nor the code refused by the camera were
    // counted.
    EXPECT_EQ(device->Ptz(0).commands, 9);

    EXPECT_EQ(TM_PtzPreset(h, 0x3017, 7), 0);
    EXPECT_EQ(device->Ptz(0).presets.count(7), 0u);
    TM_Destroy(h);
}

TEST_F(TunmarTest, SerialDataIsCaptured) {
    StartSim();
    TM_HANDLE h = Login();
    // A Pelco-D message: 0xFF, then address, two command bytes and two data bytes, then their sum
    // modulo 256. Here 0x01 + 0x08 + 0x20 = 0x29.
    const uint8_t pelco[] = {0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29};
    EXPECT_EQ(TM_SendSerial(h, pelco, sizeof(pelco)), 0);
    EXPECT_EQ(TM_SendSerial(h, pelco, 0), TM_ERR_PARAM);
    std::vector<uint8_t> serial = device->Captured(0).serial;
    // The comparison covers the whole capture, so it also shows that the call with length 0 added
    // nothing.
    EXPECT_EQ(serial, std::vector<uint8_t>(pelco, pelco + sizeof(pelco)));
    TM_Destroy(h);
}

TEST_F(TunmarTest, OnlyOneClientTalksAtATime) {
    StartSim();
    TM_HANDLE a = Login(), b = Login();
    EXPECT_EQ(TM_OpenTalk(a, TM_TALK_G711), 0);
    EXPECT_EQ(TM_OpenTalk(b, TM_TALK_G711), TM_ERR_REFUSED);
    EXPECT_EQ(TM_OpenTalk(a, 3), TM_ERR_PARAM);
    TM_CloseTalk(a);
    // The camera may release talk a little after TM_CloseTalk returns; without this wait the next
    // open could still be refused.
    ASSERT_TRUE(Eventually([&] { return !device->Captured(0).talkOpen; }));
    EXPECT_EQ(TM_OpenTalk(b, TM_TALK_G726), 0);
    TM_Destroy(a);
    TM_Destroy(b);
}

// Destroy while frames arrive: after TM_Destroy returns no callback may run (ASan/UBSan watch the rest).
std::atomic<int> g_lateCallbacks{0};
// The handle destroyed last. A stream callback that arrives for it counts as late, which needs
// each round to get a handle different from the one before.
std::atomic<TM_HANDLE> g_destroyed{0};
int CountingStream(TM_HANDLE conn, int, const uint8_t*, int, intptr_t user) {
    if (g_destroyed == conn) ++g_lateCallbacks;
    reinterpret_cast<std::atomic<int>*>(user)->fetch_add(1);
    return 0;
}

TEST_F(TunmarTest, DestroyWhileStreamingIsSynchronous) {
    StartSim();
    for (int round = 0; round < 5; ++round) {
        TM_HANDLE h = Login();
        std::atomic<int> frames{0};
        TM_SetStreamCallback(h, CountingStream, reinterpret_cast<intptr_t>(&frames));
        TM_STREAM_REQUEST request{1, round % 2, 0, 7};
        ASSERT_EQ(TM_StartStream(h, &request), 0);
        // Needs more than 0, 2, 4, 6 and then 8 frames, so each round destroys the connection at a
        // different point of the stream.
        ASSERT_TRUE(Eventually([&] { return frames > round * 2; }));
        ASSERT_EQ(TM_Destroy(h), 0);
        g_destroyed = h;
        int seen = frames;
        // At 25 frames a second a picture is due every 40 ms, so 60 ms is long enough for a stream
        // still running to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // frames keep coming if it were not
        EXPECT_EQ(frames, seen);
    }
    EXPECT_EQ(g_lateCallbacks, 0);
}

}  // namespace
