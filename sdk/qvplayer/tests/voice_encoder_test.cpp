#include <gtest/gtest.h>

#include <cmath>

#include "sdk/audiocodec/audio_codec.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

TEST(VoiceEncoderTest, ModesGiveDecodableFramesBehindTheHeader) {
    const struct {
        int mode;
        EAudioFormat format;
        int frameBytes;
    } cases[] = {
        {QV_VOICE_G711A, EAudioFormat::kAlaw, 164},     {QV_VOICE_G711U, EAudioFormat::kUlaw, 164},
        {QV_VOICE_G726_16, EAudioFormat::kG726_16, 44}, {QV_VOICE_G726_24, EAudioFormat::kG726_24, 64},
        {QV_VOICE_G726_32, EAudioFormat::kG726_32, 84}, {QV_VOICE_G726_40, EAudioFormat::kG726_40, 104}};
    for (const auto& c : cases) {
        QV_VOICE_STATE state;
        ASSERT_EQ(QV_VOICE_EncReset(&state, c.mode), 0);
        CAudioDecoder dec(c.format);
        double err = 0, sig = 0;
        for (int frame = 0; frame < 25; ++frame) {
            int16_t pcm[160];
            for (int i = 0; i < 160; ++i) pcm[i] = int16_t(6000 * std::sin((frame * 160 + i) * 0.3));
            uint8_t out[QV_VOICE_MaxFrameBytes(160)];
            ASSERT_EQ(QV_VOICE_EncodeFrame(&state, pcm, out, 160), 0);
            ASSERT_EQ(out[2] * 2 + 4, c.frameBytes) << c.mode;
            int16_t back[160];
            ASSERT_EQ(dec.DecodeFrame(out, size_t(c.frameBytes), back, 160), 160u);
            if (frame < 5) continue;
            for (int i = 0; i < 160; ++i) {
                err += std::pow(back[i] - pcm[i], 2);
                sig += std::pow(pcm[i], 2);
            }
        }
        EXPECT_LT(err / sig, 0.1) << c.mode;
    }
}

TEST(VoiceEncoderTest, RefusesUnknownModesAndOversizedFrames) {
    QV_VOICE_STATE state{};
    int16_t pcm[600] = {};
    uint8_t out[QV_VOICE_MaxFrameBytes(600)];
    EXPECT_NE(QV_VOICE_EncodeFrame(&state, pcm, out, 160), 0);  // never reset
    for (int mode : {0, 3, 4, 35, 40}) EXPECT_NE(QV_VOICE_EncReset(&state, mode), 0) << mode;
    ASSERT_EQ(QV_VOICE_EncReset(&state, QV_VOICE_G711A), 0);
    EXPECT_EQ(QV_VOICE_EncodeFrame(&state, pcm, out, QV_VOICE_MAX_SAMPLES), 0);
    EXPECT_NE(QV_VOICE_EncodeFrame(&state, pcm, out, QV_VOICE_MAX_SAMPLES + 1), 0);
    EXPECT_NE(QV_VOICE_EncodeFrame(&state, pcm, out, 0), 0);
    EXPECT_NE(QV_VOICE_EncReset(nullptr, 1), 0);
}

}  // namespace
