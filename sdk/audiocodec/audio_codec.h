#pragma once
// The cameras' audio codecs: G.711 (A-law, mu-law) and G.726 at 16, 24, 32 and 40 kbit/s, and the
// 4-byte device audio header (00 01 NN 00, NN = payload length in 16-bit words) in front of every
// encoded audio payload. Plain C++, shared by the player, the camera simulator and their tests.
#include <cstddef>
#include <cstdint>

enum class EAudioFormat { kAlaw, kUlaw, kG726_16, kG726_24, kG726_32, kG726_40 };

// Bits per sample of a format (8 for G.711, 2..5 for G.726).
int AudioBitsPerSample(EAudioFormat format);
// Payload bytes for `samples` samples; G.726 frames are padded to whole bytes.
size_t AudioEncodedBytes(EAudioFormat format, size_t samples);

uint8_t LinearToAlaw(int16_t pcm);
int16_t AlawToLinear(uint8_t code);
uint8_t LinearToUlaw(int16_t pcm);
int16_t UlawToLinear(uint8_t code);

// One G.726 coder state (adaptive predictor and quantizer); encoder and decoder each keep their own.
class CG726Coder {
  public:
    explicit CG726Coder(int bitsPerSample = 2) { Reset(bitsPerSample); }
    // bitsPerSample 2..5 (16..40 kbit/s); returns false for anything else and keeps 2.
    bool Reset(int bitsPerSample);
    int Bits() const { return m_bits; }
    uint8_t Encode(int16_t pcm);
    int16_t Decode(uint8_t code);

  private:
    int PredictorZero() const;
    int PredictorPole() const;
    int StepSize() const;
    void Update(int y, int wi, int fi, int dq, int sr, int dqsez);

    int m_bits = 2;
    int32_t m_yl;
    int16_t m_yu, m_dms, m_dml, m_ap;
    int16_t m_a[2], m_b[6], m_pk[2], m_dq[6], m_sr[2];
    bool m_td;
};

// Encodes 16-bit mono PCM frame by frame; the G.726 state runs on across frames.
class CAudioEncoder {
  public:
    explicit CAudioEncoder(EAudioFormat format = EAudioFormat::kAlaw) { Reset(format); }
    void Reset(EAudioFormat format);
    EAudioFormat Format() const { return m_format; }
    // Writes the payload (no header); returns its length, 0 when `outSize` is too small.
    size_t Encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t outSize);
    // Writes the device audio header and the payload; returns the total length, 0 when it does not fit
    // or the payload would exceed the header's 255 words.
    size_t EncodeFrame(const int16_t* pcm, size_t samples, uint8_t* out, size_t outSize);

  private:
    EAudioFormat m_format = EAudioFormat::kAlaw;
    CG726Coder m_g726;
};

class CAudioDecoder {
  public:
    explicit CAudioDecoder(EAudioFormat format = EAudioFormat::kAlaw) { Reset(format); }
    void Reset(EAudioFormat format);
    EAudioFormat Format() const { return m_format; }
    // Decodes a payload (no header); returns the samples written (at most maxSamples).
    size_t Decode(const uint8_t* payload, size_t bytes, int16_t* pcm, size_t maxSamples);
    // Decodes a frame that begins with the device audio header; returns the samples, 0 when the
    // header is missing or announces more bytes than `bytes` holds.
    size_t DecodeFrame(const uint8_t* frame, size_t bytes, int16_t* pcm, size_t maxSamples);

  private:
    EAudioFormat m_format = EAudioFormat::kAlaw;
    CG726Coder m_g726;
};

inline constexpr size_t kDeviceAudioHeaderBytes = 4;
// Writes 00 01 NN 00; payloadBytes is rounded up to whole words. False when it exceeds 255 words.
bool WriteDeviceAudioHeader(uint8_t* out, size_t payloadBytes);
// Checks the header of a frame of `frameBytes` and returns the announced payload length in bytes;
// false when the frame is shorter than its header or than what the header announces.
bool ReadDeviceAudioHeader(const uint8_t* frame, size_t frameBytes, size_t* payloadBytes);
