#pragma once
// What the soak learns of one recording file: its chunks read straight from the RIFF layout with camsim's
// stamps in its video frames, and what libavformat and libavcodec make of it (every packet read to the
// end of the file and decoded).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/soak/frame_gaps.h"

struct AviChunkRef {
    bool video = false;
    bool key = false;
    uint64_t offset = 0;  // of the data, past the 8-byte chunk header
    uint32_t size = 0;
};

struct AviScan {
    bool riffOk = false;              // RIFF/AVI header and a movi list found
    std::vector<AviChunkRef> chunks;  // in file order, video and audio
    uint32_t headerFrames = 0;        // total frames the main header gives
    bool hasIndex = false;            // idx1 present after movi
    FileStamps stamps;                // of the video chunks, in file order

    bool opened = false;     // libavformat opened it and found a video stream
    bool readToEnd = false;  // packets read until end of file without an error
    int videoPackets = 0;
    int decodedFrames = 0;
    int decodeErrors = 0;
    double durationSec = 0;  // video packets times the frame duration
    std::string error;
};

AviScan ScanAvi(const std::string& path);

// The bytes of one chunk's data.
bool ReadChunk(const std::string& path, const AviChunkRef& chunk, std::vector<uint8_t>* out);
