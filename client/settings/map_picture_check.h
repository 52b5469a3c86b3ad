#pragma once
// Map pictures are files a user picks: before one is decoded, its header must describe a picture the
// e-map page can show (at most kMaxMapPictureSide on each side) whose pixel data the file really holds.
#include <string_view>

inline constexpr int kMaxMapPictureSide = 8192;

// True for a BMP file whose header passes those checks; the decoder still has the last word.
bool MapPictureHeaderOk(std::string_view file);
