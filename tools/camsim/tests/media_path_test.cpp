// Streams decoded by libQVPlayer, the camera SDK's preview and drawing, and talk audio made by the voice
// encoder, all against the simulator on loopback.
#include <cmath>
#include <cstring>
#include <vector>

#include "sdk/qvplayer/qvplayer.h"
#include "sdk/qvsdk/qvsdk.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

// Runs pictures, drawn areas and talk sound through the client libraries and checks what comes out
// at the far end. In the decoding test, FeedPlayer passes each stream message to a player, whose
// decoded pictures reach a CountingSink; in the preview test the SDK fills the same kind of sink
// itself. Library callbacks change the sinks and DrawLog under CWaiter's lock, which also wakes
// the test waiting for a count. Libraries keep raw pointers to these objects, so a test ends the
// connection or preview before they go out of scope.
class CountingSink : public IQvFrameSink, public CWaiter {
  public:
    // Read without the lock, so a test sets the pane size before it hands the sink over. Zero
    // means unknown.
    void GetPaneSize(int* w, int* h) override { *w = paneWidth, *h = paneHeight; }
    // A pane of unknown size gets the stream's own size; a known one the rectangle the picture fills.
    void ShowPicture(const QVP_PICTURE& p, int, int, int w, int h) override {
        // The pixel scan runs under the lock too, so a test that resets `green` cannot do so
        // halfway through a picture.
        Update([&] {
            ++pictures;
            const bool known = paneWidth > 0 && paneHeight > 0;
            // With a known pane of 322x264, a 352x288 stream must arrive already scaled to
            // 322x264. One picture can add two to wrongSize, so only zero is a meaningful result.
            if (p.width != (known ? w : expectWidth) || p.height != (known ? h : expectHeight)) ++wrongSize;
            if (known && (w != paneWidth || h != paneHeight)) ++wrongSize;
            // Count pure green pixels (the drawn motion areas).
            for (int y = 0; y < p.height; ++y) {
                auto* row =
                    reinterpret_cast<const uint32_t*>(p.pixels + static_cast<ptrdiff_t>(y) * p.stride);
                // The mask drops the top byte: 0xFF00FF00 and 0x0000FF00 both count, while
                // 0x00FF01 does not.
                for (int x = 0; x < p.width; ++x)
                    if ((row[x] & 0xFFFFFF) == 0x00FF00) ++green;
            }
        });
    }
    void ClearPicture() override {}

    int paneWidth = 0, paneHeight = 0;
    int expectWidth = 0, expectHeight = 0;
    int pictures = 0, wrongSize = 0;
    long green = 0;
};

// Feeds one libTunmar stream into one player, as the client's engine does.
struct PlayerFeed {
    QVP_HANDLE player = 0;
    CountingSink sink;
    // Set once the player has its stream information; FeedPlayer drops frames that come before
    // that.
    std::atomic<bool> opened{false};
};

// The stream's own announcement becomes the expected picture size, so wrongSize compares decoded
// pictures with what the camera promised. `user` carries the address of the PlayerFeed.
int FeedPlayer(TM_HANDLE, int type, const uint8_t* data, int length, intptr_t user) {
    auto* feed = reinterpret_cast<PlayerFeed*>(user);
    if (type == TM_DATA_STREAM_INFO) {
        STREAM_INFO info;
        std::memcpy(&info, data, sizeof(info));
        // The expected size must be in place before QVP_Play, or the first picture would be
        // compared with 0x0.
        feed->sink.Update([&] {
            feed->sink.expectWidth = info.width;
            feed->sink.expectHeight = info.height;
        });
        QVP_OpenStream(feed->player, data, length);
        QVP_Play(feed->player);
        feed->opened = true;
    } else if (type == TM_DATA_FRAME && feed->opened) {
        FRAME_HEADER h;
        std::memcpy(&h, data, sizeof(h));
        // Any frame without the video magic goes to the player as sound. The payload starts right
        // after the header, and h.length does not count the header.
        if (HasMagic(h.magic, kVideoFrameMagic)) {
            QVP_SetPictureSize(feed->player, feed->sink.expectWidth, feed->sink.expectHeight);
            QVP_InputVideo(feed->player, data + sizeof(h), static_cast<int>(h.length), h.keyFlag, h.timestamp,
                           0);
        } else {
            QVP_InputAudio(feed->player, data + sizeof(h), static_cast<int>(h.length), h.timestamp, 0);
        }
    }
    return 0;
}

class MediaPathTest : public SimFixture {};

TEST_F(MediaPathTest, HundredFramesOfMainAndSubDecodeAtTheAnnouncedSize) {
    StartSim();
    PlayerFeed feeds[2];
    TM_HANDLE handles[2] = {};
    for (int stream = 0; stream < 2; ++stream) {
        ASSERT_EQ(QVP_Create(&feeds[stream].player), 0);
        QVP_SetWindow(feeds[stream].player, &feeds[stream].sink);
        ASSERT_EQ(TM_Login(&handles[stream], "admin", "secret", "127.0.0.1", Port()), 0);
        TM_SetStreamCallback(handles[stream], FeedPlayer, reinterpret_cast<intptr_t>(&feeds[stream]));
        TM_STREAM_REQUEST request{1, stream, 0, static_cast<uint8_t>(stream ? 7 : 3)};
        ASSERT_EQ(TM_StartStream(handles[stream], &request), 0);
    }
    // At 25 frames a second, 100 pictures take about 4 seconds; the rest of the minute is for slow
    // decoding. EXPECT rather than ASSERT lets the clean-up below run after a time-out.
    for (auto& f : feeds)
        EXPECT_TRUE(f.sink.WaitFor([&] { return f.sink.pictures >= 100; }, std::chrono::seconds(60)));
    for (int stream = 0; stream < 2; ++stream) {
        // The connection goes first because its callback feeds the player; the other order could
        // hand frames to a destroyed player.
        TM_Destroy(handles[stream]);
        QVP_Destroy(feeds[stream].player);
        EXPECT_EQ(feeds[stream].sink.wrongSize, 0);
    }
    EXPECT_EQ(feeds[1].sink.expectWidth, 1280);
    EXPECT_EQ(feeds[0].sink.expectWidth, 352);
}

// Zero counts as positive: the samples -5, 0, 3, -1 give two crossings, one at -5 to 0 and one at
// 3 to -1. Fewer than two samples after `from` give none.
int CountCrossings(const std::vector<int16_t>& pcm, size_t from) {
    int n = 0;
    for (size_t i = from + 1; i < pcm.size(); ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0)) ++n;
    return n;
}

TEST_F(MediaPathTest, TalkAudioFromTheVoiceEncoderArrivesDecodable) {
    StartSim();
    struct Case {
        int voiceMode;
        int talkMode;
    } cases[] = {
        {QV_VOICE_G711A, TM_TALK_G711}, {QV_VOICE_G726_16, TM_TALK_G726}, {QV_VOICE_G711A, TM_TALK_MODE5}};
    for (const Case& c : cases) {
        TM_HANDLE h = 0;
        ASSERT_EQ(TM_Login(&h, "admin", "secret", "127.0.0.1", Port()), 0);
        ASSERT_EQ(TM_OpenTalk(h, c.talkMode), 0);
        QV_VOICE_STATE state;
        ASSERT_EQ(QV_VOICE_EncReset(&state, c.voiceMode), 0);
        // The capture may still hold sound from earlier cases, so each case measures from the
        // length found here.
        size_t before = device->Captured(0).talkPcm.size();
        const int frames = 50, samples = 160;
        std::vector<uint8_t> out(QV_VOICE_MaxFrameBytes(samples));
        for (int f = 0; f < frames; ++f) {
            int16_t pcm[samples];
            // The phase runs on over frame borders through f * samples + i. A break at each frame
            // would add crossings and upset the count below.
            for (int i = 0; i < samples; ++i)
                pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 500 * (f * samples + i) / 8000.0));
            ASSERT_EQ(QV_VOICE_EncodeFrame(&state, pcm, out.data(), samples), 0);
            // Byte 2 of the four-byte frame head gives the payload length in units of two bytes:
            // 160 bytes of G.711 make it 80, and the length 164.
            int length = 4 + out[2] * 2;
            ASSERT_EQ(TM_SendTalk(h, out.data(), length, f * 20), 0);
        }
        ASSERT_TRUE(
            Eventually([&] { return device->Captured(0).talkPcm.size() >= before + frames * samples; }));
        CaptureSnapshot cap = device->Captured(0);
        EXPECT_EQ(cap.talkPcm.size(), before + frames * samples);
        // 500 Hz crosses zero 1000 times a second: 8000 samples give about 1000 crossings.
        size_t from = before + 800;  // past the G.726 predictor's start-up
        // 8000 samples less the 800 skipped leave 7200, or 0.9 seconds, so about 900 crossings are
        // expected and 846 to 954 pass.
        int crossings = CountCrossings(cap.talkPcm, from);
        double seconds = (cap.talkPcm.size() - from) / 8000.0;
        EXPECT_NEAR(crossings / seconds, 1000, 60) << "mode " << c.voiceMode;
        double energy = 0;
        for (size_t i = from; i < cap.talkPcm.size(); ++i) energy += double(cap.talkPcm[i]) * cap.talkPcm[i];
        // A sine of amplitude 8000 has a root mean square near 5657. The floor of 3000 catches
        // sound that has the right pitch but is far too quiet.
        EXPECT_GT(std::sqrt(energy / (cap.talkPcm.size() - from)), 3000) << "mode " << c.voiceMode;
        TM_CloseTalk(h);
        TM_Destroy(h);
        // The camera takes one talker at a time, so the next case could be refused if it opened
        // talk before this one is released.
        ASSERT_TRUE(Eventually([&] { return !device->Captured(0).talkOpen; }));
    }
}

struct DrawLog : CWaiter {
    std::vector<std::string> names;
    QV_RECT last{};
};

int OnDraw(int, int left, int top, int right, int bottom, const char* name, void* user) {
    auto* log = static_cast<DrawLog*>(user);
    log->Update([&] {
        log->names.push_back(name);
        log->last = {left, top, right, bottom};
    });
    return 0;
}

TEST_F(MediaPathTest, SdkPreviewShowsPicturesAndDrawsMotionAreas) {
    StartSim();
    char host[32] = "127.0.0.1", user[32] = "admin", password[32] = "secret";
    int error = 0;
    char wrong[32] = "nope";
    EXPECT_EQ(QV_SDK_Login(host, user, wrong, Port(), &error), 0);
    EXPECT_NE(error, 0);
    QV_HANDLE h = QV_SDK_Login(host, user, password, Port(), &error);
    ASSERT_NE(h, 0);

    CountingSink sink;
    sink.paneWidth = 322;
    sink.paneHeight = 264;
    sink.expectWidth = 352;
    sink.expectHeight = 288;
    QV_REALPLAY_PARAM param{1, 0, 0, 7, {}};  // the sub stream keeps this quick
    ASSERT_EQ(QV_SDK_RealPlay(h, &sink, &param), 0);
    ASSERT_TRUE(sink.WaitFor([&] { return sink.pictures >= 5; }));
    EXPECT_EQ(sink.wrongSize, 0);

    // Areas handed in are drawn in their pen colour; a drag outside any area redraws the current one.
    QV_DRAW_PEN pen{0x0000FF00, 0, 1, 0};
    QV_DRAW_ITEM items[4] = {};
    std::strcpy(items[0].name, "1");
    items[0].left = 20, items[0].top = 20, items[0].right = 120, items[0].bottom = 100;
    items[0].enabled = 1;
    items[0].kind = 2;
    items[0].pen = &pen;
    QV_SDK_SetPenPixel(h, 5);
    DrawLog log;
    QV_SDK_SetDrawCallBack(h, h, OnDraw, &log);
    ASSERT_EQ(QV_SDK_InputDrawData(h, items, 4, 1), 0);
    // Starts the count afresh once the area is handed in, so green found in earlier pictures
    // cannot satisfy the wait.
    sink.Update([&] { sink.green = 0; });
    ASSERT_TRUE(sink.WaitFor([&] { return sink.green > 100; }));

    QV_RECT pane{0, 0, 322, 264};
    // The point lies inside 20..120 by 20..100. Dragging to (60, 70) moves it by 10 and 20, which
    // puts the left edge at 30 and the top at 40 with the width still 100.
    QV_SDK_SelectPic(h, 50, 50);  // inside area 1: moves it
    QV_SDK_MouseMove(h, 1, 60, 70, pane);
    ASSERT_TRUE(log.WaitFor([&] { return !log.names.empty(); }));
    EXPECT_EQ(log.names.back(), "1");
    EXPECT_EQ(log.last.left, 30);
    EXPECT_EQ(log.last.top, 40);
    EXPECT_EQ(log.last.right - log.last.left, 100);

    QV_SDK_SelectPic(h, 200, 150);  // outside: redraws area 1 from here
    // The drag ends at x = 400, beyond the pane, so the right edge stops at 322.
    QV_SDK_MouseMove(h, 1, 400, 180, pane);
    // These checks do not wait, so they rely on OnDraw having run by the time QV_SDK_MouseMove
    // returns.
    EXPECT_EQ(log.last.left, 200);
    EXPECT_EQ(log.last.right, 322);  // kept inside the pane
    EXPECT_EQ(log.last.bottom, 180);
    QV_SDK_MouseMove(h, 0, 10, 10, pane);  // button up: nothing changes
    EXPECT_EQ(log.last.left, 200);

    ASSERT_EQ(QV_SDK_EnablePic(h, "1", 0, 1), 0);
    // No item handed in is named "9", so the call must report an error.
    EXPECT_NE(QV_SDK_EnablePic(h, "9", 0, 1), 0);
    QV_SDK_StopRealPlay(h);
    EXPECT_EQ(QV_SDK_Logout(h), 0);
    // The first logout ended the handle, so a second one must fail.
    EXPECT_NE(QV_SDK_Logout(h), 0);
}

}  // namespace
