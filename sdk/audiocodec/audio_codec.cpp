// Frame-level encoding and decoding, bit packing and the device audio header.
#include "sdk/audiocodec/audio_codec.h"

int AudioBitsPerSample(EAudioFormat format) {
    switch (format) {
        case EAudioFormat::kG726_16:
            return 2;
        case EAudioFormat::kG726_24:
            return 3;
        case EAudioFormat::kG726_32:
            return 4;
        case EAudioFormat::kG726_40:
            return 5;
        default:
            return 8;
    }
}

size_t AudioEncodedBytes(EAudioFormat format, size_t samples) {
    // Rounds up to whole bytes: three samples at 3 bits are 9 bits, and (9 + 7) / 8 = 2.
    return (samples * AudioBitsPerSample(format) + 7) / 8;
}

void CAudioEncoder::Reset(EAudioFormat format) {
    m_format = format;
    // The G.711 formats pass 8 here, and the coder falls back to 2 bits; Encode returns before it
    // reaches m_g726 for them. For G.726 this also discards the adaptive state, so it belongs at
    // the start of a stream.
    m_g726.Reset(AudioBitsPerSample(format));
}

// G.726 codes are packed first sample in the lowest bits of the first byte.
size_t CAudioEncoder::Encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t outSize) {
    const size_t bytes = AudioEncodedBytes(m_format, samples);
    // Checked before any sample is coded, so a refused call leaves the G.726 state as it was.
    if (bytes > outSize || (samples > 0 && (!pcm || !out))) return 0;
    switch (m_format) {
        case EAudioFormat::kAlaw:
            for (size_t i = 0; i < samples; ++i) out[i] = LinearToAlaw(pcm[i]);
            return bytes;
        case EAudioFormat::kUlaw:
            for (size_t i = 0; i < samples; ++i) out[i] = LinearToUlaw(pcm[i]);
            return bytes;
        default:
            break;
    }
    const int bits = m_g726.Bits();
    uint32_t acc = 0;
    int accBits = 0;
    size_t pos = 0;
    for (size_t i = 0; i < samples; ++i) {
        // acc holds at most 7 leftover bits plus a code of up to 5. At 3 bits the codes 5, 2, 7
        // combine to 0x1D5: D5 goes out at once, and the remaining bit follows as 01 after the
        // loop.
        acc |= static_cast<uint32_t>(m_g726.Encode(pcm[i])) << accBits;
        accBits += bits;
        while (accBits >= 8) {
            out[pos++] = static_cast<uint8_t>(acc);
            acc >>= 8;
            accBits -= 8;
        }
    }
    if (accBits > 0) out[pos++] = static_cast<uint8_t>(acc);
    return pos;
}

size_t CAudioEncoder::EncodeFrame(const int16_t* pcm, size_t samples, uint8_t* out, size_t outSize) {
    const size_t payload = AudioEncodedBytes(m_format, samples);
    // The header counts 16-bit words, so an odd payload gets one zero byte behind it: 41 bytes
    // occupy 42.
    const size_t padded = (payload + 1) & ~size_t{1};
    if (!out || outSize < kDeviceAudioHeaderBytes + padded) return 0;
    // Refuses payloads above 510 bytes before Encode runs, so the G.726 state does not advance for
    // a frame that is not produced.
    if (!WriteDeviceAudioHeader(out, payload)) return 0;
    if (Encode(pcm, samples, out + kDeviceAudioHeaderBytes, outSize - kDeviceAudioHeaderBytes) != payload)
        return 0;
    if (padded != payload) out[kDeviceAudioHeaderBytes + payload] = 0;
    return kDeviceAudioHeaderBytes + padded;
}

void CAudioDecoder::Reset(EAudioFormat format) {
    m_format = format;
    m_g726.Reset(AudioBitsPerSample(format));
}

size_t CAudioDecoder::Decode(const uint8_t* payload, size_t bytes, int16_t* pcm, size_t maxSamples) {
    if (!payload || !pcm) return 0;
    switch (m_format) {
        case EAudioFormat::kAlaw:
        case EAudioFormat::kUlaw: {
            const size_t n = bytes < maxSamples ? bytes : maxSamples;
            const bool alaw = m_format == EAudioFormat::kAlaw;
            for (size_t i = 0; i < n; ++i)
                pcm[i] = alaw ? AlawToLinear(payload[i]) : UlawToLinear(payload[i]);
            return n;
        }
        default:
            break;
    }
    const int bits = m_g726.Bits();
    const uint32_t mask = (1u << bits) - 1;
    uint32_t acc = 0;
    int accBits = 0;
    size_t n = 0;
    for (size_t pos = 0; pos < bytes && n < maxSamples; ++pos) {
        // Codes may straddle bytes: at 3 bits the third code takes two bits from the first byte
        // and one from the second. The accumulator starts empty on each call, while the coder's
        // state carries on.
        acc |= static_cast<uint32_t>(payload[pos]) << accBits;
        accBits += 8;
        // Stopping at maxSamples also keeps the coder from advancing over codes whose samples have
        // no place in pcm.
        while (accBits >= bits && n < maxSamples) {
            pcm[n++] = m_g726.Decode(static_cast<uint8_t>(acc & mask));
            acc >>= bits;
            accBits -= bits;
        }
    }
    return n;
}

size_t CAudioDecoder::DecodeFrame(const uint8_t* frame, size_t bytes, int16_t* pcm, size_t maxSamples) {
    size_t payload = 0;
    if (!ReadDeviceAudioHeader(frame, bytes, &payload)) return 0;
    // The announced length is rounded to words; decode what the codec put there, not the pad byte.
    return Decode(frame + kDeviceAudioHeaderBytes, payload, pcm, maxSamples);
}

bool WriteDeviceAudioHeader(uint8_t* out, size_t payloadBytes) {
    // 161 bytes become 81 words, written as 0x51. The word count must fit one byte, which limits a
    // payload to 510 bytes.
    const size_t words = (payloadBytes + 1) / 2;
    if (!out || words > 255) return false;
    out[0] = 0x00;
    out[1] = 0x01;
    out[2] = static_cast<uint8_t>(words);
    out[3] = 0x00;
    return true;
}

bool ReadDeviceAudioHeader(const uint8_t* frame, size_t frameBytes, size_t* payloadBytes) {
    if (!frame || frameBytes < kDeviceAudioHeaderBytes) return false;
    if (frame[0] != 0x00 || frame[1] != 0x01) return false;
    const size_t bytes = size_t{frame[2]} * 2;
    // frameBytes is at least the header size here, so the subtraction cannot wrap. A frame longer
    // than announced is accepted.
    if (bytes > frameBytes - kDeviceAudioHeaderBytes) return false;
    if (payloadBytes) *payloadBytes = bytes;
    return true;
}
