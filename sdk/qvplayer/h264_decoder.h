#pragma once
// H.264 pictures in, decoded (YUV) pictures out (libavcodec); CPictureConverter (picture_converter.h)
// turns a part of one into 32-bit RGB at any size.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/qvplayer/picture_converter.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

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
