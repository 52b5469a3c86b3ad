#include "sdk/qvplayer/qvplayer.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_pane.h"
#include "h264_fixture.h"
#include "sdk/audiocodec/audio_codec.h"

namespace {

struct DrawRecord {
    std::atomic<int> calls{0};
    std::atomic<int> pictureW{0}, pictureH{0}, paneW{0}, paneH{0}, ox{0}, oy{0};
};

int RecordDraw(QVP_HANDLE, void* dc, int pw, int ph, int cw, int ch, int ox, int oy, intptr_t, intptr_t,
               intptr_t user) {
    auto* r = reinterpret_cast<DrawRecord*>(user);
    auto* pic = static_cast<QVP_PICTURE*>(dc);
    // The overlay draws into the picture: a white pixel at the top left.
    reinterpret_cast<uint32_t*>(pic->pixels)[0] = 0xFFFFFFFF;
    r->pictureW = pw, r->pictureH = ph, r->paneW = cw, r->paneH = ch, r->ox = ox, r->oy = oy;
    ++r->calls;
    return 0;
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(QVP_Create(&m_player), 0); }
    void TearDown() override {
        if (m_player) {
            EXPECT_EQ(QVP_Destroy(m_player), 0);
        }
    }
    void StartLive(int w, int h, int audioCodec = kAudioG711) {
        STREAM_INFO info{7, w, h, audioCodec};
        ASSERT_EQ(QVP_OpenStream(m_player, &info, sizeof info), 0);
        ASSERT_EQ(QVP_Play(m_player), 0);
    }
    // Feeds like a camera would: never more than a second ahead of the pane.
    void Feed(const std::vector<EncodedFrame>& frames, int w, int h, CFakePane* pane = nullptr) {
        uint32_t t = 5000;
        int i = 0;
        for (const EncodedFrame& f : frames) {
            if (pane && i >= 25) {
                ASSERT_TRUE(pane->WaitShown(i - 25));
            }
            QVP_SetPictureSize(m_player, w, h);
            ASSERT_EQ(QVP_InputVideo(m_player, f.data.data(), int(f.data.size()), f.key, t += 40, 0), 0);
            ++i;
        }
    }
    QVP_HANDLE m_player = 0;
};

TEST_F(PlayerTest, LiveStreamsDecodeToTheirAnnouncedSize) {
    for (auto [w, h] : {std::pair{704, 576}, std::pair{352, 288}}) {
        const auto frames = EncodeTestStream(w, h, 100);
        ASSERT_EQ(frames.size(), 100u);
        ASSERT_TRUE(frames[0].key);
        CFakePane pane;
        DrawRecord draw;
        ASSERT_EQ(QVP_SetWindow(m_player, &pane), 0);
        ASSERT_EQ(QVP_SetDrawCallback(m_player, &RecordDraw, reinterpret_cast<intptr_t>(&draw)), 0);
        StartLive(w, h);
        Feed(frames, w, h, &pane);
        // Frames may be dropped only if the pane lags; here it keeps up with a queue of 50.
        ASSERT_TRUE(pane.WaitShown(100)) << pane.Shown();
        EXPECT_EQ(pane.width, w);
        EXPECT_EQ(pane.height, h);
        EXPECT_EQ(draw.calls.load(), 100);
        EXPECT_EQ(draw.pictureW.load(), w);
        EXPECT_EQ(pane.firstPixel, 0xFFFFFFFFu);  // the overlay reached the pane
        int32_t block[5];
        ASSERT_EQ(QVP_ReadParam(m_player, 0, block), 0);
        EXPECT_EQ(block[4], w);
        EXPECT_EQ(block[3], h);
        EXPECT_EQ(QVP_ReadParam(m_player, 1, block), QVP_ERR_PARAM);
        ASSERT_EQ(QVP_Stop(m_player), 0);
        ASSERT_EQ(QVP_SetWindow(m_player, nullptr), 0);
        ASSERT_EQ(QVP_SetDrawCallback(m_player, nullptr, 0), 0);
    }
}

TEST_F(PlayerTest, StopIsSynchronousAndRefusesFurtherFrames) {
    const auto frames = EncodeTestStream(320, 240, 30);
    CFakePane pane;
    QVP_SetWindow(m_player, &pane);
    EXPECT_EQ(QVP_InputVideo(m_player, frames[0].data.data(), int(frames[0].data.size()), 1, 0, 0),
              QVP_ERR_STATE);
    StartLive(320, 240);
    Feed(frames, 320, 240);
    ASSERT_EQ(QVP_Stop(m_player), 0);
    const int shown = pane.Shown();
    EXPECT_EQ(QVP_InputVideo(m_player, frames[0].data.data(), int(frames[0].data.size()), 1, 0, 0),
              QVP_ERR_STATE);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing may arrive; a wait shows it
    EXPECT_EQ(pane.Shown(), shown);
    int state = -1;
    QVP_GetState(m_player, 0, &state);
    EXPECT_EQ(state, QVP_STATE_STOPPED);
}

TEST_F(PlayerTest, DecodingStartsAtAKeyFrameAndSurvivesGarbage) {
    const auto frames = EncodeTestStream(320, 240, 50, 25);
    CFakePane pane;
    QVP_SetWindow(m_player, &pane);
    StartLive(320, 240);
    // Join mid-stream: the pictures before the next key frame cannot be decoded and are dropped.
    std::vector<EncodedFrame> late(frames.begin() + 10, frames.end());
    std::vector<uint8_t> junk(500, 0xAB);
    QVP_InputVideo(m_player, junk.data(), int(junk.size()), 1, 0, 0);
    Feed(late, 320, 240);
    ASSERT_TRUE(pane.WaitShown(25));
    int32_t block[5];
    QVP_ReadParam(m_player, 0, block);
    EXPECT_GE(block[1], 15);  // 15 before the key frame at 25, plus the junk
}

// While its pane is not shown the player is hidden instead of fed. When frames come again it shows
// nothing until a key frame: pictures decoded onto the references from before the hide would show the
// scene of then, until the next key frame.
TEST_F(PlayerTest, AfterAHideDecodingResumesAtAKeyFrame) {
    const auto frames = EncodeTestStream(320, 240, 50, 25);  // key frames at 0 and 25
    ASSERT_EQ(frames.size(), 50u);
    CFakePane pane;
    QVP_SetWindow(m_player, &pane);
    StartLive(320, 240);
    Feed({frames.begin(), frames.begin() + 10}, 320, 240);
    ASSERT_TRUE(pane.WaitShown(10));
    for (int i = 10; i < 20; ++i) {  // these frames pass while the pane is hidden
        ASSERT_EQ(QVP_HidePicture(m_player), 0);
        ASSERT_EQ(QVP_DropPicture(m_player), 0);
    }
    Feed({frames.begin() + 20, frames.end()}, 320, 240);
    int32_t block[5] = {};
    for (int waited = 0; block[0] + block[1] < 40 && waited < 20000; waited += 5) {  // all 40 fed
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(QVP_ReadParam(m_player, 0, block), 0);
    }
    ASSERT_EQ(block[0] + block[1], 40);
    // A frame is counted before its picture reaches the pane: the last one may still be on its way.
    pane.WaitShown(10 + 25, 5);
    EXPECT_EQ(pane.Shown(), 10 + 25);  // 25..49; none of 20..24
    EXPECT_GE(pane.cleared, 1);
}

TEST_F(PlayerTest, DestroyWhileStreamingStopsEveryCallback) {
    const auto frames = EncodeTestStream(320, 240, 50);
    CFakePane pane;
    DrawRecord draw;
    QVP_SetWindow(m_player, &pane);
    QVP_SetDrawCallback(m_player, &RecordDraw, reinterpret_cast<intptr_t>(&draw));
    StartLive(320, 240);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    const QVP_HANDLE h = m_player;
    std::thread feeder([&] {
        for (int round = 0; !stop; ++round) {
            for (const EncodedFrame& f : frames) {
                if (QVP_InputVideo(h, f.data.data(), int(f.data.size()), f.key, 0, 0) == QVP_ERR_PARAM)
                    ++refused;
            }
        }
    });
    ASSERT_TRUE(pane.WaitShown(10));
    ASSERT_EQ(QVP_Destroy(m_player), 0);
    m_player = 0;
    const int shown = pane.Shown();
    const int drawn = draw.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    feeder.join();
    EXPECT_EQ(pane.Shown(), shown);
    EXPECT_EQ(draw.calls.load(), drawn);
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(QVP_Destroy(h), QVP_ERR_PARAM);
}

TEST_F(PlayerTest, AutoAdjustAndDisplayRegion) {
    const auto frames = EncodeTestStream(320, 240, 4, 1);
    CFakePane pane(640, 240);  // twice as wide as the picture's proportions
    QVP_SetWindow(m_player, &pane);
    StartLive(320, 240);
    Feed({frames[0]}, 320, 240);
    ASSERT_TRUE(pane.WaitShown(1));
    EXPECT_EQ(QVP_GetAutoAdjust(m_player), 1);
    EXPECT_EQ(pane.rect[0], 0);
    EXPECT_EQ(pane.rect[2], 640);  // fills the pane
    ASSERT_EQ(QVP_ToggleAutoAdjust(m_player), 0);
    EXPECT_EQ(QVP_GetAutoAdjust(m_player), 0);
    Feed({frames[1]}, 320, 240);
    ASSERT_TRUE(pane.WaitShown(2));
    EXPECT_EQ(pane.rect[0], 160);  // centred at its proportions
    EXPECT_EQ(pane.rect[2], 320);
    // The left half of what the pane shows, in pane coordinates, becomes the picture.
    ASSERT_EQ(QVP_SetDisplayRegion(m_player, 160, 0, 320, 240, 0), 0);
    Feed({frames[2]}, 320, 240);
    ASSERT_TRUE(pane.WaitShown(3));
    EXPECT_EQ(pane.width, 160);
    EXPECT_EQ(pane.height, 240);
    ASSERT_EQ(QVP_SetDisplayRegion(m_player, 0, 0, 0, 0, 1), 0);
    Feed({frames[3]}, 320, 240);
    ASSERT_TRUE(pane.WaitShown(4));
    EXPECT_EQ(pane.width, 320);
}

TEST_F(PlayerTest, SnapshotsOfTheLastPicture) {
    const auto dir = std::filesystem::temp_directory_path() / ("qvp_snap_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string bmp = (dir / "a.bmp").string(), jpg = (dir / "a.jpg").string();
    EXPECT_EQ(QVP_SnapshotBmp(m_player, bmp.c_str()), QVP_ERR_NO_PICTURE);
    const auto frames = EncodeTestStream(352, 288, 1);
    CFakePane pane;
    DrawRecord draw;
    QVP_SetWindow(m_player, &pane);
    QVP_SetDrawCallback(m_player, &RecordDraw, reinterpret_cast<intptr_t>(&draw));
    StartLive(352, 288);
    Feed(frames, 352, 288);
    ASSERT_TRUE(pane.WaitShown(1));
    ASSERT_EQ(QVP_SnapshotBmp(m_player, bmp.c_str()), 0);
    ASSERT_EQ(QVP_SnapshotJpeg(m_player, jpg.c_str(), 100), 0);
    EXPECT_EQ(QVP_SnapshotJpeg(m_player, (dir / "missing" / "x.jpg").c_str(), 100), QVP_ERR_FILE);
    // A full disk is an error result, not the end of the process.
    EXPECT_EQ(QVP_SnapshotJpeg(m_player, "/dev/full", 100), QVP_ERR_FILE);
    EXPECT_EQ(QVP_SnapshotBmp(m_player, "/dev/full"), QVP_ERR_FILE);

    FILE* f = fopen(bmp.c_str(), "rb");
    uint8_t h[54];
    ASSERT_EQ(fread(h, 1, 54, f), 54u);
    fclose(f);
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[18] | h[19] << 8, 352);
    EXPECT_EQ(h[22] | h[23] << 8, 288);
    EXPECT_EQ(h[28], 24);
    EXPECT_EQ(std::filesystem::file_size(bmp), 54u + 352 * 3 * 288);

    // The JPEG is read back by libjpeg; its top-left pixel is the picture's, not the overlay's white.
    f = fopen(jpg.c_str(), "rb");
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&cinfo);
    EXPECT_EQ(cinfo.output_width, 352u);
    EXPECT_EQ(cinfo.output_height, 288u);
    std::vector<uint8_t> row(cinfo.output_width * cinfo.output_components);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    EXPECT_LT(row[0] + row[1] + row[2], 3 * 250);
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(f);
    std::filesystem::remove_all(dir);
}

// Sound: a fake device that keeps what it is given.
std::mutex g_soundLock;
std::vector<int16_t> g_sound;
class CFakeAudioOut : public IQvAudioOut {
  public:
    void Write(const int16_t* pcm, size_t n) override {
        std::lock_guard<std::mutex> lock(g_soundLock);
        g_sound.insert(g_sound.end(), pcm, pcm + n);
    }
};

TEST(PlayerSoundTest, MuteVolumeAndCodecOfTheStream) {
    QVP_SetAudioOutFactory([]() -> IQvAudioOut* { return new CFakeAudioOut; });
    QVP_HANDLE player = 0;
    ASSERT_EQ(QVP_Create(&player), 0);
    QVP_SetAudioOutFactory(nullptr);
    STREAM_INFO info{0, 320, 240, kAudioG726};
    QVP_OpenStream(player, &info, sizeof info);
    QVP_Play(player);
    int16_t pcm[160];
    for (int i = 0; i < 160; ++i) pcm[i] = int16_t(i % 16 < 8 ? 6000 : -6000);
    CAudioEncoder enc(EAudioFormat::kG726_16);
    uint8_t frame[64];
    const int n = int(enc.EncodeFrame(pcm, 160, frame, sizeof frame));
    ASSERT_EQ(n, 44);

    int mute = -1;
    ASSERT_EQ(QVP_GetMute(player, 0, &mute), 0);
    EXPECT_EQ(mute, 1);  // silent until asked
    ASSERT_EQ(QVP_InputAudio(player, frame, n, 0, 0), 0);
    EXPECT_TRUE(g_sound.empty());

    ASSERT_EQ(QVP_SetMute(player, 0, 0), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(QVP_InputAudio(player, frame, n, 0, 0), 0);
    {
        std::lock_guard<std::mutex> lock(g_soundLock);
        ASSERT_EQ(g_sound.size(), 1600u);
        int peak = 0;
        for (int16_t s : g_sound) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 2000);
        g_sound.clear();
    }
    ASSERT_EQ(QVP_SetVolume(player, 0, 0, 0), 0);
    QVP_InputAudio(player, frame, n, 0, 0);
    {
        std::lock_guard<std::mutex> lock(g_soundLock);
        for (int16_t s : g_sound) EXPECT_EQ(s, 0);
        g_sound.clear();
    }
    int volume = -1;
    QVP_SetVolume(player, 0, 65535, 65535);
    QVP_GetVolume(player, 0, &volume);
    EXPECT_EQ(volume, 65535);
    EXPECT_EQ(QVP_SetVolume(player, 0, 70000, 0), QVP_ERR_PARAM);
    // A header that announces more than the frame holds is refused.
    EXPECT_EQ(QVP_InputAudio(player, frame, 20, 0, 0), QVP_ERR_PARAM);
    EXPECT_EQ(QVP_Destroy(player), 0);
}

TEST(PlayerApiTest, BadHandlesAndArguments) {
    int state;
    EXPECT_EQ(QVP_Create(nullptr), QVP_ERR_PARAM);
    EXPECT_EQ(QVP_Play(12345678), QVP_ERR_PARAM);
    EXPECT_EQ(QVP_GetState(0, 0, &state), QVP_ERR_PARAM);
    QVP_HANDLE p = 0;
    ASSERT_EQ(QVP_Create(&p), 0);
    STREAM_INFO info{0, 0, 288, 0};
    EXPECT_EQ(QVP_OpenStream(p, &info, sizeof info), QVP_ERR_PARAM);
    info.width = 352;
    EXPECT_EQ(QVP_OpenStream(p, &info, 12), QVP_ERR_PARAM);
    EXPECT_EQ(QVP_OpenStream(p, &info, sizeof info), 0);
    EXPECT_EQ(QVP_Pause(p), QVP_ERR_STATE);  // no file
    EXPECT_EQ(QVP_GetTimes(p, &state), QVP_ERR_STATE);
    EXPECT_EQ(QVP_Destroy(p), 0);
}

}  // namespace
