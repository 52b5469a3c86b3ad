#pragma once
// The moving picture of a simulated camera: a drifting colour field, a bouncing box and text lines
// (camera, channel, stream, clock), drawn straight into YUV 4:2:0 planes.
#include <cstdint>
#include <string>
#include <vector>

struct YuvPlanes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    int yStride;
    int uvStride;
    int width;
    int height;
};

// hue 0..255 tints the background so cameras look different.
void RenderTestPicture(const YuvPlanes& p, int64_t frame, int hue, const std::vector<std::string>& lines);
