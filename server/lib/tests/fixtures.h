#pragma once
// Recording files for the tests, written byte by byte from the documented layouts (not from the
// server's own structures): the stream container and the client's AVI files.
#include <cstdint>
#include <string>
#include <vector>

#include "server/lib/viewer/le_bytes.h"

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

// A container file: header, `frames` video frames of `payload` bytes (every tenth a key frame), then
// the key-frame index trailer. Payload bytes vary so that offsets can be told apart.
Bytes MakeContainer(int frames, size_t payload);

struct AviChunk {
    bool video = true;
    Bytes data;
};

// A video chunk whose data begins with an H.264 start code and, for a key frame, a sequence parameter set.
AviChunk VideoChunk(bool key, size_t size, uint8_t fill);
AviChunk AudioChunk(size_t size, uint8_t fill);

struct AviOptions {
    uint32_t usPerFrame = 40000;
    uint32_t width = 704, height = 576;
    std::string videoHandler = "x264";
    std::string audioHandler = "g726";
    bool finished = true;  // counts, movi size and idx1 written
};

// The client writer's layout: header up to offset 326, chunks padded to even sizes, idx1 at the end.
Bytes MakeAvi(const std::vector<AviChunk>& chunks, const AviOptions& options = {});

// The file offset of each chunk's header in a file made by MakeAvi.
std::vector<size_t> AviChunkOffsets(const std::vector<AviChunk>& chunks);
