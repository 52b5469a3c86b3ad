// The conversion of decoded pictures to what a pane shows: every pixel of every row written from the
// picture, nothing outside the rows, for pane widths that are no multiple of any vector width; and the
// same picture as the libswscale conversion the player used before, within a few levels, whether the
// picture is scaled straight to the pane or halved first (a pane at most half the picture's size), with
// either scaler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "sdk/qvplayer/argb_scaler.h"
#include "sdk/qvplayer/picture_converter.h"

namespace {

// Every case runs with the vector scaler and with what a CPU without AVX2 runs (libyuv's), the latter
// while the vector code is turned off.
class VectorCode {
  public:
    explicit VectorCode(bool on) { CArgbScaler::AllowVectorCode(on); }
    ~VectorCode() { CArgbScaler::AllowVectorCode(true); }
};
constexpr bool kScalers[] = {true, false};

// Eight 75 % colour bars (Y, U, V at studio range), ordered so that neither edge is black: a column left
// unwritten or filled from another row would not pass for a bar. The lower half has the bars in another
// order, so rows taken from the wrong half show too. Drawn at a sub stream's size (352 x 288) and at D1.
struct Yuv {
    uint8_t y, u, v;
};
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr int kUpperOrder[8] = {1, 2, 7, 3, 4, 5, 6, 0};
constexpr int kLowerOrder[8] = {6, 4, 7, 2, 0, 1, 3, 5};

struct Size {
    int w, h;
};
constexpr Size kSub{352, 288}, kD1{704, 576};

// The bar at pixel (x, y) of a picture of size `pic`; each covers an eighth of its columns.
Yuv BarAt(int x, int y, Size pic) {
    const int bar = x * 8 / pic.w;
    return kBars[y < pic.h / 2 ? kUpperOrder[bar] : kLowerOrder[bar]];
}

struct Rgb {
    double r, g, b;
};

// BT.601 at studio or full range, in doubles: the colour every converter aims at.
Rgb ToRgb(const Yuv& c, bool full) {
    const double y = full ? c.y : (c.y - 16) * 255.0 / 219, u = (c.u - 128) * (full ? 1.0 : 255.0 / 224),
                 v = (c.v - 128) * (full ? 1.0 : 255.0 / 224);
    auto clip = [](double x) { return std::clamp(x, 0.0, 255.0); };
    return {clip(y + 1.402 * v), clip(y - 0.344136 * u - 0.714136 * v), clip(y + 1.772 * u)};
}

// A picture of the bars.
AVFrame* ColourBars(int format, Size pic) {
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = pic.w;
    f->height = pic.h;
    if (av_frame_get_buffer(f, 0) < 0) return nullptr;
    for (int y = 0; y < pic.h; ++y) {
        uint8_t* luma = f->data[0] + y * f->linesize[0];
        for (int x = 0; x < pic.w; ++x) luma[x] = BarAt(x, y, pic).y;
    }
    for (int y = 0; y < pic.h / 2; ++y) {
        uint8_t* u = f->data[1] + y * f->linesize[1];
        uint8_t* v = f->data[2] + y * f->linesize[2];
        for (int x = 0; x < pic.w / 2; ++x)
            u[x] = BarAt(2 * x, 2 * y, pic).u, v[x] = BarAt(2 * x, 2 * y, pic).v;
    }
    return f;
}

int Channel(uint32_t p, int shift) {
    return int((p >> shift) & 0xFF);
}

// The range of Y, U and V values in the source rectangle that a span of destination pixels
// [x0, x1) x [y0, y1) of a w x h conversion stands for, widened by a chroma sample for the filters' reach.
struct YuvBox {
    Yuv lo{255, 255, 255}, hi{0, 0, 0};
};
YuvBox SourceBox(double x0, double x1, double y0, double y1, int w, int h, Size pic) {
    YuvBox box;
    // The bars change only at the middle row: the first and last row of the area stand for all.
    for (int sy : {std::max(0, int(y0 * pic.h / h - 3)), std::min(pic.h - 1, int(y1 * pic.h / h + 3))})
        for (int sx = std::max(0, int(x0 * pic.w / w - 3));
             sx <= std::min(pic.w - 1, int(x1 * pic.w / w + 3)); ++sx) {
            const Yuv c = BarAt(sx, sy, pic);
            box.lo = {std::min(box.lo.y, c.y), std::min(box.lo.u, c.u), std::min(box.lo.v, c.v)};
            box.hi = {std::max(box.hi.y, c.y), std::max(box.hi.u, c.u), std::max(box.hi.v, c.v)};
        }
    return box;
}

// How far pixel (x, y) of a w x h conversion is from every colour its source area could give. Luma and
// chroma are scaled on their own, chroma at half the size (so a chroma sample stands for a wider area),
// and blend on their own: the bounds are those of the box of Y (from the luma's area) and U and V (from
// the chroma sample's), each RGB channel being affine in Y, U and V with its extremes at the box's corners.
double DistanceFromSource(uint32_t p, int x, int y, int w, int h, bool full, Size pic) {
    if ((p >> 24) != 0xFF) return 255;  // never written (or written with something else than a picture)
    const YuvBox luma = SourceBox(x, x + 1, y, y + 1, w, h, pic);
    const YuvBox chroma = SourceBox(x / 2 * 2 - 1, x / 2 * 2 + 3, y / 2 * 2 - 1, y / 2 * 2 + 3, w, h, pic);
    Rgb min{255, 255, 255}, max{0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const Rgb c = ToRgb({corner & 1 ? luma.hi.y : luma.lo.y, corner & 2 ? chroma.hi.u : chroma.lo.u,
                             corner & 4 ? chroma.hi.v : chroma.lo.v},
                            full);
        min = {std::min(min.r, c.r), std::min(min.g, c.g), std::min(min.b, c.b)};
        max = {std::max(max.r, c.r), std::max(max.g, c.g), std::max(max.b, c.b)};
    }
    auto outside = [](double v, double a, double b) { return v < a ? a - v : v > b ? v - b : 0.0; };
    return std::max({outside(Channel(p, 16), min.r, max.r), outside(Channel(p, 8), min.g, max.g),
                     outside(Channel(p, 0), min.b, max.b)});
}

// Quarter panes of layout 16 on several screens, the pane from the report's full screen, odd sizes, the
// picture's own size, half of it (and a pixel more or less), a quarter and a one-pixel pane.
constexpr Size kSizes[] = {{230, 174},  {231, 175}, {316, 232}, {316, 233}, {1036, 582},
                           {1035, 581}, {233, 100}, {352, 288}, {351, 287}, {176, 144},
                           {177, 143},  {175, 145}, {88, 72},   {17, 9},    {1, 1}};

TEST(PictureConverterTest, EveryColumnComesFromThePictureAndNothingPastTheRows) {
    for (const bool vector : kScalers)
        for (int format : {int(AV_PIX_FMT_YUV420P), int(AV_PIX_FMT_YUVJ420P)})
            for (const Size pic : {kSub, kD1}) {
                AVFrame* bars = ColourBars(format, pic);
                ASSERT_NE(bars, nullptr);
                const bool full = format == AV_PIX_FMT_YUVJ420P;
                const VectorCode mode(vector);
                CPictureConverter converter;
                for (const Size& s : kSizes) {
                    SCOPED_TRACE(testing::Message()
                                 << pic.w << " x " << pic.h << " to " << s.w << " x " << s.h
                                 << (full ? " full range" : "") << (vector ? "" : " (libyuv)"));
                    // Rows exactly as wide as the pane, then guard pixels; all filled with a value no picture
                    // has.
                    constexpr uint32_t kUnwritten = 0x00BADBAD;
                    constexpr size_t kGuard = 256;
                    std::vector<uint32_t> buffer(size_t(s.w) * s.h + kGuard, kUnwritten);
                    ASSERT_TRUE(converter.Convert(bars, QvRegion{0, 0, pic.w, pic.h}, s.w, s.h,
                                                  reinterpret_cast<uint8_t*>(buffer.data()), s.w * 4));
                    size_t pastEnd = 0;
                    for (size_t i = 0; i < kGuard; ++i)
                        pastEnd += buffer[size_t(s.w) * s.h + i] != kUnwritten;
                    EXPECT_EQ(pastEnd, 0u) << "pixels written past the last row";
                    int worst = 0, worstX = -1, worstY = -1;
                    for (int y = 0; y < s.h; ++y)
                        for (int x = 0; x < s.w; ++x) {
                            const int d = int(
                                DistanceFromSource(buffer[size_t(y) * s.w + x], x, y, s.w, s.h, full, pic));
                            if (d > worst) worst = d, worstX = x, worstY = y;
                        }
                    EXPECT_LE(worst, 6) << "pixel (" << worstX << ", " << worstY << ")";
                }
                av_frame_free(&bars);
            }
}

// The player's former conversion through libswscale: scaled in YUV with its fast bilinear filter, then
// converted at the pane's size (into padded rows, so that it stays inside its buffer).
std::vector<uint32_t> OldPath(const AVFrame* f, int w, int h) {
    AVFrame* scaled = av_frame_alloc();
    scaled->format = f->format;
    scaled->width = w;
    scaled->height = h;
    av_frame_get_buffer(scaled, 0);
    const int stride = (w * 4 + 63) / 64 * 64;
    std::vector<uint8_t> rgb(size_t(stride) * (h + 1) + 64);
    SwsContext* scale =
        sws_getContext(f->width, f->height, AVPixelFormat(f->format), w, h, AVPixelFormat(f->format),
                       SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    SwsContext* colour = sws_getContext(w, h, AVPixelFormat(f->format), w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                        nullptr, nullptr, nullptr);
    sws_scale(scale, f->data, f->linesize, 0, f->height, scaled->data, scaled->linesize);
    uint8_t* dst[4] = {rgb.data()};
    int dstStride[4] = {stride};
    sws_scale(colour, scaled->data, scaled->linesize, 0, h, dst, dstStride);
    std::vector<uint32_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * w], rgb.data() + size_t(y) * stride, size_t(w) * 4);
    sws_freeContext(scale);
    sws_freeContext(colour);
    av_frame_free(&scaled);
    return out;
}

TEST(PictureConverterTest, MatchesTheFormerConversionAwayFromBarEdges) {
    // Scaled straight (down, up, the picture's own size) and halved first (once or twice, to exactly half
    // and to a little less).
    struct Case {
        Size pic, pane;
    };
    constexpr Case kCases[] = {{kSub, {316, 232}}, {kSub, {230, 174}}, {kSub, {704, 576}}, {kSub, {352, 288}},
                               {kSub, {176, 144}}, {kSub, {158, 116}}, {kD1, {316, 232}},  {kD1, {230, 174}},
                               {kD1, {352, 288}},  {kD1, {155, 120}},  {kD1, {1036, 582}}};
    for (const bool vector : kScalers)
        for (int format : {int(AV_PIX_FMT_YUV420P), int(AV_PIX_FMT_YUVJ420P)})
            for (const Case& c : kCases) {
                const Size s = c.pane;
                SCOPED_TRACE(testing::Message()
                             << c.pic.w << " x " << c.pic.h << " to " << s.w << " x " << s.h << " format "
                             << format << (vector ? "" : " (libyuv)"));
                const VectorCode mode(vector);
                AVFrame* bars = ColourBars(format, c.pic);
                ASSERT_NE(bars, nullptr);
                CPictureConverter converter;
                const std::vector<uint32_t> old = OldPath(bars, s.w, s.h);
                std::vector<uint32_t> now(size_t(s.w) * s.h);
                ASSERT_TRUE(converter.Convert(bars, QvRegion{0, 0, c.pic.w, c.pic.h}, s.w, s.h,
                                              reinterpret_cast<uint8_t*>(now.data()), s.w * 4));
                // Filters differ at the bars' edges; inside a bar both must give its colour. The old path's
                // last columns are left out where it did not write them.
                int worst = 0, compared = 0;
                for (int y = 2; y < s.h - 2; ++y)
                    for (int x = 2; x < s.w / 8 * 8 - 2; ++x) {
                        bool flat = true;
                        for (int d = -2; d <= 2 && flat; ++d)
                            flat = old[size_t(y) * s.w + x + d] == old[size_t(y) * s.w + x] &&
                                   old[size_t(y + d) * s.w + x] == old[size_t(y) * s.w + x];
                        if (!flat) continue;
                        ++compared;
                        for (int shift : {0, 8, 16})
                            worst = std::max(worst, std::abs(Channel(old[size_t(y) * s.w + x], shift) -
                                                             Channel(now[size_t(y) * s.w + x], shift)));
                    }
                EXPECT_GT(compared, s.w * s.h / 2);
                EXPECT_LE(worst, 3);
                av_frame_free(&bars);
            }
}

}  // namespace
