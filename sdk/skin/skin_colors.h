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

// The playback bar's own button pictures.
inline constexpr int kSkinPlaybackBarBitmapIds[9] = {135, 160, 115, 119, 177, 153, 154, 116, 187};
