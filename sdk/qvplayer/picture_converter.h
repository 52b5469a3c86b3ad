#pragma once
// A part of a decoded (YUV) picture scaled and converted to 32-bit RGB at any size: libyuv for the planar
// 8-bit formats H.264 gives (halved in YUV while the destination is at most half the size, converted, then
// scaled bilinearly: blended between rows in YUV and across as 32-bit pixels by CArgbScaler, or converted
// whole and scaled by libyuv where that cannot run), libswscale for any other format.
#include <cstdint>
#include <vector>

#include "sdk/qvplayer/argb_scaler.h"
#include "sdk/qvplayer/display_geometry.h"

struct AVFrame;
struct SwsContext;

// A picture in QVP_PICTURE's pixel layout (0xFFRRGGBB, native order), tightly packed.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool Empty() const { return width <= 0 || height <= 0; }
};

class CPictureConverter {
  public:
    CPictureConverter() = default;
    ~CPictureConverter();
    CPictureConverter(const CPictureConverter&) = delete;
    CPictureConverter& operator=(const CPictureConverter&) = delete;

    // Scales the part `source` of `frame` to dstW x dstH 32-bit pixels at `dst` (`stride` bytes a row).
    // Writes exactly dstW pixels of each of the dstH rows and nothing else, whatever the width.
    bool Convert(const AVFrame* frame, const QvRegion& source, int dstW, int dstH, uint8_t* dst, int stride);
    // The whole frame at its own size.
    bool ConvertWhole(const AVFrame* frame, RgbPicture* out);

  private:
    bool ConvertWithSwscale(const AVFrame* frame, const QvRegion& source, int dstW, int dstH, uint8_t* dst,
                            int stride);

    std::vector<uint8_t> m_halves[2];  // the YUV picture halved, once or more (each halving reads the other)
    std::vector<uint8_t> m_rows;       // one output row's blended Y, U and V rows (CArgbScaler's path)
    CArgbScaler m_scaler;              // the scaling across, where the CPU has the vector code for it
    std::vector<uint8_t> m_rgb;        // the converted picture before its last scaling (libyuv's path)
    // The libswscale fallback: its context and what it was made for (sws_getCachedContext rebuilds a
    // context for every full-range source), and the padded picture it writes into: its vector code may
    // write up to a vector past a row's end, and past the last row that would be past the buffer.
    SwsContext* m_sws = nullptr;
    int m_swsMade[6] = {};
    std::vector<uint8_t> m_swsOut;
};
