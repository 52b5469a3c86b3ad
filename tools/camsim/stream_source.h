#pragma once
// The live stream of one camera channel (main or sub): a thread that renders the moving picture,
// encodes it with H.264, stamps each picture (frame_stamp.h), makes 20 ms audio frames, and hands each
// message to every subscribed sink.
// The thread idles while nobody watches; settings changes reopen the encoder and announce the new
// STREAM_INFO before the next (key) frame.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/camsim/device_config.h"

using SharedMessage = std::shared_ptr<const std::vector<uint8_t>>;

class IStreamSink {
  public:
    enum Kind { kInfo, kVideoKey, kVideo, kAudio };
    virtual ~IStreamSink() = default;
    // A complete device-protocol message (header and payload), built once for all sinks.
    virtual void OnStreamMessage(const SharedMessage& message, Kind kind) = 0;
};

struct StreamSourceInfo {
    int camera = 0;                      // 0-based
    int channel = 1;                     // 1-based
    int stream = 1;                      // 1 main, 0 sub
    uint32_t clockBase;                  // the device clock (ms) when the source was made; never 0
    std::function<std::string()> title;  // name shown on the picture
};

class CStreamSource {
  public:
    CStreamSource(StreamSourceInfo info, CDeviceConfig* config);
    ~CStreamSource();

    // The sink gets STREAM_INFO and the frame rate at once, then frames from the next key frame on.
    void Subscribe(IStreamSink* sink);
    // Synchronous: no call to the sink after it returns.
    void Unsubscribe(IStreamSink* sink);
    int Subscribers() const;
    // The last error of the encoder (empty when fine).
    std::string Error() const;

  private:
    void Run();
    bool Reopen(const StreamSettings& s);
    void Deliver(const SharedMessage& m, IStreamSink::Kind kind);
    // `taken`: when the frame was captured, its time stamp on the device clock.
    SharedMessage MakeFrame(const char (&magic)[4], const uint8_t* data, size_t length, bool key,
                            std::chrono::steady_clock::time_point taken);
    uint32_t DeviceTime(std::chrono::steady_clock::time_point at) const;
    uint64_t DeviceTimeUs(std::chrono::steady_clock::time_point at) const;
    void MakeAudio(std::vector<uint8_t>* payload);

    StreamSourceInfo m_info;
    CDeviceConfig* m_config;
    std::chrono::steady_clock::time_point m_start;
    const uint32_t m_streamId;  // the pictures' stamp tells this stream from one made after a restart

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::set<IStreamSink*> m_sinks;
    std::vector<SharedMessage> m_announce;  // STREAM_INFO and frame rate of the open encoder
    bool m_forceKey = true;
    bool m_stop = false;
    std::string m_error;

    StreamSettings m_settings;
    int64_t m_audioSamples = 0;
    struct Codecs;
    std::unique_ptr<Codecs> m_codecs;
    std::thread m_thread;
};
