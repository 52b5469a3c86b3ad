/*
 * Builds recording files as byte vectors in memory and moves such vectors to and from disk.
 * MakeContainer appends its records front to back and notes where each key frame starts for the
 * trailer. MakeAvi begins with a zeroed header block, appends the chunks while it gathers their
 * index, and fills in the counts and sizes at the end, once they are known. AviChunkOffsets
 * repeats MakeAvi's size arithmetic without building a file, so the two must change together.
 */
#include "fixtures.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

// The terminating NUL is left out, so a four-letter tag adds exactly four bytes.
static void AppendText(Bytes* b, const char* text) {
    b->insert(b->end(), text, text + strlen(text));
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty vector.
Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes MakeContainer(int frames, size_t payload) {
    Bytes b;
    AppendText(&b, "ZBVS");
    AppendLe32(&b, 704);
    AppendLe32(&b, 576);
    AppendLe32(&b, 1);
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (int i = 0; i < frames; ++i) {
        bool key = i % 10 == 0;
        // Taken before the frame header is appended, so the offset is that of the "ZBVF" tag. With
        // 100-byte payloads frame 10 is noted at 16 + 10 * 116 = 1176, time 400.
        if (key) keys.push_back({static_cast<uint32_t>(b.size()), static_cast<uint32_t>(i * 40)});
        AppendText(&b, "ZBVF");
        AppendLe32(&b, static_cast<uint32_t>(payload));
        AppendLe32(&b, static_cast<uint32_t>(i * 40));
        AppendLe32(&b, key ? 1 : 0);
        for (size_t j = 0; j < payload; ++j) b.push_back(static_cast<uint8_t>((i * 7 + j * 13) & 0xFF));
    }
    // Index trailer: "ZBFI", index bytes, duration, reserved, then 25,000 entries of {offset, time}.
    AppendText(&b, "ZBFI");
    AppendLe32(&b, 200000);
    // The start time of the last frame: 50 frames give 1960. Without the test, zero frames would
    // turn -40 into a huge unsigned number.
    AppendLe32(&b, frames > 0 ? static_cast<uint32_t>((frames - 1) * 40) : 0);
    AppendLe32(&b, 0);
    size_t at = b.size();
    // The table has its full 25,000 * 8 bytes however few key frames there are; unused entries
    // stay zero.
    b.resize(at + 200000, 0);
    for (size_t i = 0; i < keys.size() && i < 25000; ++i) {
        PutLe32(&b, at + i * 8, keys[i].first);
        PutLe32(&b, at + i * 8 + 4, keys[i].second);
    }
    return b;
}

AviChunk VideoChunk(bool key, size_t size, uint8_t fill) {
    AviChunk c;
    c.video = true;
    c.data.assign(size, fill);
    // The fifth byte carries the H.264 unit type, and MakeAvi reads it back to tell key frames. A
    // chunk shorter than five bytes gets a cut start code and never counts as key.
    const uint8_t start[5] = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x67 : 0x41)};
    if (size > 0) memcpy(c.data.data(), start, std::min<size_t>(5, size));
    return c;
}

AviChunk AudioChunk(size_t size, uint8_t fill) {
    AviChunk c;
    c.video = false;
    c.data.assign(size, fill);
    return c;
}

static size_t Padded(size_t n) {
    return n + (n & 1);
}

std::vector<size_t> AviChunkOffsets(const std::vector<AviChunk>& chunks) {
    std::vector<size_t> out;
    // The length of MakeAvi's header. Chunks of 500 and 81 bytes start at 326 and 834, and a third
    // would start at 834 + 8 + 82 = 924.
    size_t at = 326;
    for (const AviChunk& c : chunks) {
        out.push_back(at);
        at += 8 + Padded(c.data.size());
    }
    return out;
}

Bytes MakeAvi(const std::vector<AviChunk>& chunks, const AviOptions& o) {
    Bytes b(326, 0);
    // Writes inside the 326 bytes without growing them. A handler longer than four characters
    // would run into the field behind it.
    auto text = [&](size_t at, const std::string& t) { memcpy(b.data() + at, t.data(), t.size()); };
    text(0, "RIFF");
    text(8, "AVI ");
    text(12, "LIST");
    // List sizes count from just behind the size field: 20 + 294 = 314, where the movi list
    // starts. The two strl lists end likewise at 96 + 116 = 212 and 220 + 94 = 314.
    PutLe32(&b, 16, 294);
    text(20, "hdrl");
    text(24, "avih");
    PutLe32(&b, 28, 56);
    PutLe32(&b, 32, o.usPerFrame);
    PutLe32(&b, 44, 0x130);
    PutLe32(&b, 56, 2);
    PutLe32(&b, 64, o.width);
    PutLe32(&b, 68, o.height);
    text(88, "LIST");
    PutLe32(&b, 92, 116);
    text(96, "strl");
    text(100, "strh");
    PutLe32(&b, 104, 56);
    text(108, "vids");
    text(112, o.videoHandler);
    PutLe32(&b, 128, 1);
    // Whole frames per second: 40000 gives 25, anything above 1,000,000 gives 0. usPerFrame must
    // not be 0.
    PutLe32(&b, 132, 1000000 / o.usPerFrame);
    text(164, "strf");
    PutLe32(&b, 168, 40);
    PutLe32(&b, 172, 40);
    text(212, "LIST");
    PutLe32(&b, 216, 94);
    text(220, "strl");
    text(224, "strh");
    PutLe32(&b, 228, 56);
    text(232, "auds");
    text(236, o.audioHandler);
    text(288, "strf");
    PutLe32(&b, 292, 18);
    // WAVEFORMATEX: tag, channels, rate, byte rate, block align, bits, extra size
    b[296] = 69;
    b[298] = 1;
    PutLe32(&b, 300, 8000);
    PutLe32(&b, 304, 2000);
    b[308] = 1;
    b[310] = 2;
    b[312] = 18;
    text(314, "LIST");
    text(322, "movi");
    Bytes index;
    uint32_t videoFrames = 0, audioBytes = 0;
    for (const AviChunk& c : chunks) {
        size_t at = b.size();
        bool key = c.video && c.data.size() >= 5 && c.data[4] == 0x67;
        b.insert(b.end(), {0, 0, 0, 0});
        memcpy(b.data() + at, c.video ? "00dc" : "01wb", 4);
        // The stored size includes the padding byte, here and in the index, while audioBytes
        // counts the data alone.
        AppendLe32(&b, static_cast<uint32_t>(Padded(c.data.size())));
        b.insert(b.end(), c.data.begin(), c.data.end());
        if (c.data.size() & 1) b.push_back(0);
        index.insert(index.end(), c.video ? "00dc" : "01wb", (c.video ? "00dc" : "01wb") + 4);
        AppendLe32(&index, key ? 16 : 0);
        // Index offsets count from the start of the file, not from the movi list.
        AppendLe32(&index, static_cast<uint32_t>(at));
        AppendLe32(&index, static_cast<uint32_t>(Padded(c.data.size())));
        if (c.video)
            ++videoFrames;
        else
            audioBytes += static_cast<uint32_t>(c.data.size());
    }
    // An unfinished file keeps zeros in its counts and in the RIFF and movi sizes, and has no
    // idx1.
    if (!o.finished) return b;
    // Measured before idx1 is appended, which lies outside the movi list. The 4 added below is the
    // "movi" word itself.
    uint32_t moviBytes = static_cast<uint32_t>(b.size() - 326);
    PutLe32(&b, 48, videoFrames);
    PutLe32(&b, 140, videoFrames);
    PutLe32(&b, 264, audioBytes);
    PutLe32(&b, 318, moviBytes + 4);
    AppendText(&b, "idx1");
    AppendLe32(&b, static_cast<uint32_t>(index.size()));
    b.insert(b.end(), index.begin(), index.end());
    // Set last, since it covers idx1 too; the 8 bytes left out are "RIFF" and this field.
    PutLe32(&b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}
