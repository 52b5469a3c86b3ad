#pragma once
// H.264 pictures in, decoded (YUV) pictures out (libavcodec); CPictureConverter turns a part of one into
// 32-bit RGB at any size (libswscale) in one pass.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/qvplayer/display_geometry.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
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
    // A planar YUV picture is scaled in YUV and converted to RGB at the destination's size: swscale's
    // direct scaling to RGB is slower, and for an odd destination width several times slower.
    bool Convert(const AVFrame* frame, const QvRegion& source, int dstW, int dstH, uint8_t* dst, int stride);
    // The whole frame at its own size.
    bool ConvertWhole(const AVFrame* frame, RgbPicture* out);

  private:
    // One swscale context and what it was made for (sws_getCachedContext cannot be relied on to reuse
    // a context: full-range sources are rewritten inside it, so every call would build a new one).
    struct Stage {
        SwsContext* ctx = nullptr;
        int made[7] = {};
        ~Stage();
        SwsContext* Get(int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat, int flags);
    };
    Stage m_scale;     // YUV to YUV at the destination's size
    Stage m_colour;    // YUV to RGB, same size
    AVFrame* m_scaled = nullptr;  // the scaled YUV picture
};

class CH264Decoder {
  public:
    CH264Decoder();
    ~CH264Decoder();
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    bool Ok() const { return m_ctx != nullptr; }
    // Decodes one access unit; true when it produced a picture (then Picture()).
    // Until the first key frame (and after an error or Flush) other frames are dropped.
    bool Decode(const uint8_t* data, size_t length, bool keyFrame);
    // The last picture decoded; valid until the next Decode or Flush.
    const AVFrame* Picture() const { return m_picture; }
    int Width() const;
    int Height() const;
    // Forgets reference pictures (a new stream, a seek).
    void Flush();
    uint64_t Decoded() const { return m_decoded; }
    uint64_t Dropped() const { return m_dropped; }

  private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_picture = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<uint8_t> m_input;  // the access unit with the decoder's padding
    bool m_waitKey = true;
    // Read by ReadParam on other threads while the worker decodes.
    std::atomic<uint64_t> m_decoded{0};
    std::atomic<uint64_t> m_dropped{0};
};
