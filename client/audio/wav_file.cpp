/*
 * Walks the chunks of a RIFF file held in memory until both a format and a data chunk have been
 * seen, in either order, and describes the samples without copying them. LoadWave reads a file
 * into a buffer and hands it to ParseWave, which leaves the format chunk to ParseFormat. The
 * resulting data pointer aims into those bytes, so they must outlive it.
 */
#include "client/audio/wav_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kFormatPcm = 1;
constexpr uint32_t kMaxSampleRate = 768000;  // keeps the playing-time arithmetic sane

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsId(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

bool ParseFormat(const uint8_t* p, size_t length, WAVE_SOUND* out) {
    if (length < 16 || Le16(p) != kFormatPcm) return false;
    const int channels = Le16(p + 2);
    const uint32_t rate = Le32(p + 4);
    const int blockAlign = Le16(p + 12);
    const int bits = Le16(p + 14);
    if (channels != 1 && channels != 2) return false;
    if (bits != 8 && bits != 16) return false;
    if (rate == 0 || rate > kMaxSampleRate) return false;
    // 16-bit stereo must state 2 * 16 / 8 = 4, the same value FrameBytes() computes later.
    if (blockAlign != channels * bits / 8) return false;
    out->channels = channels;
    out->sampleRate = static_cast<int>(rate);
    out->bitsPerSample = bits;
    return true;
}

}  // namespace

bool ParseWave(const uint8_t* bytes, size_t size, WAVE_SOUND* out) {
    if (bytes == nullptr || out == nullptr || size < 12) return false;
    if (!IsId(bytes, "RIFF") || !IsId(bytes + 8, "WAVE")) return false;
    // The RIFF size leaves out its own 8-byte header. A stated size of 3 gives an end of 11, too
    // short for the "WAVE" id.
    const size_t end = std::min<size_t>(size, size_t{8} + Le32(bytes + 4));
    if (end < 12) return false;

    WAVE_SOUND sound;
    bool haveFormat = false;
    bool haveData = false;
    size_t pos = 12;
    while (pos + 8 <= end && !(haveFormat && haveData)) {
        const uint8_t* chunk = bytes + pos;
        const size_t length = Le32(chunk + 4);
        const size_t body = pos + 8;
        // The loop condition keeps body <= end, so this subtraction cannot wrap, whereas body +
        // length might.
        if (length > end - body) return false;
        if (IsId(chunk, "fmt ")) {
            if (haveFormat || !ParseFormat(bytes + body, length, &sound)) return false;
            haveFormat = true;
        } else if (IsId(chunk, "data")) {
            sound.data = bytes + body;
            sound.dataBytes = length;
            haveData = true;
        }
        // Chunks are padded to an even length; the pad byte of the last chunk may be missing.
        pos = body + length + (length & 1);
    }
    if (!haveFormat || !haveData) return false;
    // Done after the loop because the data chunk may come before the format: 10 bytes in 4-byte
    // frames become 8.
    sound.dataBytes -= sound.dataBytes % sound.FrameBytes();  // a partial last frame is not played
    *out = sound;
    return true;
}

bool LoadWave(const std::string& path, std::vector<uint8_t>* storage, WAVE_SOUND* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok =
        size >= 0 && static_cast<unsigned long>(size) <= kMaxWaveFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        // An empty file passes here with 0 == 0 and is refused by ParseWave's size check.
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok) return false;
    *storage = std::move(bytes);
    // Parsing the caller's buffer keeps out->data valid after the return; a failed parse has
    // already replaced the storage.
    return ParseWave(storage->data(), storage->size(), out);
}
