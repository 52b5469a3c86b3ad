// The voice encoder: microphone PCM to the cameras' talk frames.
#include <new>

#include "sdk/audiocodec/audio_codec.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

// Lives inside the caller's opaque bytes, so it must fit their size and alignment. No destructor
// is ever run on it, so the encoder must not come to own anything that needs releasing.
struct VoiceState {
    uint32_t magic;
    CAudioEncoder encoder;
};
constexpr uint32_t kVoiceMagic = 0x51565645;  // set by a successful reset
static_assert(sizeof(VoiceState) <= sizeof(QV_VOICE_STATE));
static_assert(alignof(VoiceState) <= 8);

// Leaves *format unwritten when it returns false, so the caller must test the result before
// reading it.
bool FormatOfMode(int mode, EAudioFormat* format) {
    switch (mode) {
        case QV_VOICE_G711A:
            *format = EAudioFormat::kAlaw;
            return true;
        case QV_VOICE_G711U:
            *format = EAudioFormat::kUlaw;
            return true;
        case QV_VOICE_G726_16:
            *format = EAudioFormat::kG726_16;
            return true;
        case QV_VOICE_G726_24:
            *format = EAudioFormat::kG726_24;
            return true;
        case QV_VOICE_G726_32:
            *format = EAudioFormat::kG726_32;
            return true;
        case QV_VOICE_G726_40:
            *format = EAudioFormat::kG726_40;
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" {

int QV_VOICE_EncReset(QV_VOICE_STATE* state, int mode) {
    EAudioFormat format;
    if (!state || !FormatOfMode(mode, &format)) return -1;
    // A repeated reset builds a fresh encoder over the old one, which drops the adaptation reached
    // so far.
    auto* voice = new (state->opaque) VoiceState{kVoiceMagic, CAudioEncoder(format)};
    (void)voice;
    return 0;
}

int QV_VOICE_EncodeFrame(QV_VOICE_STATE* state, const int16_t* pcm, uint8_t* out, int sampleCount) {
    if (!state || !pcm || !out || sampleCount <= 0 || sampleCount > QV_VOICE_MAX_SAMPLES) return -1;
    auto* voice = std::launder(reinterpret_cast<VoiceState*>(state->opaque));
    // Turns away a zeroed state that was never reset, before its encoder is touched.
    if (voice->magic != kVoiceMagic) return -1;
    // The capacity is computed, not passed in: out must hold QV_VOICE_MaxFrameBytes(sampleCount)
    // bytes. The frame's length is not returned; it follows from the header.
    const size_t n = voice->encoder.EncodeFrame(pcm, size_t(sampleCount), out,
                                                size_t(QV_VOICE_MaxFrameBytes(sampleCount)));
    return n > 0 ? 0 : -1;
}

}  // extern "C"
