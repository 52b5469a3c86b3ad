#pragma once
// Test pictures: a short H.264 stream made with the libx264 encoder of libavcodec (no B-frames,
// a key frame every `gop` pictures), and writers of the two recording layouts.
#include <cstdint>
#include <string>
#include <vector>

struct EncodedFrame {
    std::vector<uint8_t> data;
    bool key = false;
};

// `count` pictures of a moving gradient; empty when no H.264 encoder is available.
std::vector<EncodedFrame> EncodeTestStream(int width, int height, int count, int gop = 25);
// `count` pictures as a camera sends them: Main profile with CABAC at about 2 bits per pixel and second,
// a still scene with sensor noise and a moving object. Far slower to decode than the gradient.
std::vector<EncodedFrame> EncodeCameraStream(int width, int height, int count, int gop = 25);

// A stream container: header, the frames 40 ms apart with one G.711 audio frame after each picture,
// and the closing index unless `closed` is false. Timestamps start at `firstTime`.
void WriteStreamContainer(const std::string& path, int width, int height,
                          const std::vector<EncodedFrame>& frames, bool closed, uint32_t firstTime = 123456);
// An AVI file in the writer's layout (25 fps, G.711 audio), closed: idx1 lists every chunk.
void WriteAviFile(const std::string& path, int width, int height, const std::vector<EncodedFrame>& frames);
