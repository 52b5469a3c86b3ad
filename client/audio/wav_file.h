#pragma once
// RIFF/WAVE reader for the alarm sounds: uncompressed PCM, 8 or 16 bits, mono or stereo, any rate.
// Every chunk is checked against the end of the bytes before it is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WAVE_SOUND {
    int sampleRate = 0;
    int channels = 0;               // 1 or 2
    int bitsPerSample = 0;          // 8: unsigned samples, 16: signed little-endian
    const uint8_t* data = nullptr;  // the samples, whole frames only; points into the parsed bytes
    size_t dataBytes = 0;

    int FrameBytes() const { return channels * bitsPerSample / 8; }
    size_t Frames() const { return FrameBytes() > 0 ? dataBytes / FrameBytes() : 0; }
};

// Larger files are refused rather than read into memory.
inline constexpr size_t kMaxWaveFileBytes = size_t{64} << 20;

// Parses a WAVE file held in memory. False when it is not a PCM file of the kinds above or when a chunk
// reaches past the end of the bytes (or of the RIFF chunk, when that ends first).
bool ParseWave(const uint8_t* bytes, size_t size, WAVE_SOUND* out);

// Reads and parses the file at `path`; `storage` keeps the bytes that `out->data` points into.
bool LoadWave(const std::string& path, std::vector<uint8_t>* storage, WAVE_SOUND* out);
