/*
 * Checks the G.711 and G.726 codecs and the 4-byte header put in front of each encoded frame.
 * Tones at 8000 samples per second go through an encoder and a matching decoder, and the result is
 * judged by signal-to-noise ratio, exact sizes or error bounds. The G.726 tests build a new pair
 * for each case because both ends carry adaptive state from call to call.
 */
#include "sdk/audiocodec/audio_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// offset is the index of the first sample, so successive calls join without a phase jump: frame 3
// of 160 samples starts at 480.
std::vector<int16_t> Tone(size_t samples, double hz, double amplitude, size_t offset = 0) {
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i) {
        pcm[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * double(i + offset) / 8000.0));
    }
    return pcm;
}

// Leaves out the first `skip` samples; `got` must be at least as long as `ref`. The 1e-9 keeps an
// exact match from dividing by zero.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, size_t skip) {
    double signal = 0, noise = 0;
    for (size_t i = skip; i < ref.size(); ++i) {
        signal += double(ref[i]) * ref[i];
        noise += double(ref[i] - got[i]) * (ref[i] - got[i]);
    }
    return 10 * std::log10(signal / (noise + 1e-9));
}

TEST(G711Test, KnownCodesAndRoundTrip) {
    EXPECT_EQ(LinearToAlaw(0), 0xD5);
    EXPECT_EQ(LinearToUlaw(0), 0xFF);
    EXPECT_EQ(LinearToAlaw(32767), 0xAA);
    EXPECT_EQ(LinearToAlaw(-32768), 0x2A);
    EXPECT_EQ(LinearToUlaw(32767), 0x80);
    EXPECT_EQ(LinearToUlaw(-32768), 0x00);
    // Every code decodes to a value that encodes back to the same code (mu-law has two zeros).
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(LinearToAlaw(AlawToLinear(uint8_t(code))), code) << code;
        // 0x7F is the second mu-law zero: it decodes to 0, which encodes to 0xFF as checked above,
        // so it cannot come back as itself.
        if (code != 0x7F) {
            EXPECT_EQ(LinearToUlaw(UlawToLinear(uint8_t(code))), code) << code;
        }
    }
    // The companding error stays within half a step of the segment (about 1/32 of the value).
    for (int v = -32768; v <= 32767; v += 7) {
        const int16_t pcm = int16_t(v);
        const int a = AlawToLinear(LinearToAlaw(pcm));
        const int u = UlawToLinear(LinearToUlaw(pcm));
        // The allowance grows with the level: 16 at silence, 16 + 62 = 78 at 1000 and 2064 at
        // -32768.
        EXPECT_LE(std::abs(a - v), 16 + std::abs(v) / 16) << v;
        EXPECT_LE(std::abs(u - v), 16 + std::abs(v) / 16) << v;
    }
}

struct RateCase {
    EAudioFormat format;
    double minSnr;
};

TEST(G726Test, EveryRateTracksSpeechBandTones) {
    const RateCase cases[] = {{EAudioFormat::kG726_16, 15},
                              {EAudioFormat::kG726_24, 20},
                              {EAudioFormat::kG726_32, 28},
                              {EAudioFormat::kG726_40, 34}};
    for (const RateCase& c : cases) {
        for (double hz : {300.0, 1000.0, 2500.0}) {
            // 20 ms frames through one encoder and one decoder, as a stream flows.
            CAudioEncoder enc(c.format);
            CAudioDecoder dec(c.format);
            std::vector<int16_t> in, out;
            for (int frame = 0; frame < 50; ++frame) {
                const auto pcm = Tone(160, hz, 8000, frame * 160);
                // Sized for the highest rate: 160 samples at 5 bits are 100 bytes, after 4 header
                // bytes.
                uint8_t buf[4 + 100];
                const size_t n = enc.EncodeFrame(pcm.data(), pcm.size(), buf, sizeof buf);
                ASSERT_EQ(n, 4 + AudioEncodedBytes(c.format, 160));
                int16_t decoded[160];
                ASSERT_EQ(dec.DecodeFrame(buf, n, decoded, 160), 160u);
                in.insert(in.end(), pcm.begin(), pcm.end());
                out.insert(out.end(), decoded, decoded + 160);
            }
            // The first 800 samples, five frames, are left out while the codec adapts; the other
            // 7200 count.
            EXPECT_GT(SnrDb(in, out, 800), c.minSnr)
                << AudioBitsPerSample(c.format) << " bits, " << hz << " Hz";
        }
    }
}

TEST(G726Test, SilenceAndFullScaleStayBounded) {
    for (EAudioFormat f :
         {EAudioFormat::kG726_16, EAudioFormat::kG726_24, EAudioFormat::kG726_32, EAudioFormat::kG726_40}) {
        CAudioEncoder enc(f);
        CAudioDecoder dec(f);
        std::vector<int16_t> pcm(1600);
        // The level flips every 40 samples, a 100 Hz wave at full swing, to drive the adaptive
        // state hard before the silence.
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (i / 40) % 2 ? 32767 : -32768;  // square wave
        pcm.insert(pcm.end(), 1600, 0);
        std::vector<uint8_t> coded(AudioEncodedBytes(f, pcm.size()));
        ASSERT_EQ(enc.Encode(pcm.data(), pcm.size(), coded.data(), coded.size()), coded.size());
        std::vector<int16_t> out(pcm.size());
        ASSERT_EQ(dec.Decode(coded.data(), coded.size(), out.data(), out.size()), out.size());
        // After the square wave, silence decays to near zero.
        for (size_t i = pcm.size() - 200; i < pcm.size(); ++i) EXPECT_LT(std::abs(out[i]), 64) << i;
    }
}

TEST(DeviceAudioHeaderTest, FrameSizesAndHeader) {
    // words counts the payload in 2-byte units: 164 - 4 = 160 bytes gives 80, or 0x50.
    const struct {
        EAudioFormat format;
        size_t frameBytes;
        uint8_t words;
    } cases[] = {{EAudioFormat::kAlaw, 164, 0x50},   {EAudioFormat::kUlaw, 164, 0x50},
                 {EAudioFormat::kG726_16, 44, 0x14}, {EAudioFormat::kG726_24, 64, 0x1E},
                 {EAudioFormat::kG726_32, 84, 0x28}, {EAudioFormat::kG726_40, 104, 0x32}};
    const auto pcm = Tone(160, 440, 5000);
    for (const auto& c : cases) {
        CAudioEncoder enc(c.format);
        uint8_t buf[200];
        ASSERT_EQ(enc.EncodeFrame(pcm.data(), 160, buf, sizeof buf), c.frameBytes);
        EXPECT_EQ(buf[0], 0);
        EXPECT_EQ(buf[1], 1);
        EXPECT_EQ(buf[2], c.words);
        EXPECT_EQ(buf[3], 0);
        // Too small an output buffer writes nothing.
        EXPECT_EQ(enc.EncodeFrame(pcm.data(), 160, buf, c.frameBytes - 1), 0u);
    }
}

TEST(DeviceAudioHeaderTest, RefusesShortOrOverAnnouncedFrames) {
    size_t payload = 0;
    const uint8_t ok[8] = {0, 1, 2, 0, 1, 2, 3, 4};
    EXPECT_TRUE(ReadDeviceAudioHeader(ok, sizeof ok, &payload));
    EXPECT_EQ(payload, 4u);
    EXPECT_FALSE(ReadDeviceAudioHeader(ok, 7, &payload));  // announces 4 bytes, holds 3
    EXPECT_FALSE(ReadDeviceAudioHeader(ok, 3, &payload));
    // The sizes agree here, one word announced and two bytes held, so the wrong first byte alone
    // causes the refusal.
    const uint8_t badMagic[6] = {1, 1, 1, 0, 0, 0};
    EXPECT_FALSE(ReadDeviceAudioHeader(badMagic, sizeof badMagic, &payload));
    int16_t pcm[16];
    CAudioDecoder dec(EAudioFormat::kAlaw);
    EXPECT_EQ(dec.DecodeFrame(ok, 7, pcm, 16), 0u);
    // 256 words cannot be announced.
    uint8_t header[4];
    EXPECT_FALSE(WriteDeviceAudioHeader(header, 512));
    // 510 bytes are 255 words, the most the single count byte can hold.
    EXPECT_TRUE(WriteDeviceAudioHeader(header, 510));
}

TEST(DeviceAudioHeaderTest, DecoderStopsAtCallerBuffer) {
    CAudioEncoder enc(EAudioFormat::kG726_32);
    const auto pcm = Tone(160, 440, 5000);
    uint8_t buf[100];
    const size_t n = enc.EncodeFrame(pcm.data(), 160, buf, sizeof buf);
    CAudioDecoder dec(EAudioFormat::kG726_32);
    int16_t out[50];
    // The frame holds 160 samples, 80 bytes at 4 bits; the decoder must stop at 50 and report that
    // count.
    EXPECT_EQ(dec.DecodeFrame(buf, n, out, 50), 50u);
}

}  // namespace
