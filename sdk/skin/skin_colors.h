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
// The PTZ panels' and the PTZ control dialog's buttons.
inline constexpr int kSkinPtzBitmapIds[] = {0x6E, 0x6F, 0x70, 0x71, 0x89, 0x8A, 0x9B, 0x9C, 0x9D, 0x9E,
                                            0x9F, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC8, 0xC9, 0xCA,
                                            0xCB, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3};

// The live-view toolbar's buttons.
inline constexpr int kSkinLiveToolbarBitmapIds[13] = {0x73, 0x75, 0x76, 0x77, 0x78, 0x7A, 0x7B,
                                                      0x83, 0x87, 0xA0, 0xA1, 0xB1, 0xD6};
