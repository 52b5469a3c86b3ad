#pragma once
// H.264 pictures in, 32-bit RGB pictures out (libavcodec + libswscale).
#include <cstddef>
#include <cstdint>
#include <vector>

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

class CH264Decoder {
  public:
    CH264Decoder();
    ~CH264Decoder();
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    bool Ok() const { return m_ctx != nullptr; }
    // Decodes one access unit; true when it produced a picture, converted into `out`.
    // Until the first key frame (and after an error or Flush) other frames are dropped.
    bool Decode(const uint8_t* data, size_t length, bool keyFrame, RgbPicture* out);
    // Forgets reference pictures (a new stream, a seek).
    void Flush();
    uint64_t Decoded() const { return m_decoded; }
    uint64_t Dropped() const { return m_dropped; }

  private:
    bool Convert(RgbPicture* out);

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    std::vector<uint8_t> m_input;  // the access unit with the decoder's padding
    bool m_waitKey = true;
    uint64_t m_decoded = 0;
    uint64_t m_dropped = 0;
};
