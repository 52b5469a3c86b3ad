/*
 * Produces one channel's stream on a single worker thread, which opens the codecs, waits for the
 * next picture or sound to fall due, builds the message and passes it to the sinks. The lock
 * guards the sinks, the stored announcement, the key frame and stop flags and the error text; the
 * codecs, open settings and sample counter are used by the worker alone and need none. Sinks are
 * called with the lock held, so they must return quickly and must not call back into the source's
 * locking methods.
 */
#include "tools/camsim/stream_source.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "media/media_format.h"
#include "platform/clock.h"
#include "sdk/devproto/device_protocol.h"
#include "sdk/devproto/wire.h"
#include "tools/camsim/frame_stamp.h"
#include "tools/camsim/h264_encoder.h"
#include "sdk/audiocodec/audio_codec.h"

namespace {

constexpr int kAudioFrameSamples = 160;  // 20 ms at 8 kHz
constexpr auto kAudioPeriod = std::chrono::milliseconds(20);
// The sound a camera holds for a sender that fell behind: a stream held up longer than this (the process
// stopped, the machine frozen) loses the older sound, as a camera's full sound buffer does.
constexpr auto kAudioBacklog = std::chrono::seconds(5);
// A picture encoder more than this behind its frame clock drops the pictures it missed.
constexpr auto kVideoBacklog = std::chrono::seconds(1);

uint32_t NewStreamId() {
    std::random_device random;
    uint32_t id = 0;
    while (id == 0) id = random();
    return id;
}

}  // namespace

// Defined here so that the header needs no encoder includes. Only the worker thread uses the
// codecs once it has started.
struct CStreamSource::Codecs {
    CH264Encoder video;
    CAudioEncoder encoder;
};

CStreamSource::CStreamSource(StreamSourceInfo info, CDeviceConfig* config)
    : m_info(std::move(info)),
      m_config(config),
      m_start(std::chrono::steady_clock::now()),
      m_streamId(NewStreamId()),
      m_codecs(std::make_unique<Codecs>()) {
    // Started in the constructor body, when every other member is initialised, because Run uses
    // them at once.
    m_thread = std::thread([this] { Run(); });
}

CStreamSource::~CStreamSource() {
    {
        // The flag is set under the lock so that the worker cannot check it, miss the notification
        // and then sleep on. The join then lets a picture in progress finish before the members go
        // away.
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CStreamSource::Subscribe(IStreamSink* sink) {
    std::lock_guard lock(m_lock);
    m_sinks.insert(sink);
    // Before the first successful open this list is empty; the sink then gets its announcement
    // from Reopen, being already in the set.
    for (const SharedMessage& m : m_announce) sink->OnStreamMessage(m, IStreamSink::kInfo);
    m_forceKey = true;
    m_wake.notify_all();
}

void CStreamSource::Unsubscribe(IStreamSink* sink) {
    // Deliver holds this lock while it calls the sinks, so taking it waits out a call in progress.
    // Calling this from inside OnStreamMessage would deadlock.
    std::lock_guard lock(m_lock);
    m_sinks.erase(sink);
}

int CStreamSource::Subscribers() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_sinks.size());
}

std::string CStreamSource::Error() const {
    std::lock_guard lock(m_lock);
    return m_error;
}

// Milliseconds since construction on top of the base: with a base of 5000, a moment 1.5 s after
// the start gives 6500. The 32-bit sum wraps round after about 49.7 days' worth of milliseconds.
uint32_t CStreamSource::DeviceTime(std::chrono::steady_clock::time_point at) const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - m_start);
    return m_info.clockBase + static_cast<uint32_t>(ms.count());
}

// The same clock in microseconds, 6500000 for that moment. It is computed in 64 bits, so it goes
// on rising where the millisecond value wraps.
uint64_t CStreamSource::DeviceTimeUs(std::chrono::steady_clock::time_point at) const {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(at - m_start);
    return uint64_t{m_info.clockBase} * 1000 + static_cast<uint64_t>(us.count());
}

void CStreamSource::Deliver(const SharedMessage& m, IStreamSink::Kind kind) {
    std::lock_guard lock(m_lock);
    for (IStreamSink* sink : m_sinks) sink->OnStreamMessage(m, kind);
}

// The payload is a FRAME_HEADER followed directly by the data, and the header's length counts the
// data alone. The result is immutable and shared, so all sinks can hold the same bytes without
// copying.
SharedMessage CStreamSource::MakeFrame(const char (&magic)[4], const uint8_t* data, size_t length, bool key,
                                       std::chrono::steady_clock::time_point taken) {
    std::vector<uint8_t> payload(sizeof(FRAME_HEADER) + length);
    FRAME_HEADER h{};
    SetMagic(h.magic, magic);
    h.length = static_cast<uint32_t>(length);
    h.timestamp = DeviceTime(taken);
    h.keyFlag = key ? 1 : 0;
    std::memcpy(payload.data(), &h, sizeof(h));
    std::memcpy(payload.data() + sizeof(h), data, length);
    return std::make_shared<const std::vector<uint8_t>>(
        devproto::BuildMessage(devproto::kFrame, 0, payload.data(), payload.size()));
}

bool CStreamSource::Reopen(const StreamSettings& s) {
    std::string error;
    int keyInterval = std::max(1, s.keyInterval);
    if (!m_codecs->video.Open(s.width, s.height, s.frameRate, s.bitRate, keyInterval, &error)) {
        std::lock_guard lock(m_lock);
        // Run retries about once a second while opening fails, so the message is printed only when
        // its text differs from the last one.
        if (m_error != error) std::fprintf(stderr, "camsim: camera %d: %s\n", m_info.camera, error.c_str());
        m_error = error;
        return false;
    }
    m_settings = s;
    m_codecs->encoder.Reset(s.audioCodec == 1 ? EAudioFormat::kG726_16 : EAudioFormat::kAlaw);
    STREAM_INFO info{m_info.stream, s.width, s.height, s.audioCodec == 1 ? kAudioG726 : kAudioG711};
    int32_t rate = s.frameRate;
    std::vector<SharedMessage> announce = {
        std::make_shared<const std::vector<uint8_t>>(
            devproto::BuildMessage(devproto::kStreamInfo, 0, &info, sizeof(info))),
        std::make_shared<const std::vector<uint8_t>>(
            devproto::BuildMessage(devproto::kFrameRate, 0, &rate, sizeof(rate))),
    };
    // Storing and sending the announcement under one lock leaves no gap: a sink subscribing at
    // this moment either is in the set and gets it here, or comes later and gets it from
    // Subscribe. The forced key frame gives decoders a fresh start after the change.
    std::lock_guard lock(m_lock);
    m_error.clear();
    m_announce = announce;
    m_forceKey = true;
    for (IStreamSink* sink : m_sinks)
        for (const SharedMessage& m : m_announce) sink->OnStreamMessage(m, IStreamSink::kInfo);
    return true;
}

void CStreamSource::MakeAudio(std::vector<uint8_t>* frame) {
    int16_t pcm[kAudioFrameSamples];
    // A short 880 Hz beep at the start of every second, silence otherwise.
    for (int i = 0; i < kAudioFrameSamples; ++i) {
        int64_t n = m_audioSamples + i;
        // 1600 of 8000 samples is 0.2 s, so the first 10 of every 50 frames carry the beep. The
        // second is counted in samples made, not read from the clock, so sound that was dropped
        // shifts the beep against the clock.
        bool beep = (n % 8000) < 1600;
        pcm[i] = beep ? static_cast<int16_t>(3000 * std::sin(2 * M_PI * 880 * n / 8000.0)) : 0;
    }
    m_audioSamples += kAudioFrameSamples;
    frame->assign(4 + 256, 0);
    size_t n = m_codecs->encoder.EncodeFrame(pcm, kAudioFrameSamples, frame->data(), frame->size());
    frame->resize(n);
}

void CStreamSource::Run() {
    uint32_t version = 0;
    int64_t frameNumber = 0;
    uint64_t sent = 0;  // pictures delivered: the stamps' sequence
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextVideo = Clock::now(), nextAudio = Clock::now();
    std::vector<EncodedFrame> encoded;
    std::vector<uint8_t> audio;
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            if (m_sinks.empty() && !m_stop) {
                m_wake.wait(lock, [this] { return m_stop || !m_sinks.empty(); });
                // Nobody watched meanwhile: the first watcher's stream begins now, owing nothing.
                nextVideo = nextAudio = Clock::now();
            }
            if (m_stop) return;
        }
        uint32_t v = m_config->StreamVersion();
        // The version is read before the settings, so a change landing between the two reads shows
        // up as another new version on the next pass. The first pass always opens, as no encoder
        // is open yet.
        if (v != version || !m_codecs->video.IsOpen()) {
            version = v;
            if (!Reopen(m_config->Stream(m_info.stream))) {
                std::unique_lock lock(m_lock);
                // Waits a second before the next try, but ends at once on stop; resetting the
                // version makes sure the settings are tried again.
                m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; });
                version = 0;
                continue;
            }
            nextVideo = nextAudio = Clock::now();
        }
        Clock::time_point now = Clock::now();
        Clock::time_point due = m_settings.audio ? std::min(nextVideo, nextAudio) : nextVideo;
        if (now < due) {
            std::unique_lock lock(m_lock);
            // Only stop ends this wait early; a new subscriber's notification does not. Going back
            // to the top afterwards rechecks the sinks and the settings version before anything is
            // made.
            m_wake.wait_until(lock, due, [this] { return m_stop; });
            continue;
        }
        // Pictures are taken on the frame clock; an encoder that fell far behind drops the ones it missed
        // rather than sending them in a burst.
        if (nextVideo < now - kVideoBacklog) nextVideo = now;
        // The sound does not depend on the pictures: every frame of it that is due goes out, stamped with
        // the time it was taken, in order with the pictures however long the one before took to encode.
        if (m_settings.audio) {
            // After a hold-up of 8 s, the oldest 3 s are skipped and the remaining 5 s are sent in
            // one run.
            if (nextAudio < now - kAudioBacklog) nextAudio = now - kAudioBacklog;
            // Sound goes out only up to the time of the pending picture, which keeps time stamps
            // in order. With a picture due at 40 ms and the time now 70 ms, frames up to 40 go
            // first, then the picture, and the frame for 60 follows on the next pass.
            const Clock::time_point upTo = std::min(now, nextVideo);
            for (; nextAudio <= upTo; nextAudio += kAudioPeriod) {
                MakeAudio(&audio);
                Deliver(MakeFrame(kAudioFrameMagic, audio.data(), audio.size(), false, nextAudio),
                        IStreamSink::kAudio);
            }
        }
        if (now >= nextVideo) {
            time_t wall = Now() + m_config->ClockOffset();
            struct tm t = LocalTime(wall);
            char clock[40], detail[64];
            std::snprintf(clock, sizeof(clock), "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                          t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
            std::snprintf(detail, sizeof(detail), "%dx%d %dFPS #%lld", m_settings.width, m_settings.height,
                          m_settings.frameRate, static_cast<long long>(frameNumber));
            RenderTestPicture(m_codecs->video.Picture(), frameNumber,
                              m_info.camera * 70 + m_info.channel * 25,
                              {m_info.title ? m_info.title() : std::string(), clock, detail});
            bool forceKey;
            {
                // Read and cleared in one step, so a sink that subscribes while this picture is
                // being encoded sets the flag again and gets a key frame next.
                std::lock_guard lock(m_lock);
                forceKey = m_forceKey;
                m_forceKey = false;
            }
            encoded.clear();
            m_codecs->video.Encode(forceKey, &encoded);
            // The encoder has no delay (no B-frames, zero latency): what it gives back is this picture.
            for (EncodedFrame& f : encoded) {
                // The stamp goes in before MakeFrame so that the header's length covers it. The
                // sequence rises only for pictures the encoder returned, whereas frameNumber
                // advances either way.
                InsertFrameStamp(&f.data, {m_streamId, sent++, DeviceTimeUs(nextVideo)});
                Deliver(MakeFrame(kVideoFrameMagic, f.data.data(), f.data.size(), f.key, nextVideo),
                        f.key ? IStreamSink::kVideoKey : IStreamSink::kVideo);
            }
            ++frameNumber;
            // Stepping from the due time rather than from now keeps encoding time from slowing the
            // rate. The division drops fractions (30 a second gives 33333 microseconds), and a
            // frame rate of 0 would divide by zero.
            nextVideo += std::chrono::microseconds(1000000 / m_settings.frameRate);
        }
    }
}
