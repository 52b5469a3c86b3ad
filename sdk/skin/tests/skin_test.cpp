#include "sdk/skin/skin.h"

#include <gtest/gtest.h>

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
    for (int id : {108, 109, 124, 129, 168, 163}) {  // six images stacked
        ASSERT_EQ(QV_SKIN_LoadBitmap(id, &b), 0);
        EXPECT_EQ(b.height % 6, 0) << id;
        QV_SKIN_FreeBitmap(&b);
    }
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
