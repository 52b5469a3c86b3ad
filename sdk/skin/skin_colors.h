#pragma once
// The skin's palette, shared by the library and the picture generator so that both agree.
#include <cstdint>

struct SkinRgb {
    uint8_t r, g, b;
};
inline constexpr SkinRgb kSkinDialog{36, 42, 51};
inline constexpr SkinRgb kSkinControl{27, 32, 39};
inline constexpr SkinRgb kSkinText{222, 228, 235};
inline constexpr SkinRgb kSkinAccent{58, 132, 214};
inline constexpr SkinRgb kSkinAccentDark{30, 78, 140};
inline constexpr SkinRgb kSkinEdge{70, 80, 94};

// The live-view toolbar's buttons.
inline constexpr int kSkinLiveToolbarBitmapIds[13] = {0x73, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B,
                                                      0x83, 0x87, 0xA0, 0xA1, 0xB1, 0xD6};
