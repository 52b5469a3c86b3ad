#include "sdk/skin/skin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sdk/skin/skin_colors.h"

namespace {

TEST(SkinTest, EveryBitmapIdLoads) {
    for (const int* ids : {kSkinSharedBitmapIds, kSkinNavBarBitmapIds}) {
        const size_t count =
            ids == kSkinSharedBitmapIds ? std::size(kSkinSharedBitmapIds) : std::size(kSkinNavBarBitmapIds);
        for (size_t i = 0; i < count; ++i) {
            QV_SKIN_BITMAP b;
            ASSERT_EQ(QV_SKIN_LoadBitmap(ids[i], &b), 0) << ids[i];
            EXPECT_GT(b.width, 0);
            EXPECT_GT(b.height, 0);
            EXPECT_EQ(b.stride, b.width * 4);
            ASSERT_NE(b.pixels, nullptr);
            QV_SKIN_FreeBitmap(&b);
            EXPECT_EQ(b.pixels, nullptr);
        }
    }
}

TEST(SkinTest, LayoutsTheControlsRelyOn) {
    QV_SKIN_BITMAP b;
    ASSERT_EQ(QV_SKIN_LoadBitmap(107, &b), 0);  // the dialog frame is cut at fixed places
    EXPECT_GE(b.width, 98);
    EXPECT_GE(b.height, 90);
    QV_SKIN_FreeBitmap(&b);
    ASSERT_EQ(QV_SKIN_LoadBitmap(130, &b), 0);  // 9 x 3 square cells
    EXPECT_EQ(b.width % 9, 0);
    EXPECT_EQ(b.height, b.width / 9 * 3);
    QV_SKIN_FreeBitmap(&b);
    ASSERT_EQ(QV_SKIN_LoadBitmap(134, &b), 0);  // header: edges from columns 0-1 and 3-4
    EXPECT_GE(b.width, 5);
    QV_SKIN_FreeBitmap(&b);
    // Buttons hold six images stacked; where a window sizes the button, the image has that size
    // (0: any). Sliders are single pictures of the slider's height.
    const struct {
        int id, width, height, images;
    } cases[] = {
        {108, 0, 0, 6},   {109, 35, 18, 6}, {114, 35, 18, 6}, {175, 35, 18, 6}, {124, 0, 0, 6},
        {129, 0, 0, 6},   {136, 5, 51, 6},  {169, 0, 25, 6},  {170, 0, 25, 6},  {173, 17, 17, 6},
        {172, 17, 17, 6}, {174, 17, 17, 6}, {176, 17, 17, 6}, {168, 0, 0, 6},   {163, 0, 0, 6},
        {180, 0, 10, 1},  {179, 0, 10, 1},  {178, 0, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(QV_SKIN_LoadBitmap(c.id, &b), 0);
        EXPECT_EQ(b.height % c.images, 0);
        if (c.width) {
            EXPECT_EQ(b.width, c.width);
        }
        if (c.height) {
            EXPECT_EQ(b.height / c.images, c.height);
        }
        QV_SKIN_FreeBitmap(&b);
    }
    // The slider thumb's corner colour is its transparent one: black there, and nowhere inside.
    ASSERT_EQ(QV_SKIN_LoadBitmap(178, &b), 0);
    EXPECT_EQ(b.pixels[0] & 0xFFFFFF, 0u);
    EXPECT_NE(b.pixels[b.height / 2 * b.width + b.width / 2] & 0xFFFFFF, 0u);
    QV_SKIN_FreeBitmap(&b);
}

TEST(SkinTest, UnknownIdsAndColours) {
    QV_SKIN_BITMAP b;
    EXPECT_EQ(QV_SKIN_LoadBitmap(999, &b), -1);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(QV_SKIN_LoadBitmap(108, nullptr), -1);
    // Text must stand out from the dialog and control backgrounds.
    auto luma = [](uint32_t c) { return (c & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + ((c >> 16) & 0xFF); };
    EXPECT_GT(luma(QV_SKIN_GetTextColor()), luma(QV_SKIN_GetDialogColor()) * 3);
    EXPECT_GT(luma(QV_SKIN_GetTextColor()), luma(QV_SKIN_GetControlColor()) * 3);
}

}  // namespace

namespace {

// The PTZ panels' buttons: six stacked images each, pad and lens 35 x 35, the rest 30 x 30.
TEST(SkinTest, PtzButtonsLoadAtTheirSizes) {
    const int pad[] = {0x6E, 0x6F, 0x70, 0x71, 0x89, 0x8A, 0x9D, 0x9E, 0x9F, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA};
    for (int id : kSkinPtzBitmapIds) {
        SCOPED_TRACE(id);
        QV_SKIN_BITMAP b;
        ASSERT_EQ(QV_SKIN_LoadBitmap(id, &b), 0);
        const int side = std::find(std::begin(pad), std::end(pad), id) != std::end(pad) ? 35 : 30;
        EXPECT_EQ(b.width, side);
        EXPECT_EQ(b.height, side * 6);
        QV_SKIN_FreeBitmap(&b);
    }
}

}  // namespace
