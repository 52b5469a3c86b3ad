/*
 * Checks the WAVE parser against files assembled in memory, so that a single field can be made
 * wrong while the rest stays valid. Small builders nest: samples and format fields become chunks,
 * and chunks are wrapped into a RIFF file. Parse then hands the result to ParseWave in a block of
 * exactly its size. The last two tests go through LoadWave instead, one with a file it writes
 * itself and one with the alarm sounds in the program folder.
 */
#include "client/audio/wav_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first; bits above the sixteenth are dropped.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, so 0x12345678 is stored as 78 56 34 12.
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// The id must have at least four characters. The size field counts the body without its pad byte:
// a body of 5 bytes records 5 but takes 8 + 5 + 1 = 14 bytes in the file. With pad false an odd
// chunk ends unpadded.
Bytes Chunk(const char* id, const Bytes& body, bool pad = true) {
    Bytes b(id, id + 4);
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && body.size() % 2) b.push_back(0);
    return b;
}

// The 16-byte body of a format chunk. Left at -1, the block align is worked out, for example 2 *
// 16 / 8 = 4 for 16-bit stereo; another value is written as given, so a test can make it
// contradict the other fields.
Bytes Fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, int blockAlign = -1) {
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    const uint32_t align = blockAlign >= 0 ? static_cast<uint32_t>(blockAlign) : channels * bits / 8;
    Put32(b, rate * align);
    Put16(b, align);
    Put16(b, bits);
    return b;
}

// The step of 7 gives 256 different bytes before the pattern repeats, so data taken from a wrong
// offset does not compare equal.
Bytes Samples(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

// RIFF/WAVE around the given chunks; riffSize < 0 writes the true size.
Bytes Riff(const std::vector<Bytes>& chunks, int64_t riffSize = -1) {
    Bytes body;
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 header bytes but counts the 4 of "WAVE", hence the 4
    // added to the chunks.
    Put32(b, static_cast<uint32_t>(riffSize >= 0 ? riffSize : static_cast<int64_t>(body.size() + 4)));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The smallest ordinary layout: 12 bytes of RIFF header, 24 of format chunk and 8 of data header
// put the samples at offset 44.
Bytes Simple(size_t dataBytes = 100) {
    return Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("data", Samples(dataBytes))});
}

// Parses from a heap block of exactly the file's size, so the sanitizer sees any read past its end.
bool Parse(const Bytes& file, WAVE_SOUND* out) {
    // An empty file still gets one byte, though ParseWave is told the size is 0.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size() + (file.empty() ? 1 : 0)]);
    if (!file.empty()) std::memcpy(exact.get(), file.data(), file.size());
    WAVE_SOUND sound;
    const bool ok = ParseWave(exact.get(), file.size(), &sound);
    // The parsed pointer leads into the temporary block, which is freed on return. The same offset
    // is applied to the caller's bytes, so the result is usable as long as `file` lives.
    if (ok && out) {
        *out = sound;
        out->data = file.data() + (sound.data - exact.get());  // rebased for the caller
    }
    return ok;
}

TEST(WavFile, ReadsGoodFiles) {
    const Bytes fmtMono8 = Chunk("fmt ", Fmt(1, 1, 11025, 8));
    const Bytes fmtStereo16 = Chunk("fmt ", Fmt(1, 2, 44100, 16));
    Bytes fmtExtended = Fmt(1, 1, 8000, 16);  // 18-byte fmt with cbSize = 0
    Put16(fmtExtended, 0);
    struct Case {
        const char* name;
        Bytes file;
        int rate, channels, bits;
        // Where the samples start, counted from the beginning of the file. With the LIST chunk
        // that is 12 + 24 + 14 + 8 = 58, the 14 being 8 of header, 5 of body and 1 of padding. The
        // byte count covers whole frames only: 11 bytes of 16-bit stereo hold two frames of 4, so
        // 8 remain.
        size_t dataOffset, dataBytes;
    } cases[] = {
        {"8-bit mono", Riff({fmtMono8, Chunk("data", Samples(7))}), 11025, 1, 8, 44, 7},
        {"16-bit stereo", Riff({fmtStereo16, Chunk("data", Samples(400))}), 44100, 2, 16, 44, 400},
        {"18-byte fmt", Riff({Chunk("fmt ", fmtExtended), Chunk("data", Samples(10))}), 8000, 1, 16, 46, 10},
        {"odd LIST chunk padded before data",
         Riff({fmtMono8, Chunk("LIST", Samples(5)), Chunk("data", Samples(3))}), 11025, 1, 8, 58, 3},
        {"data before fmt", Riff({Chunk("data", Samples(8)), fmtStereo16}), 44100, 2, 16, 20, 8},
        {"partial last frame dropped", Riff({fmtStereo16, Chunk("data", Samples(11))}), 44100, 2, 16, 44, 8},
        {"odd 8-bit data without its pad byte at the end", Riff({fmtMono8, Chunk("data", Samples(9), false)}),
         11025, 1, 8, 44, 9},
        {"junk after data", Riff({fmtMono8, Chunk("data", Samples(4)), Bytes{'J', 'U', 'N'}}), 11025, 1, 8,
         44, 4},
        {"RIFF size larger than the file", Riff({fmtMono8, Chunk("data", Samples(4))}, 1000), 11025, 1, 8, 44,
         4},
        {"empty data", Riff({fmtMono8, Chunk("data", {})}), 11025, 1, 8, 44, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAVE_SOUND s;
        ASSERT_TRUE(Parse(c.file, &s));
        EXPECT_EQ(s.sampleRate, c.rate);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.bitsPerSample, c.bits);
        // Comparing addresses, not contents, shows that the parser points into the file instead of
        // copying.
        EXPECT_EQ(s.data, c.file.data() + c.dataOffset);
        EXPECT_EQ(s.dataBytes, c.dataBytes);
    }
}

TEST(WavFile, RefusesMalformedFiles) {
    const Bytes fmt = Chunk("fmt ", Fmt(1, 1, 8000, 16));
    const Bytes data = Chunk("data", Samples(100));
    Bytes longData = Chunk("data", Samples(100));
    // Bytes 4 to 7 of a chunk are its size, lowest first, so this turns 100 into 101.
    longData[4] = 101;  // one byte more than the file holds
    Bytes hugeData = Chunk("data", Samples(4));
    // Added to an offset in 32 bits this size would wrap round: 44 + 0xFFFFFFFF gives 43, which
    // looks as if it fitted.
    hugeData[4] = hugeData[5] = hugeData[6] = hugeData[7] = 0xFF;
    Bytes shortFmt = Fmt(1, 1, 8000, 16);
    // Cuts off the bits-per-sample field. The chunk's size is taken from the body afterwards, so
    // it truthfully says 14.
    shortFmt.resize(14);
    Bytes notRiff = Simple();
    notRiff[0] = 'X';
    Bytes notWave = Simple();
    notWave[8] = 'A';
    const Bytes simple = Simple();
    // A case departs from a good file in one respect, so that a refusal points to one rule. The
    // 11-byte file is one short of the RIFF header, and a RIFF size of 30 ends the file at byte
    // 38, inside the data chunk's header.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"header only", Bytes(simple.begin(), simple.begin() + 11)},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"header cut inside fmt", Bytes(simple.begin(), simple.begin() + 30)},
        {"data chunk longer than the file", Riff({fmt, longData})},
        {"data length 0xFFFFFFFF", Riff({fmt, hugeData})},
        {"data beyond the RIFF size", Riff({fmt, data}, 30)},
        {"RIFF size below 4", Riff({fmt, data}, 2)},
        {"fmt shorter than 16 bytes", Riff({Chunk("fmt ", shortFmt), data})},
        {"IEEE float", Riff({Chunk("fmt ", Fmt(3, 1, 8000, 32)), data})},
        {"extensible", Riff({Chunk("fmt ", Fmt(0xFFFE, 1, 8000, 16)), data})},
        {"24-bit", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 24)), data})},
        {"three channels", Riff({Chunk("fmt ", Fmt(1, 3, 8000, 16)), data})},
        {"no channels", Riff({Chunk("fmt ", Fmt(1, 0, 8000, 16)), data})},
        {"rate 0", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), data})},
        {"block align wrong", Riff({Chunk("fmt ", Fmt(1, 2, 8000, 16, 2)), data})},
        {"no fmt", Riff({data})},
        {"no data", Riff({fmt, Chunk("LIST", Samples(4))})},
        {"two fmt chunks", Riff({fmt, Chunk("fmt ", Fmt(1, 2, 8000, 16)), data})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Parse(c.file, nullptr));
    }
}

TEST(WavFile, EveryTruncationIsRefusedWithinBounds) {
    // The data chunk comes last, so losing even one byte leaves it shorter than its size says. The
    // odd LIST chunk adds a pad byte to the places where the cut can fall.
    const Bytes file =
        Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("LIST", Samples(9)), Chunk("data", Samples(64))});
    // The whole file has to be accepted first, or the refusals below would prove nothing about the
    // cuts.
    ASSERT_TRUE(Parse(file, nullptr));
    for (size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(Parse(Bytes(file.begin(), file.begin() + static_cast<long>(n)), nullptr));
    }
}

TEST(WavFile, LoadsFromDisk) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("audio_test_" + std::to_string(::getpid()) + ".wav"))
            .string();
    const Bytes file = Simple(6);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    // Holds the file's bytes, which s.data points into, so it must stay unchanged while s is in
    // use.
    std::vector<uint8_t> storage;
    WAVE_SOUND s;
    ASSERT_TRUE(LoadWave(path, &storage, &s));
    // Six bytes of 16-bit mono are three frames.
    EXPECT_EQ(s.Frames(), 3u);
    EXPECT_EQ(std::memcmp(s.data, file.data() + 44, 6), 0);
    std::filesystem::remove(path);
    // The file is gone now, so this checks that a missing one is refused.
    EXPECT_FALSE(LoadWave(path, &storage, &s));
}

// The five alarm sounds the build writes into the program folder: valid, short, and not alike.
TEST(AlarmSounds, FiveDistinctPlayableTones) {
    const char* const files[] = {"AlarmMotionDetect.wav", "AlarmInput.wav", "AlarmVideoLoss.wav",
                                 "AlarmHardFull.wav", "AlarmHardError.wav"};
    std::vector<std::vector<uint8_t>> samples;
    for (const char* file : files) {
        std::vector<uint8_t> bytes;
        WAVE_SOUND sound;
        ASSERT_TRUE(LoadWave(std::string(SUITE_APP_DIR) + "/Sound/" + file, &bytes, &sound)) << file;
        EXPECT_EQ(sound.channels, 1);
        EXPECT_EQ(sound.bitsPerSample, 16);
        const double seconds = double(sound.Frames()) / sound.sampleRate;
        // The tones as generated last between 0.52 s (motion: three times 120 ms and two gaps of
        // 80 ms) and 0.9 s (input).
        EXPECT_GT(seconds, 0.3) << file;
        EXPECT_LT(seconds, 2.0) << file;
        // Copied, because `bytes` is freed at the end of this round.
        samples.emplace_back(sound.data, sound.data + sound.dataBytes);
    }
    // Compares each pair once, ten comparisons for five sounds.
    for (size_t i = 0; i < samples.size(); ++i)
        for (size_t j = i + 1; j < samples.size(); ++j)
            EXPECT_NE(samples[i], samples[j]) << files[i] << files[j];
}

}  // namespace
