// The vector scaler against the same arithmetic done a pixel at a time: every output pixel from its two
// rows and two columns with the weights the tap table gives, for widths that fill groups of eight exactly,
// leave a short last group, or come close to the loads' reach; enlargements; one-pixel sources.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sdk/qvplayer/argb_scaler.h"

namespace {

uint32_t Mix(uint32_t a, uint32_t b, int w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        out |= ((x * uint32_t(64 - w) + y * uint32_t(w) + 32) >> 6) << shift;
    }
    return out;
}

std::vector<uint32_t> Reference(const std::vector<uint32_t>& src, int sw, int sh, int dw, int dh) {
    std::vector<uint32_t> out(size_t(dw) * dh);
    std::vector<uint32_t> row(static_cast<size_t>(sw));
    for (int y = 0; y < dh; ++y) {
        const CArgbScaler::Tap ty = CArgbScaler::TapOf(y, sh, dh);
        const int y1 = std::min(ty.first + 1, sh - 1);
        for (int x = 0; x < sw; ++x)
            row[size_t(x)] = Mix(src[size_t(ty.first) * sw + x], src[size_t(y1) * sw + x], ty.weight);
        for (int x = 0; x < dw; ++x) {
            const CArgbScaler::Tap tx = CArgbScaler::TapOf(x, sw, dw);
            const int x1 = std::min(tx.first + 1, sw - 1);
            out[size_t(y) * dw + x] = Mix(row[size_t(tx.first)], row[size_t(x1)], tx.weight);
        }
    }
    return out;
}

// The whole picture as the converter makes it row by row: the two source rows blended, then scaled across.
void Scale(CArgbScaler& scaler, const uint8_t* src, int sw, int sh, uint8_t* dst, int dstStride, int dh) {
    for (int y = 0; y < dh; ++y) {
        const CArgbScaler::Tap t = CArgbScaler::TapOf(y, sh, dh);
        const uint8_t* a = src + ptrdiff_t(t.first) * sw * 4;
        CArgbScaler::BlendRows(a, t.first + 1 < sh ? a + sw * 4 : a, t.weight,
                               reinterpret_cast<uint8_t*>(scaler.SourceRow()), sw * 4);
        scaler.ScaleSourceRow(dst + ptrdiff_t(y) * dstStride);
    }
}

TEST(ArgbScalerTest, EveryPixelIsTheBlendOfItsFourTaps) {
    if (!CArgbScaler::Available()) GTEST_SKIP() << "no AVX2 here";
    struct Case {
        int sw, sh, dw, dh;
        bool reach = true;
    };
    constexpr Case kCases[] = {
        {352, 288, 316, 232},   // a D1 sub picture halved, into a pane of layout 16
        {352, 288, 176, 145},   // exactly half the width: still in reach
        {33, 5, 17, 3},         // a little over half
        {100, 7, 8, 2, false},  // one group, an eighth of the width: out of reach
        {100, 7, 7, 2, false},  // narrower than a group
        {64, 4, 64, 4},         // the same size
        {19, 3, 27, 6},         // enlarged, a short last group
        {1, 1, 9, 2},           // one pixel stretched
        {704, 576, 1036, 582},  // enlarged to a full screen's pane
        {300, 20, 299, 21},
    };
    std::mt19937 random(7);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        std::vector<uint32_t> src(size_t(c.sw) * c.sh);
        for (uint32_t& p : src) p = random() | 0xFF000000u;
        CArgbScaler scaler;
        ASSERT_EQ(scaler.Prepare(c.sw, c.dw), c.reach);
        if (!c.reach) continue;
        // Rows wider than the picture, guards after the last: nothing outside dw pixels of a row written.
        const int stride = c.dw + 5;
        constexpr uint32_t kUnwritten = 0x00BADBADu;
        std::vector<uint32_t> out(size_t(stride) * c.dh + 64, kUnwritten);
        Scale(scaler, reinterpret_cast<const uint8_t*>(src.data()), c.sw, c.sh,
              reinterpret_cast<uint8_t*>(out.data()), stride * 4, c.dh);
        const std::vector<uint32_t> want = Reference(src, c.sw, c.sh, c.dw, c.dh);
        int wrong = 0, written = 0;
        for (int y = 0; y < c.dh; ++y) {
            for (int x = 0; x < c.dw; ++x) wrong += out[size_t(y) * stride + x] != want[size_t(y) * c.dw + x];
            for (int x = c.dw; x < stride; ++x) written += out[size_t(y) * stride + x] != kUnwritten;
        }
        for (size_t i = size_t(stride) * c.dh; i < out.size(); ++i) written += out[i] != kUnwritten;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(written, 0);
    }
}

TEST(ArgbScalerTest, TapsLineUpPixelCentresAndHoldAtTheEdges) {
    // Half size: each output pixel sits between two source pixels.
    EXPECT_EQ(CArgbScaler::TapOf(0, 8, 4).first, 0);
    EXPECT_EQ(CArgbScaler::TapOf(0, 8, 4).weight, 32);
    EXPECT_EQ(CArgbScaler::TapOf(3, 8, 4).first, 6);
    // Doubled: the first and last output pixels are held at the edge pixels.
    EXPECT_EQ(CArgbScaler::TapOf(0, 4, 8).first, 0);
    EXPECT_EQ(CArgbScaler::TapOf(0, 4, 8).weight, 0);
    EXPECT_EQ(CArgbScaler::TapOf(7, 4, 8).first, 3);
    EXPECT_EQ(CArgbScaler::TapOf(7, 4, 8).weight, 0);
    // The same size: every pixel is its own.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CArgbScaler::TapOf(i, 5, 5).weight, 0);
}

}  // namespace
