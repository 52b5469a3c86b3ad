#pragma once
// H.264 through libavcodec's libx264 encoder: Annex B output, no B-frames, SPS and PPS repeated
// before every key frame (so each key frame begins 00 00 00 01 67), key frames at a fixed interval.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/camsim/test_picture.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

struct EncodedFrame {
    std::vector<uint8_t> data;
    bool key = false;
};

class CH264Encoder {
  public:
    CH264Encoder() = default;
    ~CH264Encoder() { Close(); }
    CH264Encoder(const CH264Encoder&) = delete;
    CH264Encoder& operator=(const CH264Encoder&) = delete;

    // False (and *error set) when the encoder cannot be opened.
    bool Open(int width, int height, int frameRate, int kbps, int keyInterval, std::string* error);
    void Close();
    bool IsOpen() const { return m_ctx != nullptr; }

    // The picture to fill before Encode.
    YuvPlanes Picture();
    // Encodes the picture; forceKey asks for an IDR frame now. Appends what the encoder produced.
    bool Encode(bool forceKey, std::vector<EncodedFrame>* out);

  private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_pts = 0;
};
