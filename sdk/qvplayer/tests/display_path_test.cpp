// The display path: each picture converted once, from the decoded picture straight to the rectangle the
// pane shows; the decoded picture kept for full-size snapshots; nothing converted for a hidden pane; one
// volume for all live players.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavutil/frame.h>
}

#include "fake_pane.h"
#include "h264_fixture.h"
#include "sdk/qvplayer/display_geometry.h"
#include "sdk/qvplayer/h264_decoder.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

TEST(DisplayGeometryTest, CropAndScaleRectangles) {
    struct Case {
        const char* what;
        int picW, picH;
        QvRegion region;
        int paneW, paneH;
        bool autoAdjust;
        bool shown;
        QvRegion source;
        int ox, oy, w, h;
    };
    const Case cases[] = {
        {"D1 filling a 316 x 232 pane", 704, 576, {}, 316, 232, true, true, {0, 0, 704, 576}, 0, 0, 316, 232},
        {"pane size unknown: own size", 704, 576, {}, 0, 0, true, true, {0, 0, 704, 576}, 0, 0, 704, 576},
        {"proportions kept, wide pane", 320, 240, {}, 640, 240, false, true, {0, 0, 320, 240}, 160, 0, 320, 240},
        {"proportions kept, tall pane", 320, 240, {}, 320, 480, false, true, {0, 0, 320, 240}, 0, 120, 320, 240},
        {"region filling the pane", 704, 576, {100, 50, 300, 200}, 316, 232, true, true, {100, 50, 300, 200},
         0, 0, 316, 232},
        {"odd corner moved to an even pixel", 704, 576, {101, 51, 300, 200}, 316, 232, true, true,
         {100, 50, 301, 201}, 0, 0, 316, 232},
        {"region at its proportions", 704, 576, {0, 0, 352, 576}, 704, 576, false, true, {0, 0, 352, 576}, 176,
         0, 352, 576},
        {"region outside a smaller new stream", 352, 288, {400, 0, 200, 200}, 316, 232, true, true,
         {0, 0, 352, 288}, 0, 0, 316, 232},
        {"pane not shown", 704, 576, {}, -1, -1, true, false, {}, 0, 0, 0, 0},
        {"pane of zero width", 704, 576, {}, 0, 232, true, false, {}, 0, 0, 0, 0},
        {"no picture yet", 0, 0, {}, 316, 232, true, false, {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvDisplayGeometry g;
        ASSERT_EQ(QvComputeDisplayGeometry(c.picW, c.picH, c.region, c.paneW, c.paneH, c.autoAdjust, &g), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(g.source.x, c.source.x);
        EXPECT_EQ(g.source.y, c.source.y);
        EXPECT_EQ(g.source.w, c.source.w);
        EXPECT_EQ(g.source.h, c.source.h);
        EXPECT_EQ(g.ox, c.ox);
        EXPECT_EQ(g.oy, c.oy);
        EXPECT_EQ(g.w, c.w);
        EXPECT_EQ(g.h, c.h);
    }
}

// A crop converted on its own equals the same part of the whole picture converted: the luma and both
// subsampled chroma planes start at the crop's corner.
TEST(DisplayGeometryTest, CropStartsEveryPlaneAtItsCorner) {
    AVFrame* f = av_frame_alloc();
    f->format = 0;  // AV_PIX_FMT_YUV420P
    f->width = 64;
    f->height = 48;
    ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(16 + 3 * x + y);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            f->data[1][y * f->linesize[1] + x] = uint8_t(64 + 4 * x);
            f->data[2][y * f->linesize[2] + x] = uint8_t(64 + 5 * y);
        }
    CPictureConverter converter;
    RgbPicture whole;
    ASSERT_TRUE(converter.ConvertWhole(f, &whole));
    const QvRegion crop{16, 8, 32, 24};
    std::vector<uint32_t> part(32 * 24);
    ASSERT_TRUE(converter.Convert(f, crop, 32, 24, reinterpret_cast<uint8_t*>(part.data()), 32 * 4));
    int worst = 0;
    for (int y = 1; y < 23; ++y)
        for (int x = 1; x < 31; ++x) {
            const uint32_t a = part[y * 32 + x], b = whole.pixels[(y + 8) * 64 + x + 16];
            for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        }
    EXPECT_LE(worst, 2);
    // Scaled to half size (and to an odd width): each pixel matches one of the pixels it stands for (a
    // misplaced plane would be off by many steps of its gradient). Grey chroma, since 4:2:0 chroma at half
    // size changes every second pixel.
    for (int y = 0; y < 24; ++y) {
        std::memset(f->data[1] + y * f->linesize[1], 128, 32);
        std::memset(f->data[2] + y * f->linesize[2], 128, 32);
    }
    ASSERT_TRUE(converter.ConvertWhole(f, &whole));
    auto distance = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return d;
    };
    for (int w : {16, 15}) {
        std::vector<uint32_t> half(size_t(w) * 12);
        ASSERT_TRUE(converter.Convert(f, crop, w, 12, reinterpret_cast<uint8_t*>(half.data()), w * 4));
        worst = 0;
        for (int y = 1; y < 11; ++y)
            for (int x = 1; x < w - 1; ++x) {
                const int sx = 16 + x * 32 / w, sy = 8 + y * 2;
                int best = 255;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        best = std::min(best, distance(half[y * w + x], whole.pixels[(sy + dy) * 64 + sx + dx]));
                worst = std::max(worst, best);
            }
        EXPECT_LE(worst, 12) << w;  // a plane 2 pixels off would be 20 away
    }
    // Out of the picture: refused.
    EXPECT_FALSE(converter.Convert(f, QvRegion{40, 0, 32, 24}, 32, 24, reinterpret_cast<uint8_t*>(part.data()), 128));
    av_frame_free(&f);
}

struct DrawWords {
    std::atomic<int> calls{0}, pw{0}, ph{0}, r1{0}, r2{0};
};
int RecordWords(QVP_HANDLE, void*, int pw, int ph, int, int, int, int, intptr_t r1, intptr_t r2, intptr_t user) {
    auto* d = reinterpret_cast<DrawWords*>(user);
    d->pw = pw, d->ph = ph, d->r1 = int(r1), d->r2 = int(r2);
    ++d->calls;
    return 0;
}

// A pane whose size the test changes while pictures arrive.
class CSizedPane : public CFakePane {
  public:
    using CFakePane::CFakePane;
    void GetPaneSize(int* w, int* h) override {
        std::lock_guard<std::mutex> lock(m_lock);
        *w = m_paneW;
        *h = m_paneH;
    }
    void Resize(int w, int h) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_paneW = w, m_paneH = h;
    }
};

TEST(DisplayPathTest, PicturesArriveAtThePanesSizeAndSnapshotsAtTheirOwn) {
    const auto frames = EncodeTestStream(352, 288, 6, 25);
    ASSERT_EQ(frames.size(), 6u);
    QVP_HANDLE p = 0;
    ASSERT_EQ(QVP_Create(&p), 0);
    CSizedPane pane(176, 144);
    DrawWords words;
    QVP_SetWindow(p, &pane);
    QVP_SetDrawCallback(p, &RecordWords, reinterpret_cast<intptr_t>(&words));
    STREAM_INFO info{0, 352, 288, 0};
    ASSERT_EQ(QVP_OpenStream(p, &info, sizeof info), 0);
    ASSERT_EQ(QVP_Play(p), 0);
    auto feed = [&](int i) { QVP_InputVideo(p, frames[i].data.data(), int(frames[i].data.size()), frames[i].key, 0, 0); };
    feed(0);
    ASSERT_TRUE(pane.WaitShown(1));
    EXPECT_EQ(pane.width, 176);
    EXPECT_EQ(pane.height, 144);
    EXPECT_EQ(pane.rect[2], 176);
    EXPECT_EQ(words.pw.load(), 176);  // the overlay draws on the pane-sized picture ...
    EXPECT_EQ(words.r1.load(), 352);  // ... and learns the decoded size
    EXPECT_EQ(words.r2.load(), 288);

    // A resized pane gets the next picture at its new size.
    pane.Resize(400, 300);
    feed(1);
    ASSERT_TRUE(pane.WaitShown(2));
    EXPECT_EQ(pane.width, 400);
    EXPECT_EQ(pane.height, 300);

    // A pane that is not shown gets nothing and nothing is drawn, yet the picture is decoded and kept.
    pane.Resize(-1, -1);
    const int drawn = words.calls;
    feed(2);
    feed(3);
    int32_t block[5] = {};
    for (int i = 0; i < 200 && block[0] < 4; ++i) {
        QVP_ReadParam(p, 0, block);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(block[0], 4);
    EXPECT_EQ(pane.Shown(), 2);
    EXPECT_EQ(words.calls.load(), drawn);

    const auto dir = std::filesystem::temp_directory_path() / ("qvp_dp_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string bmp = (dir / "a.bmp").string();
    ASSERT_EQ(QVP_SnapshotBmp(p, bmp.c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(bmp), 54u + 352 * 3 * 288);  // full size, not the pane's
    std::filesystem::remove_all(dir);
    EXPECT_EQ(QVP_Destroy(p), 0);
}

TEST(DisplayPathTest, LivePlayersShareOneVolumeAndFilePlayersKeepTheirOwn) {
    QVP_HANDLE a = 0, b = 0, file = 0;
    ASSERT_EQ(QVP_Create(&a), 0);
    ASSERT_EQ(QVP_Create(&b), 0);
    ASSERT_EQ(QVP_Create(&file), 0);
    STREAM_INFO info{0, 352, 288, 0};
    QVP_OpenStream(a, &info, sizeof info);
    QVP_Play(a);
    const auto dir = std::filesystem::temp_directory_path() / ("qvp_vol_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.264").string();
    WriteStreamContainer(path, 320, 240, EncodeTestStream(320, 240, 5), true);
    ASSERT_EQ(QVP_OpenFile(file, path.c_str(), 0), 0);
    ASSERT_EQ(QVP_SetVolume(file, 0, 1000, 1000), 0);

    ASSERT_EQ(QVP_SetVolume(a, 0, 30000, 30000), 0);  // the toolbar, through slot 0
    int v = -1;
    QVP_GetVolume(b, 0, &v);  // another live pane, even one not playing yet
    EXPECT_EQ(v, 30000);
    QVP_GetVolume(file, 0, &v);
    EXPECT_EQ(v, 1000);
    ASSERT_EQ(QVP_SetVolume(file, 0, 2000, 2000), 0);
    QVP_GetVolume(a, 0, &v);
    EXPECT_EQ(v, 30000);
    QVP_SetVolume(a, 0, 65535, 65535);
    for (QVP_HANDLE h : {a, b, file}) EXPECT_EQ(QVP_Destroy(h), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
