/*
 * Takes microphone sound, encodes it and sends it to devices, either to one channel (single talk)
 * or to several at once (broadcast). The capture encodes each PCM buffer into a frame and hands it
 * to a sink, which only queues it: in the manager's talk ring for a single talk, in the ring of
 * each connected sender for a broadcast. Separate threads empty these rings into the network. Both
 * modes share one microphone, so m_talkLock guards its start and stop, while m_talkKey and
 * m_broadcastOn show who holds it. A broadcast has to be started before OpenTalk, which creates a
 * sender only while one is on.
 */
#include "client/engine/talk.h"

#include <chrono>

#include "client/engine/channel_manager.h"

namespace {
using namespace std::chrono_literals;
constexpr int kTalkBufferBytes = 320;  // 20 ms of 8 kHz 16-bit PCM
}  // namespace

// --- voice encoder ---

CVoiceEncoder::CVoiceEncoder(IPlayerApi* player) : m_player(player) {}

// m_state only points at one of these two blocks, so it is not freed itself. Both can exist when
// Reset was called for both codec families.
CVoiceEncoder::~CVoiceEncoder() {
    if (m_g711) m_player->FreeEncoderState(m_g711);
    if (m_g726) m_player->FreeEncoderState(m_g726);
}

// Selects the library mode and the state block for the codec. A block is created at its first use
// and kept for later resets; the two G.711 kinds share one. m_state is set last, so after a failed
// first Reset it is still null and Encode refuses to run.
int CVoiceEncoder::Reset(const VOICE_CODEC_PARAMS* params) {
    if (params == nullptr) return static_cast<int>(kRingNoBuffer);
    int mode;
    void** block;
    switch (params->kind) {
        case 1:
            mode = 1;
            block = &m_g711;
            break;
        case 2:
            mode = 2;
            block = &m_g711;
            break;
        case 4:
            block = &m_g726;
            // The rate is checked before a block is created, so an unsupported one returns with
            // nothing allocated.
            switch (params->bitRate) {
                case 16000:
                    mode = 36;
                    break;
                case 24000:
                    mode = 37;
                    break;
                case 32000:
                    mode = 38;
                    break;
                case 40000:
                    mode = 39;
                    break;
                default:
                    return static_cast<int>(kRingBadSize);
            }
            break;
        default:
            return static_cast<int>(kRingBadSize);
    }
    if (*block == nullptr) *block = m_player->NewEncoderState();
    if (*block == nullptr) return static_cast<int>(kRingNoBuffer);
    if (m_player->EncReset(*block, mode) != 0) return -1;
    m_state = *block;
    return 0;
}

int CVoiceEncoder::Encode(const uint8_t* pcm, int pcmBytes, uint8_t* frame, int* frameLength) {
    if (pcm == nullptr || frame == nullptr || frameLength == nullptr || m_state == nullptr)
        return static_cast<int>(kRingNoBuffer);
    if (pcmBytes <= 0 || pcmBytes > 7680) return static_cast<int>(kRingBadSize);
    // The library counts 16-bit samples, not bytes: a 320-byte buffer is passed as 160.
    if (m_player->EncodeFrame(m_state, reinterpret_cast<const int16_t*>(pcm), frame, pcmBytes / 2) != 0) {
        *frameLength = 0;
        return static_cast<int>(kRingNoRoom);
    }
    *frameLength = frame[2] * 2 + 4;
    return 0;
}

// --- microphone ---

CWaveInCapture::CWaveInCapture(IPcmSource* source, IPlayerApi* player) : m_source(source), m_player(player) {}

CWaveInCapture::~CWaveInCapture() {
    Stop();
}

// Keeps only the rate and the codec, and they take effect at the next Start; a running capture
// goes on with its old encoder.
int CWaveInCapture::SetFormat(int sampleRate, int, int, int, int, int codec) {
    m_sampleRate = sampleRate;
    m_codec = codec;
    return 0;
}

int CWaveInCapture::Start(TalkSinkFn sink, void* user) {
    // A running capture keeps its present sink, user and codec, and the call still reports
    // success. To change them, call Stop first, as StartBroadcast does.
    if (m_running) return 0;
    {
        std::lock_guard<std::mutex> g(m_sinkLock);
        m_sink = sink;
        m_user = user;
    }
    auto* encoder = new (std::nothrow) CVoiceEncoder(m_player);
    if (!encoder) return static_cast<int>(kRingNoBuffer);
    VOICE_CODEC_PARAMS params{};
    params.sampleRate = 8000;
    params.bits = 16;
    // Codec 1 selects G.726 at 16000 bit/s; any other value falls back to G.711 A-law.
    if (m_codec == 1) {
        params.kind = 4;
        params.bitRate = 16000;
    } else {
        params.kind = 1;
        params.bitRate = 64000;
    }
    const int r = encoder->Reset(&params);
    if (r != 0) {
        delete encoder;
        return r;
    }
    // The encoder, the clock and the flag are set before the source starts, because a buffer may
    // arrive before Start returns: OnBuffer drops buffers while the flag is false and uses the
    // encoder without checking it.
    m_encoder = encoder;
    m_time = 0;
    m_running = true;
    if (!m_source || !m_source->Start(m_sampleRate, kTalkBufferBytes,
                                      [this](const uint8_t* pcm, size_t n) { OnBuffer(pcm, n); })) {
        m_running = false;
        delete m_encoder;
        m_encoder = nullptr;
        return -1;
    }
    return 0;
}

void CWaveInCapture::OnBuffer(const uint8_t* pcm, size_t bytes) {
    if (!m_running || bytes == 0) return;
    // Holds 320 / 2 + 8 = 168 bytes; 160 samples of G.711 need 160 for the payload and 4 for the
    // header.
    uint8_t frame[kTalkBufferBytes / 2 + 8];
    int length = 0;
    const uint64_t time = m_time;
    // The clock moves on before encoding, so a buffer that fails to encode leaves a 20 ms gap and
    // later frames keep their times.
    m_time += 20;
    if (m_encoder->Encode(pcm, static_cast<int>(std::min<size_t>(bytes, kTalkBufferBytes)), frame, &length) !=
        0)
        return;
    // Held during the sink call, so Stop cannot clear the sink and its user between the test and
    // the call.
    std::lock_guard<std::mutex> g(m_sinkLock);
    if (m_sink) m_sink(frame, length, static_cast<uint32_t>(time), static_cast<uint32_t>(time >> 32), m_user);
}

int CWaveInCapture::Stop() {
    // The flag falls first so that late buffers are turned away, and the encoder is deleted only
    // after the source has stopped, since OnBuffer uses it without a lock. After a Stop, or before
    // any Start, this does no harm: the pointer is null.
    const bool wasRunning = m_running.exchange(false);
    if (wasRunning && m_source) m_source->Stop();
    delete m_encoder;
    m_encoder = nullptr;
    std::lock_guard<std::mutex> g(m_sinkLock);
    m_sink = nullptr;
    m_user = nullptr;
    m_time = 0;
    return 0;
}

// --- broadcast sender ---

CTalkSender::CTalkSender(int device, int channel, CChannelManager* manager)
    : m_device(device), m_channel(channel), m_manager(manager) {
    // A 164-byte frame occupies 164 + 8 + 4 = 176 bytes, so 1163 of them fit, about 23 s of sound.
    m_ring.Allocate(204800);
}

CTalkSender::~CTalkSender() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

int CTalkSender::Start() {
    m_ring.Reset();
    if (m_sendBuffer.empty()) m_sendBuffer.resize(10240);
    // An earlier thread must be joined before m_thread is assigned, as assigning to a joinable
    // std::thread ends the program. While the flag is set, Push refuses frames.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    m_stop = false;
    m_thread = std::thread(&CTalkSender::Run, this);
    return 0;
}

// Returns 0 even when the ring has no room and the frame is lost, so the microphone's thread is
// not held up by a slow channel.
int CTalkSender::Push(const uint8_t* data, int length) {
    if (m_stop || length <= 0) return -1;
    m_ring.Push(data, static_cast<uint32_t>(length), 0, 0);
    return 0;
}

void CTalkSender::Run() {
    while (!m_stop) {
        if (m_ring.Count() == 0) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        uint32_t l = 0;
        if (m_ring.Pop(m_sendBuffer.data(), static_cast<uint32_t>(m_sendBuffer.size()), &l) != 0) break;
        // Pop puts the two 4-byte tags before the payload and counts them in l: for a 164-byte
        // frame l is 172, and the frame starts at offset 8.
        m_manager->SendTalkData(m_device, m_channel, m_sendBuffer.data() + 8, static_cast<int>(l - 8), 0);
        // Frames arrive every 20 ms, so a pause of 10 ms lets a backlog shrink.
        std::this_thread::sleep_for(10ms);
    }
}

// --- sinks ---

int SingleTalkSink(const uint8_t* frame, int length, uint32_t timeLow, uint32_t, void* user) {
    if (frame == nullptr || length <= 0 || user == nullptr) return -1;
    CRingBuffer& ring = static_cast<CChannelManager*>(user)->m_talkRing;
    // The ring grows while the channel is not live, because the pump then takes nothing out. The
    // trim below bounds that: at 101 entries it drops 91 and leaves 10.
    ring.Push(frame, static_cast<uint32_t>(length), timeLow, 0);
    // At most about 2 s may pile up; then only the last 200 ms stay.
    if (ring.Count() >= 101)
        while (ring.Count() >= 11 && ring.DropOldest() == 0) {
        }
    return 0;
}

int BroadcastSink(const uint8_t* frame, int length, uint32_t, uint32_t, void* user) {
    if (frame == nullptr || length <= 0 || user == nullptr) return -1;
    auto* m = static_cast<CChannelManager*>(user);
    // Held for the whole walk: StopTalk clears an entry under the same lock before deleting its
    // sender, so a pointer read here stays valid during the Push.
    std::lock_guard<std::mutex> g(m->m_senderLock);
    for (int key = 0; key < kChannelKeys; ++key) {
        CTalkSender* s = m->m_talkSenders[key];
        if (s && g_DeviceTable[KeyDevice(key)].channels[KeyChannel(key)].mainConnection != 0)
            s->Push(frame, length);
    }
    return 0;
}

// --- channel manager: talk ---

int CChannelManager::OpenTalk(int device, int channel, int codec) {
    if (!IsValidIndex(device) || !IsValidIndex(channel)) return -1;
    const int key = MakeChannelKey(device, channel);
    CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    if (m_talkSenders[key] != nullptr || !IsLive(device, channel)) return -1;
    const int mode = codec == 0 ? 1 : codec == 2 ? 5 : 4;
    if (m_net->OpenTalk(ch.mainConnection, mode) != 0) return 0x30083;
    // A single talk needs no sender, since StartTalk runs its own ring and thread.
    if (!m_broadcastOn) {
        ch.talkOn = 1;
        return 0;
    }
    auto* sender = new (std::nothrow) CTalkSender(device, channel, this);
    if (sender && sender->Start() == 0) {
        // The sender is entered only once its thread runs. talkOn is set under the same lock, so
        // no frame reaches the sender before SendTalkData would accept it.
        std::lock_guard<std::mutex> g(m_senderLock);
        m_talkSenders[key] = sender;
        ch.talkOn = 1;
        return 0;
    }
    delete sender;
    m_net->CloseTalk(ch.mainConnection);
    return -1;
}

int CChannelManager::SendTalkData(int device, int channel, const void* data, int length, int time) {
    if (!IsValidIndex(device) || !IsValidIndex(channel)) return -1;
    const CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
    if (!IsLive(device, channel) || ch.talkOn != 1) return -1;
    return m_net->SendTalk(ch.mainConnection, data, length, static_cast<int64_t>(time));
}

int CChannelManager::StartTalk(int slot) {
    if (slot < 0 || slot >= kLiveSlots) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    const int key = s.key;
    if (s.player == 0 || !IsValidKey(key) || !s.playing) return -1;
    const int device = KeyDevice(key), channel = KeyChannel(key);
    if (!IsLive(device, channel) || !m_microphone) return -1;
    // The microphone is started and stopped only under this lock, so a broadcast and a single-channel
    // talk never take it from each other.
    std::lock_guard<std::mutex> g(m_talkLock);
    if (m_broadcastOn) return -1;
    // Clears what an earlier talk left, before the microphone can add new frames.
    m_talkRing.Reset();
    const int codec = MainStreamOf(key).audioCodec;
    m_microphone->SetFormat(8000, 16, 128000, 2, 1, codec);
    if (m_microphone->Start(SingleTalkSink, this) != 0) return -1;
    if (OpenTalk(device, channel, codec) != 0) {
        m_microphone->Stop();
        return -1;
    }
    m_talkPumpRunning = false;
    // The pump takes no m_talkLock, so waiting for it with the lock held cannot deadlock.
    if (m_talkThread.joinable()) m_talkThread.join();
    m_talkPumpRunning = true;
    m_talkKey = key;
    m_talkThread = std::thread([this, device, channel] {
        // The connection is looked up afresh in each round, so a channel that drops and comes back
        // is sent to on its new handle.
        while (m_talkPumpRunning) {
            const CHANNEL_INFO& ch = g_DeviceTable[device].channels[channel];
            if (IsLive(device, channel) && m_talkRing.Count() != 0) {
                uint8_t buf[4096];
                uint32_t l = 0;
                if (m_talkRing.Pop(buf, sizeof buf, &l) == 0)
                    m_net->SendTalk(ch.mainConnection, buf + 8, l - 8, 0);
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    return 0;
}

// Ends the single-channel talk, whichever channel it is on. The talk key is cleared last: until the
// microphone is stopped a broadcast must not start, or this stop would silence it.
int CChannelManager::StopSingleTalk() {
    std::lock_guard<std::mutex> g(m_talkLock);
    m_talkPumpRunning = false;
    // The pump has to end before CloseTalk, or it could still send on a talk that is already
    // closed.
    if (m_talkThread.joinable()) m_talkThread.join();
    const int key = m_talkKey;
    if (!IsValidKey(key)) return -1;
    CHANNEL_INFO& ch = g_DeviceTable[KeyDevice(key)].channels[KeyChannel(key)];
    if (const NetHandle conn = ch.mainConnection; conn != 0) m_net->CloseTalk(conn);
    if (m_microphone) m_microphone->Stop();
    ch.talkOn = 0;
    m_talkKey = -1;
    return 0;
}

// Takes a channel key in both modes, whereas StopTalk expects a key during a broadcast and a
// display slot otherwise.
int CChannelManager::StopChannelTalk(int key) {
    if (m_broadcastOn) return StopTalk(key);
    return key == m_talkKey ? StopSingleTalk() : -1;
}

int CChannelManager::StopTalk(int target) {
    if (m_broadcastOn) {
        if (!IsValidKey(target)) return -1;
        CTalkSender* sender;
        {
            // The entry is cleared before the sender goes, so the microphone sink never sees a dead one.
            std::lock_guard<std::mutex> g(m_senderLock);
            sender = m_talkSenders[target].exchange(nullptr);
        }
        // Deleted outside m_senderLock, because the destructor waits for the sender's thread,
        // which may be busy sending; the microphone sink would be held up meanwhile.
        delete sender;
        CHANNEL_INFO& ch = g_DeviceTable[KeyDevice(target)].channels[KeyChannel(target)];
        if (ch.mainConnection != 0 && ch.talkOn) {
            m_net->CloseTalk(ch.mainConnection);
            ch.talkOn = 0;
            return 0;
        }
        return -1;
    }
    if (target < 0 || target >= kLiveSlots) return -1;
    DISPLAY_SLOT& s = m_slots[target];
    const int key = s.key;
    if (s.player == 0 || !IsValidKey(key) || !s.playing) return -1;
    if (g_DeviceTable[KeyDevice(key)].channels[KeyChannel(key)].mainConnection == 0) return -1;
    if (key != m_talkKey) return -1;
    return StopSingleTalk();
}

// Returns -2 when the talk was opened or closed, -1 when that was refused or failed, and otherwise
// the key of the other channel that is talking, which is 0 or more.
int CChannelManager::ToggleTalk(int slot) {
    if (slot < 0 || slot >= kLiveSlots) return -1;
    DISPLAY_SLOT& s = m_slots[slot];
    const int key = s.key;
    if (s.player == 0 || !IsValidKey(key) || !s.playing) return -1;
    const int device = KeyDevice(key), channel = KeyChannel(key);
    if (g_DeviceTable[device].channels[channel].talkOn) {
        if (m_broadcastOn || StopTalk(slot) != 0) return -1;
        LogChannel(2, 5, "Close Talk", device, channel, L"", true);
        return -2;
    }
    // Read once, so the key returned is the one that was tested.
    const int other = m_talkKey;
    if (other != -1 && other != key) return other;
    if (m_broadcastOn || StartTalk(slot) != 0) return -1;
    LogChannel(2, 5, "Open Talk", device, channel, L"", true);
    return -2;
}

int CChannelManager::StartBroadcast(int codec) {
    if (!m_microphone) return -1;
    std::lock_guard<std::mutex> g(m_talkLock);
    if (m_talkKey != -1) return -1;
    // The capture must be stopped first, or its Start would return 0 at once and keep the old
    // codec.
    if (m_broadcastOn == 1) m_microphone->Stop();
    m_broadcastOn = 0;
    m_microphone->SetFormat(8000, 16, 128000, 2, 1, codec);
    if (m_microphone->Start(BroadcastSink, this) != 0) return -1;
    m_broadcastOn = 1;
    return 0;
}

int CChannelManager::StopBroadcast() {
    std::lock_guard<std::mutex> g(m_talkLock);
    // The microphone is stopped only if a broadcast holds it, so a single talk goes on. StopTalk
    // reaches the senders only while m_broadcastOn is set, so channels have to be closed before
    // this call.
    if (m_broadcastOn == 1 && m_microphone) m_microphone->Stop();
    m_broadcastOn = 0;
    return 0;
}
