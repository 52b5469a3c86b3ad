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
    bool moviSized = false;           // the movi list's size is set: the file was finished
    std::vector<AviChunkRef> chunks;  // in file order, video and audio
    uint32_t headerFrames = 0;        // total frames the main header gives
    bool hasIndex = false;            // idx1 present after movi
    uint32_t videoRate = 0, videoScale = 0;  // the video stream header's rate / scale: frames per second
    uint16_t audioFormat = 0;         // the audio stream format's tag (7 G.711 mu-law, 6 A-law, 0x45 G.726)
    uint32_t audioByteRate = 0;       // its average bytes per second; 0 without an audio stream
    uint64_t audioBytes = 0;          // data of the audio chunks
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
// The RIFF layout alone, without decoding (the opened..durationSec fields stay unset).
AviScan ScanAviLayout(const std::string& path);

// The bytes of one chunk's data.
bool ReadChunk(const std::string& path, const AviChunkRef& chunk, std::vector<uint8_t>* out);
