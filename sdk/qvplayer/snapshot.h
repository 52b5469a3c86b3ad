#pragma once
// Snapshots of the last picture: 24-bit BMP and JPEG (libjpeg).
#include <string>

#include "sdk/qvplayer/h264_decoder.h"

bool WriteBmpFile(const std::string& path, const RgbPicture& picture);
bool WriteJpegFile(const std::string& path, const RgbPicture& picture, int quality);
