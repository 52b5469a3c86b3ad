// libTunmar over the device protocol: one CDeviceClient per connection handle, with reconnection.
#include "sdk/tunmar/tunmar.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "sdk/devproto/device_client.h"
#include "sdk/devproto/handle_table.h"
#include "sdk/devproto/wire.h"

namespace {

using devproto::CDeviceClient;
using devproto::CPayload;

// TM_SendSerial accepts 1 to 4096 bytes; 4097 gives TM_ERR_PARAM and nothing is sent.
constexpr int kMaxSerialBytes = 4096;
// Bounds the frame alone; the time that TM_SendTalk puts before it is not counted.
constexpr int kMaxTalkBytes = 64 * 1024;
// How long TM_StopStream waits for a stream callback in progress.
constexpr auto kCallbackWait = std::chrono::seconds(3);

// State of one connection, shared by the threads that call the API and the client's worker thread,
// which runs OnPush and OnLink. Those two hold m_callbackLock while a callback runs, so a setter
// on another thread returns only after that callback has ended, and the replaced callback is not
// called afterwards.
class CConnection : public CDeviceClient::IListener {
  public:
    CDeviceClient client;

    // Pointer and user word change under one guard, so a callback is not paired with another's
    // user word. A null pointer turns the events off.
    void SetEvent(TM_EventCallback cb, intptr_t user) {
        CallbackGuard guard(this);
        m_eventCb = cb;
        m_eventUser = user;
    }
    void SetStream(TM_StreamCallback cb, intptr_t user) {
        CallbackGuard guard(this);
        m_streamCb = cb;
        m_streamUser = user;
    }
    void SetAlarm(TM_AlarmCallback cb, intptr_t user) {
        CallbackGuard guard(this);
        m_alarmCb = cb;
        m_alarmUser = user;
    }

    // Marks the connection as streaming, sends the request and rolls back if it fails. The guard
    // is not held during the request, since OnPush and OnLink need the same lock and would be held
    // up until the reply.
    int StartStream(const TM_STREAM_REQUEST& request) {
        // The reserved field of the caller's request is not passed on.
        devproto::StartStreamRequest wire{request.channel, request.stream, request.mode};
        std::vector<uint8_t> payload = CPayload().Bytes(&wire, sizeof(wire)).Data();
        bool wasStreaming;
        std::vector<uint8_t> previous;
        {
            // Streaming before the request leaves: the device sends STREAM_INFO right after its reply.
            CallbackGuard guard(this);
            // Kept for the rollback: if main is running and a switch to sub is refused,
            // m_streamRequest returns to main, and a reconnect resumes main.
            wasStreaming = m_streaming;
            previous = m_streamRequest;
            m_streaming = true;
            m_streamRequest = payload;
        }
        int rc = client.Request(devproto::kStartStream, payload);
        if (rc != 0) {
            CallbackGuard guard(this);  // a refused request leaves the running stream as it was
            m_streaming = wasStreaming;
            m_streamRequest = previous;
        }
        return rc;
    }

    // No stream callback starts after this; one in progress is waited for, at most kCallbackWait (a
    // caller's callback that hangs must not hang the caller too). TM_ERR_TIMEOUT when it still runs.
    int StopStream() {
        // Cleared without m_callbackLock, because a running callback holds that lock and waiting
        // for it would have no time limit. From here Stream returns early and OnLink replays
        // nothing.
        m_streaming = false;
        bool idle = true;
        // On the worker thread the callback in progress is the caller itself, so the count could
        // not reach zero and the whole wait would be spent.
        if (!client.OnWorkerThread()) {
            std::unique_lock<std::mutex> wait(m_busyLock);
            idle = m_idle.wait_for(wait, kCallbackWait, [this] { return m_streamCalls == 0; });
        }
        // The stop is posted even after a timed-out wait; TM_ERR_TIMEOUT then takes the place of
        // the result of the post.
        const int rc = client.Post(devproto::kStopStream, {});
        return idle ? rc : TM_ERR_TIMEOUT;
    }

    // Gate for TM_SendTalk: set once the device accepts TM_OpenTalk, cleared by TM_CloseTalk and
    // by each link-up. Atomic because OnLink writes it on the worker while API threads read it.
    std::atomic<bool> talkOpen{false};

    // Dispatches one message with the lock held throughout, so callbacks read stable pointers.
    // Messages of an unexpected type or size are dropped silently.
    void OnPush(uint16_t type, const uint8_t* data, size_t length) override {
        std::lock_guard lock(m_callbackLock);
        switch (type) {
            case devproto::kStreamInfo:
                if (length == sizeof(STREAM_INFO)) Stream(TM_DATA_STREAM_INFO, data, length);
                break;
            case devproto::kFrameRate:
                if (length == sizeof(int32_t)) Stream(TM_DATA_FRAME_RATE, data, length);
                break;
            case devproto::kFrame: {
                FRAME_HEADER h;
                // Must precede the copy, and also keeps the subtraction below from wrapping
                // around.
                if (length < sizeof(h)) break;
                std::memcpy(&h, data, sizeof(h));
                bool known = HasMagic(h.magic, kVideoFrameMagic) || HasMagic(h.magic, kAudioFrameMagic);
                // The header's own length must match what arrived: with a 16-byte header, a push
                // of 1016 bytes passes only if h.length is 1000.
                if (known && h.length == length - sizeof(h)) Stream(TM_DATA_FRAME, data, length);
                break;
            }
            case devproto::kAlarm: {
                devproto::AlarmPush alarm;
                if (length != sizeof(alarm) || !m_alarmCb) break;
                std::memcpy(&alarm, data, sizeof(alarm));
                m_alarmCb(m_handle, alarm.kind, alarm.channel, alarm.state, m_alarmUser);
                break;
            }
            default:
                break;
        }
    }

    // Passes the client's event number on as the event type, except for a loss during a stream. On
    // link-up the running stream is requested again before the event callback is told.
    void OnLink(int event) override {
        int type = event;
        if (event == CDeviceClient::kLinkUp) {
            // Talk does not survive a reconnect: TM_SendTalk returns TM_ERR_REFUSED until
            // TM_OpenTalk succeeds again.
            talkOpen = false;
            std::vector<uint8_t> restart;
            {
                std::lock_guard lock(m_callbackLock);
                // Copied under the lock so that the post can run without it.
                if (m_streaming) restart = m_streamRequest;
            }
            // The device announces STREAM_INFO again before the first frame of the resumed stream.
            if (!restart.empty()) client.Post(devproto::kStartStream, restart);
        }
        std::lock_guard lock(m_callbackLock);
        // m_streaming stays set after the loss, which is what lets the next link-up replay the
        // request.
        if (event == CDeviceClient::kLinkLost && m_streaming) type = TM_EVENT_LOST_STREAM;
        if (m_eventCb) m_eventCb(m_handle, type, m_eventUser);
    }

    // Set by TM_Login before the client starts, so callbacks can read it without a lock.
    TM_HANDLE m_handle = 0;

  private:
    // The worker holds m_callbackLock while it runs a callback; a call made from inside that callback
    // (on the worker thread) must not take it again.
    class CallbackGuard {
      public:
        // Built unlocked; the lock is taken only off the worker thread, and unique_lock releases
        // only what it owns.
        explicit CallbackGuard(CConnection* c) : m_lock(c->m_callbackLock, std::defer_lock) {
            if (!c->client.OnWorkerThread()) m_lock.lock();
        }

      private:
        std::unique_lock<std::mutex> m_lock;
    };

    // Runs with m_callbackLock already held by OnPush. The count goes up before m_streaming is
    // read again, so a concurrent StopStream either sees the call and waits, or has cleared the
    // flag in time to prevent it.
    void Stream(int type, const uint8_t* data, size_t length) {
        if (!m_streaming || !m_streamCb) return;
        {
            // Held only for the count, not during the callback, so StopStream can watch the count
            // with a time limit.
            std::lock_guard<std::mutex> g(m_busyLock);
            ++m_streamCalls;
        }
        // Looked at again once counted: a stop that found no call in progress has cleared it by now.
        if (m_streaming) m_streamCb(m_handle, type, data, static_cast<int>(length), m_streamUser);
        {
            std::lock_guard<std::mutex> g(m_busyLock);
            --m_streamCalls;
        }
        m_idle.notify_all();
    }

    // Guards the callback pointers, their user words and m_streamRequest. Where both locks are
    // needed, this one is taken before m_busyLock.
    std::mutex m_callbackLock;
    // Stream callbacks in progress, for TM_StopStream's bounded wait.
    std::mutex m_busyLock;
    std::condition_variable m_idle;
    int m_streamCalls = 0;
    TM_EventCallback m_eventCb = nullptr;
    intptr_t m_eventUser = 0;
    TM_StreamCallback m_streamCb = nullptr;
    intptr_t m_streamUser = 0;
    TM_AlarmCallback m_alarmCb = nullptr;
    intptr_t m_alarmUser = 0;
    std::atomic<bool> m_streaming{false};
    // Encoded request for replay after a reconnect; it is kept after a stop, but used only while
    // m_streaming is set.
    std::vector<uint8_t> m_streamRequest;
};

devproto::CHandleTable<CConnection> g_connections;

// The returned shared pointer keeps the connection alive for the whole call, even if TM_Destroy
// removes the handle meanwhile.
std::shared_ptr<CConnection> Find(TM_HANDLE h) {
    return g_connections.Find(h);
}

int Ptz(TM_HANDLE h, int op, int code, int argument) {
    auto c = Find(h);
    if (!c) return TM_ERR_PARAM;
    devproto::PtzRequest request{op, code, argument};
    return c->client.Request(devproto::kPtz, CPayload().Bytes(&request, sizeof(request)).Data());
}

}  // namespace

extern "C" {

int TM_Login(TM_HANDLE* outHandle, const char* user, const char* password, const char* host, uint16_t port) {
    if (!outHandle || !user || !password || !host) return TM_ERR_PARAM;
    *outHandle = 0;
    auto c = std::make_shared<CConnection>();
    int rc = c->client.Open(host, port, user, password);
    if (rc != 0) return rc;
    // The handle is registered and stored before Start, so the first callback already carries it.
    // The table's reference keeps the listener alive, as Start gets only a raw pointer.
    c->m_handle = g_connections.Add(c);
    c->client.Start(c.get(), true);
    *outHandle = c->m_handle;
    return 0;
}

int TM_Destroy(TM_HANDLE h) {
    std::shared_ptr<CConnection> c = Find(h);
    // Destroying a connection from its own callback would wait for itself.
    if (!c || c->client.OnWorkerThread()) return TM_ERR_PARAM;
    // Removed first so that new calls get TM_ERR_PARAM; the local reference holds the object until
    // Close returns.
    g_connections.Take(h);
    c->client.Close();
    return 0;
}

int TM_StartStream(TM_HANDLE h, const TM_STREAM_REQUEST* request) {
    auto c = Find(h);
    if (!c || !request || request->channel < 1 || (request->stream != 0 && request->stream != 1))
        return TM_ERR_PARAM;
    return c->StartStream(*request);
}

int TM_StopStream(TM_HANDLE h) {
    auto c = Find(h);
    return c ? c->StopStream() : TM_ERR_PARAM;
}

int TM_SetEventCallback(TM_HANDLE h, TM_EventCallback cb, intptr_t user) {
    auto c = Find(h);
    if (!c) return TM_ERR_PARAM;
    c->SetEvent(cb, user);
    return 0;
}

int TM_SetStreamCallback(TM_HANDLE h, TM_StreamCallback cb, intptr_t user) {
    auto c = Find(h);
    if (!c) return TM_ERR_PARAM;
    c->SetStream(cb, user);
    return 0;
}

int TM_SetAlarmCallback(TM_HANDLE h, TM_AlarmCallback cb, intptr_t user) {
    auto c = Find(h);
    if (!c) return TM_ERR_PARAM;
    c->SetAlarm(cb, user);
    return 0;
}

int TM_SetConfig(TM_HANDLE h, int command, const void* data, int length) {
    auto c = Find(h);
    return c ? c->client.SetConfig(command, data, length) : TM_ERR_PARAM;
}

int TM_GetConfig(TM_HANDLE h, int command, void* buffer, int length) {
    auto c = Find(h);
    return c ? c->client.GetConfig(command, buffer, length) : TM_ERR_PARAM;
}

int TM_PtzMove(TM_HANDLE h, int code, int speed) {
    // Both ends are included: 0x3010 is accepted, 0x3011 is not.
    if (code < 0x3000 || code > 0x3010) return TM_ERR_PARAM;
    return Ptz(h, devproto::kPtzOpMove, code, speed);
}

int TM_PtzPreset(TM_HANDLE h, int code, int preset) {
    if (code < 0x3015 || code > 0x3017) return TM_ERR_PARAM;
    return Ptz(h, devproto::kPtzOpPreset, code, preset);
}

int TM_PtzSwitch(TM_HANDLE h, int code) {
    if (code < 0x3021 || code > 0x3029) return TM_ERR_PARAM;
    // A switch has no argument, so 0 fills that word of the request.
    return Ptz(h, devproto::kPtzOpSwitch, code, 0);
}

int TM_PtzSetting(TM_HANDLE h, int code, int value) {
    if (code < 0x3050 || code > 0x3051) return TM_ERR_PARAM;
    return Ptz(h, devproto::kPtzOpSetting, code, value);
}

int TM_SendSerial(TM_HANDLE h, const void* data, int length) {
    auto c = Find(h);
    if (!c || !data || length <= 0 || length > kMaxSerialBytes) return TM_ERR_PARAM;
    return c->client.Request(devproto::kSerial, CPayload().Bytes(data, length).Data());
}

int TM_OpenTalk(TM_HANDLE h, int mode) {
    auto c = Find(h);
    if (!c || (mode != TM_TALK_G711 && mode != TM_TALK_G726 && mode != TM_TALK_MODE5)) return TM_ERR_PARAM;
    int rc = c->client.Request(devproto::kTalkOpen, CPayload().Int(mode).Data());
    if (rc == 0) c->talkOpen = true;
    return rc;
}

int TM_CloseTalk(TM_HANDLE h) {
    auto c = Find(h);
    if (!c) return TM_ERR_PARAM;
    // Posted, not awaited, so a callback of this connection may close talk.
    c->talkOpen = false;
    return c->client.Post(devproto::kTalkClose, {});
}

int TM_SendTalk(TM_HANDLE h, const void* frame, int length, int64_t time) {
    auto c = Find(h);
    if (!c || !frame || length <= 0 || length > kMaxTalkBytes) return TM_ERR_PARAM;
    // Refused locally, with nothing sent to the device.
    if (!c->talkOpen) return TM_ERR_REFUSED;
    return c->client.Post(devproto::kTalkData, CPayload().Int64(time).Bytes(frame, length).Data());
}

}  // extern "C"
