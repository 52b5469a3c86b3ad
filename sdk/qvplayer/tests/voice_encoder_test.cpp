/*
 * Feeds 160-sample sine frames through the voice encoder and checks the talk frames in three ways:
 * by decoding them with the project's CAudioDecoder, by decoding the bare payload with libavcodec,
 * and by offering input that must be refused. Both decoding tests keep one encoder state and one
 * decoder for 25 consecutive frames, since ADPCM carries its predictor from frame to frame, and
 * the sine's phase runs on across frame borders. Quality is error energy over signal energy,
 * counted after the first 800 samples so that the codec's adaptation at the start does not weigh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "sdk/audiocodec/audio_codec.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

TEST(VoiceEncoderTest, ModesGiveDecodableFramesBehindTheHeader) {
    // frameBytes is the 4-byte header plus 160 samples at the mode's bits per sample: 24 kbit/s
    // takes 3 bits, so 160 * 3 / 8 = 60 and 64 in all.
    const struct {
        int mode;
        EAudioFormat format;
        int frameBytes;
    } cases[] = {
        {QV_VOICE_G711A, EAudioFormat::kAlaw, 164},     {QV_VOICE_G711U, EAudioFormat::kUlaw, 164},
        {QV_VOICE_G726_16, EAudioFormat::kG726_16, 44}, {QV_VOICE_G726_24, EAudioFormat::kG726_24, 64},
        {QV_VOICE_G726_32, EAudioFormat::kG726_32, 84}, {QV_VOICE_G726_40, EAudioFormat::kG726_40, 104}};
    for (const auto& c : cases) {
        // The state needs no initialising here, because the reset builds the encoder inside it.
        QV_VOICE_STATE state;
        ASSERT_EQ(QV_VOICE_EncReset(&state, c.mode), 0);
        CAudioDecoder dec(c.format);
        double err = 0, sig = 0;
        for (int frame = 0; frame < 25; ++frame) {
            int16_t pcm[160];
            for (int i = 0; i < 160; ++i) pcm[i] = int16_t(6000 * std::sin((frame * 160 + i) * 0.3));
            uint8_t out[QV_VOICE_MaxFrameBytes(160)];
            ASSERT_EQ(QV_VOICE_EncodeFrame(&state, pcm, out, 160), 0);
            // Byte 2 of the header holds the payload length in 16-bit words: 30 for a 60-byte
            // payload, and 30 * 2 + 4 gives 64.
            ASSERT_EQ(out[2] * 2 + 4, c.frameBytes) << c.mode;
            int16_t back[160];
            ASSERT_EQ(dec.DecodeFrame(out, size_t(c.frameBytes), back, 160), 160u);
            if (frame < 5) continue;
            for (int i = 0; i < 160; ++i) {
                err += std::pow(back[i] - pcm[i], 2);
                sig += std::pow(pcm[i], 2);
            }
        }
        // A ratio of 0.1 puts the noise 10 dB below the signal, which the 2-bit mode has to meet
        // too.
        EXPECT_LT(err / sig, 0.1) << c.mode;
    }
}

// An independent decoder (libavcodec's) must understand the frames' payload as a camera would. The
// 40 kbit/s rate is left out: libavcodec leaks its zero predictor by 2^-8 there, where the coder follows
// the recommendation's 2^-9, so the two drift apart by design.
TEST(VoiceEncoderTest, AnIndependentDecoderUnderstandsThePayload) {
    const struct {
        int mode;
        AVCodecID codec;
        int bits;
    } cases[] = {{QV_VOICE_G711A, AV_CODEC_ID_PCM_ALAW, 8},
                 {QV_VOICE_G711U, AV_CODEC_ID_PCM_MULAW, 8},
                 {QV_VOICE_G726_16, AV_CODEC_ID_ADPCM_G726LE, 2},
                 {QV_VOICE_G726_24, AV_CODEC_ID_ADPCM_G726LE, 3},
                 {QV_VOICE_G726_32, AV_CODEC_ID_ADPCM_G726LE, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const AVCodec* codec = avcodec_find_decoder(c.codec);
        ASSERT_NE(codec, nullptr);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        ctx->sample_rate = 8000;
        ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        // The G.726 decoder takes its code size from this field, as the raw payload does not tell
        // the rate.
        ctx->bits_per_coded_sample = c.bits;
        ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        QV_VOICE_STATE state;
        ASSERT_EQ(QV_VOICE_EncReset(&state, c.mode), 0);
        std::vector<int16_t> sent, decoded;
        for (int f = 0; f < 25; ++f) {
            int16_t pcm[160];
            for (int i = 0; i < 160; ++i) pcm[i] = int16_t(7000 * std::sin((f * 160 + i) * 0.21));
            sent.insert(sent.end(), pcm, pcm + 160);
            // libavcodec may read past the end of a packet, so the buffer ends in its required
            // padding, zeroed.
            uint8_t out[QV_VOICE_MaxFrameBytes(160) + AV_INPUT_BUFFER_PADDING_SIZE] = {};
            ASSERT_EQ(QV_VOICE_EncodeFrame(&state, pcm, out, 160), 0);
            packet->data = out + 4;
            packet->size = 160 * c.bits / 8;  // the payload without the header's word padding
            ASSERT_EQ(avcodec_send_packet(ctx, packet), 0);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
                decoded.insert(decoded.end(), s, s + frame->nb_samples);
            }
        }
        // Equal counts keep decoded[i] and sent[i] on the same sample; a dropped frame would make
        // the comparison below meaningless.
        ASSERT_EQ(decoded.size(), sent.size());
        double err = 0, sig = 0;
        for (size_t i = 800; i < sent.size(); ++i) {
            err += std::pow(decoded[i] - sent[i], 2);
            sig += std::pow(sent[i], 2);
        }
        EXPECT_LT(err / sig, 0.02);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }
}

TEST(VoiceEncoderTest, RefusesUnknownModesAndOversizedFrames) {
    QV_VOICE_STATE state{};
    int16_t pcm[600] = {};
    uint8_t out[QV_VOICE_MaxFrameBytes(600)];
    EXPECT_NE(QV_VOICE_EncodeFrame(&state, pcm, out, 160), 0);  // never reset
    for (int mode : {0, 3, 4, 35, 40}) EXPECT_NE(QV_VOICE_EncReset(&state, mode), 0) << mode;
    ASSERT_EQ(QV_VOICE_EncReset(&state, QV_VOICE_G711A), 0);
    // The limit itself is accepted and one sample more is refused. Both buffers are sized for 600
    // samples, so the limit must not grow beyond that.
    EXPECT_EQ(QV_VOICE_EncodeFrame(&state, pcm, out, QV_VOICE_MAX_SAMPLES), 0);
    EXPECT_NE(QV_VOICE_EncodeFrame(&state, pcm, out, QV_VOICE_MAX_SAMPLES + 1), 0);
    EXPECT_NE(QV_VOICE_EncodeFrame(&state, pcm, out, 0), 0);
    EXPECT_NE(QV_VOICE_EncReset(nullptr, 1), 0);
}

}  // namespace
