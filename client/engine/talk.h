#pragma once
// Talk: the microphone, its voice encoder and the per-channel senders of a voice broadcast.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "client/engine/engine_apis.h"
#include "client/engine/ring_buffer.h"

class CChannelManager;

// Codec parameters: kind 1 G.711 (A-law), 2 G.711 (mu-law), 4 G.726 at bitRate 16000..40000.
struct VOICE_CODEC_PARAMS {
    int kind;
    int sampleRate;
    int bits;
    int bitRate;
    int unused[5];
};

class CVoiceEncoder {
  public:
    explicit CVoiceEncoder(IPlayerApi* player);
    virtual ~CVoiceEncoder();
    // 0, kRingNoBuffer for null, kRingBadSize for an unknown kind or rate, -1 when the library refuses.
    int Reset(const VOICE_CODEC_PARAMS* params);
    // Encodes pcmBytes / 2 samples into `frame` (header and payload; room for pcmBytes / 2 + 4 bytes).
    int Encode(const uint8_t* pcm, int pcmBytes, uint8_t* frame, int* frameLength);

  private:
    IPlayerApi* m_player;
    void* m_state = nullptr;
    void* m_g711 = nullptr;
    void* m_g726 = nullptr;
};

// Sink of encoded frames: (frame, length, time low, time high, user).
using TalkSinkFn = int (*)(const uint8_t* frame, int length, uint32_t timeLow, uint32_t timeHigh, void* user);

class CWaveInCapture {
  public:
    CWaveInCapture(IPcmSource* source, IPlayerApi* player);
    virtual ~CWaveInCapture();
    int SetFormat(int sampleRate, int bits, int bitRate, int blockAlign, int channels, int codec);
    int Start(TalkSinkFn sink, void* user);
    // Capture stops first, so neither the encoder nor the sink is used once this returns.
    int Stop();
    bool Running() const { return m_running; }

  private:
    void OnBuffer(const uint8_t* pcm, size_t bytes);

    IPcmSource* m_source;
    IPlayerApi* m_player;
    int m_sampleRate = 8000;
    int m_codec = 0;
    std::atomic<bool> m_running{false};
    std::mutex m_sinkLock;
    TalkSinkFn m_sink = nullptr;
    void* m_user = nullptr;
    CVoiceEncoder* m_encoder = nullptr;
    uint64_t m_time = 0;
};

// One channel's sender during a voice broadcast.
class CTalkSender {
  public:
    CTalkSender(int device, int channel, CChannelManager* manager);
    virtual ~CTalkSender();
    int Start();
    int Push(const uint8_t* data, int length);

  private:
    void Run();

    const int m_device, m_channel;
    CChannelManager* m_manager;
    CRingBuffer m_ring;
    std::vector<uint8_t> m_sendBuffer;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

int SingleTalkSink(const uint8_t* frame, int length, uint32_t timeLow, uint32_t timeHigh, void* user);
int BroadcastSink(const uint8_t* frame, int length, uint32_t timeLow, uint32_t timeHigh, void* user);
