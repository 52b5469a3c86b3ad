/*
 * Stands in for the libraries around the channel manager and records what it asks of them in
 * public fields, which a test reads afterwards; other fields, such as failLogins or autoStream,
 * are set beforehand to steer the answers. Stream callbacks come either from the test's own
 * thread, through Event, Alarm, Data and Info, or from a pump thread that StartStream launches
 * when autoStream is set and StopStream joins. A CallHold parks a login or a stream start so that
 * a test can act in the middle of it. Callbacks and hooks run with no fake's lock held, so they
 * may call the fake again.
 */
#pragma once
// Fakes of the network library, the player library, the notify window, the microphone and the sound
// player, for the channel manager's tests. The fake network delivers frames on a thread per stream, as
// the real library does, and its StopStream returns only once no callback of that stream runs.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "client/engine/engine_apis.h"
#include "test_support.h"

struct Post {
    int message;
    intptr_t wparam, lparam;
    bool operator==(const Post&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Post& p) {
    return os << "{" << p.message << ", " << p.wparam << ", " << p.lparam << "}";
}

class FakeNotify : public INotifyWindow {
  public:
    void PostMessage(int m, intptr_t w, intptr_t l) override {
        std::lock_guard<std::mutex> g(lock);
        posts.push_back({m, w, l});
    }
    // Empties the list as it returns it, so a Take() just before an action makes the next one show
    // only what came after.
    std::vector<Post> Take() {
        std::lock_guard<std::mutex> g(lock);
        return std::exchange(posts, {});
    }
    std::mutex lock;
    std::vector<Post> posts;
};

// Holds one call of a library at a chosen point until the test lets it go, as a camera that answers
// late: after Arm(n) the n-th Reached() waits for Release().
class CallHold {
  public:
    // Counting starts anew here, and Arm(0) turns the hold off. Arm again only once the held call
    // has returned: clearing m_released would keep it waiting.
    void Arm(int nth) {
        std::lock_guard<std::mutex> g(m_lock);
        m_target = nth;
        m_count = 0;
        m_held = m_released = false;
    }
    void Reached() {
        std::unique_lock<std::mutex> l(m_lock);
        // After Arm(2) the first call raises m_count to 1 and passes, the second makes it 2 and
        // waits, and the third passes because 3 is not 2.
        if (m_target == 0 || ++m_count != m_target) return;
        m_held = true;
        m_wake.notify_all();
        // The wait gives up m_lock, so WaitHeld() and Release() can take it meanwhile. A Release()
        // that came before the call leaves m_released set, and the call does not stop here.
        m_wake.wait(l, [this] { return m_released; });
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> l(m_lock);
        // False means that no call reached the hold within 20 seconds, so a test can fail instead
        // of hanging.
        return m_wake.wait_for(l, std::chrono::seconds(20), [this] { return m_held; });
    }
    void Release() {
        std::lock_guard<std::mutex> g(m_lock);
        m_released = true;
        m_wake.notify_all();
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_target = 0, m_count = 0;
    bool m_held = false, m_released = false;
};

class FakeNet : public INetApi {
  public:
    // One login's callbacks and stream. The three callback setters share the one user value, so
    // the last one set is passed to all three callbacks.
    struct Conn {
        NetEventFn event = nullptr;
        NetStreamFn stream = nullptr;
        NetAlarmFn alarm = nullptr;
        intptr_t user = 0;
        NET_STREAM_REQUEST request{};
        std::thread pump;
        std::atomic<bool> streaming{false};
        bool talkOpen = false;
    };
    ~FakeNet() override {
        // Joins the pumps still running: destroying a joinable std::thread ends the program, and a
        // pump uses its Conn to the last.
        for (auto& [h, c] : conns) StopPump(*c);
    }

    int Login(NetHandle* out, const char* user, const char*, const char* host, uint16_t) override {
        {
            std::lock_guard<std::mutex> g(lock);
            ++logins;
            // With failLogins at 2 the next two logins return -2 and the third succeeds, while
            // logins counts all three.
            if (failLogins > 0) {
                --failLogins;
                return -2;
            }
            lastHost = host;
            lastUser = user;
            *out = ++next;
            conns[*out] = std::make_unique<Conn>();
        }
        // Held after the lock is released and the handle is registered, so the other calls keep
        // working while this login waits.
        if (loginHold) loginHold->Reached();
        return 0;
    }
    // Only logs and counts. The entry stays in conns and a running pump goes on, so it takes
    // StopStream to end the callbacks.
    int Destroy(NetHandle h) override {
        std::lock_guard<std::mutex> g(lock);
        log.push_back("destroy " + std::to_string(h));
        ++destroys[h];
        return 0;
    }
    int StartStream(NetHandle h, const NET_STREAM_REQUEST& r) override {
        if (startHold) startHold->Reached();
        Conn* c = Find(h);
        if (!c) return -1;
        // Chosen by the request's mode, not by counting starts; the refused request is not stored
        // and no pump starts.
        if (failSecondStream && r.mode == 3) return -5;
        c->request = r;
        if (autoStream) {
            // Set before the thread exists, because Pump leaves its frame loop as soon as it reads
            // false.
            c->streaming = true;
            // A second start on the same handle needs a StopStream in between: assigning to a
            // std::thread that is still joinable ends the program.
            c->pump = std::thread([this, h, c] { Pump(h, c); });
        }
        return 0;
    }
    int StopStream(NetHandle h) override {
        // Runs while the pump still delivers, which lets a test act in the middle of a stop.
        if (onStopStream) onStopStream(h);
        Conn* c = Find(h);
        if (c) StopPump(*c);
        // Taken only after the join. A callback still running may call the fake and need this
        // lock, and holding it during the join would deadlock.
        std::lock_guard<std::mutex> g(lock);
        log.push_back("stop " + std::to_string(h));
        return 0;
    }
    int SetEventCallback(NetHandle h, NetEventFn cb, intptr_t user) override {
        // The comma keeps both assignments under the if; an unknown handle changes nothing and
        // still gets 0.
        if (Conn* c = Find(h)) c->event = cb, c->user = user;
        return 0;
    }
    int SetStreamCallback(NetHandle h, NetStreamFn cb, intptr_t user) override {
        if (Conn* c = Find(h)) c->stream = cb, c->user = user;
        return 0;
    }
    int SetAlarmCallback(NetHandle h, NetAlarmFn cb, intptr_t user) override {
        if (Conn* c = Find(h)) c->alarm = cb, c->user = user;
        return 0;
    }
    int SetConfig(NetHandle, int, const void*, int) override { return 0; }
    int GetConfig(NetHandle, int command, void* buffer, int length) override {
        // The text is 53 characters and its NUL makes 54 bytes, which fit the 64 required here.
        if (command == 0x1000 && length >= 64)
            std::memcpy(buffer, "CAM-MODEL-X this text is longer than thirty-one chars", 54);
        if (command == 0x1005 && length >= 72) std::strcpy(static_cast<char*>(buffer) + 8, "Front door");
        // Only 0x1001 fails. Other commands, and buffers too short for the two above, get 0 with
        // the buffer left untouched.
        return command == 0x1001 ? -1 : 0;
    }
    int PtzMove(NetHandle, int code, int speed) override { return Record("move", code, speed); }
    int PtzPreset(NetHandle, int code, int preset) override { return Record("preset", code, preset); }
    int PtzSwitch(NetHandle, int code) override { return Record("switch", code, 0); }
    int PtzSetting(NetHandle, int code, int value) override { return Record("setting", code, value); }
    int SendSerial(NetHandle, const void*, int length) override { return Record("serial", length, 0); }
    int OpenTalk(NetHandle h, int mode) override {
        if (Conn* c = Find(h)) c->talkOpen = true;
        return Record("opentalk", static_cast<int>(h), mode);
    }
    int CloseTalk(NetHandle h) override {
        if (Conn* c = Find(h)) c->talkOpen = false;
        return Record("closetalk", static_cast<int>(h), 0);
    }
    int SendTalk(NetHandle h, const void*, int length, int64_t) override {
        std::lock_guard<std::mutex> g(lock);
        // Frames are counted per connection, but talkBytes keeps just the last length, whichever
        // connection it was sent on.
        talkFrames[h]++;
        talkBytes = length;
        return 0;
    }

    // Delivers a callback as the library would.
    void Event(NetHandle h, int type) {
        // Runs the callback on the calling thread. The handle must come from a login and its
        // callback must be set, as neither is checked; the same holds for Alarm and Data.
        Conn* c = Find(h);
        c->event(h, type, c->user);
    }
    // `raised` 1: the camera raises the alarm (on channel 1); 0: it ends it.
    void Alarm(NetHandle h, int kind, int raised = 1) {
        Conn* c = Find(h);
        c->alarm(h, kind, 1, raised, c->user);
    }
    void Data(NetHandle h, int type, const void* data, int length) {
        Conn* c = Find(h);
        c->stream(h, type, static_cast<const uint8_t*>(data), length, c->user);
    }
    void Info(NetHandle h, int w, int ht, int codec) {
        STREAM_INFO info{0, w, ht, codec};
        Data(h, 1, &info, sizeof info);
    }
    Conn* Find(NetHandle h) {
        std::lock_guard<std::mutex> g(lock);
        auto it = conns.find(h);
        return it == conns.end() ? nullptr : it->second.get();
    }
    // Connections logged in and not destroyed, and connections destroyed more than once.
    std::vector<NetHandle> Open() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<NetHandle> open;
        for (auto& [h, c] : conns)
            if (destroys.count(h) == 0) open.push_back(h);
        return open;
    }
    std::vector<NetHandle> DestroyedTwice() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<NetHandle> twice;
        for (auto& [h, n] : destroys)
            if (n > 1) twice.push_back(h);
        return twice;
    }
    int Count(const std::string& what) {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (auto& [w, a, b] : calls) n += w == what;
        return n;
    }

    std::mutex lock;
    std::map<NetHandle, std::unique_ptr<Conn>> conns;
    std::vector<std::string> log;
    std::vector<std::tuple<std::string, int, int>> calls;
    std::map<NetHandle, int> talkFrames;
    std::map<NetHandle, int> destroys;
    CallHold* loginHold = nullptr;  // reached by each successful login before it returns
    CallHold* startHold = nullptr;  // reached by each stream start
    std::atomic<int> talkBytes{0};
    // Incremented before use, so the first login gets 101 and 0 is not handed out.
    NetHandle next = 100;
    int logins = 0;
    int failLogins = 0;
    bool failSecondStream = false;
    bool autoStream = false;  // a started stream delivers its description and 25 fps frames
    std::string lastHost, lastUser;
    std::function<void(NetHandle)> onStopStream;

  private:
    int Record(const char* what, int a, int b) {
        std::lock_guard<std::mutex> g(lock);
        calls.emplace_back(what, a, b);
        return 0;
    }
    // The join waits for a callback in progress, so none runs once this returns. It must not be
    // called from the stream's own callback, where the thread would join itself. A second call
    // finds nothing to join.
    void StopPump(Conn& c) {
        c.streaming = false;
        if (c.pump.joinable()) c.pump.join();
    }
    // Sends the description, then the rate, then frames until streaming turns false. The stream
    // callback must be set before the start, since it is called unchecked.
    void Pump(NetHandle h, Conn* c) {
        STREAM_INFO info{0, 352, 288, 0};
        c->stream(h, 1, reinterpret_cast<const uint8_t*>(&info), sizeof info, c->user);
        int rate = 25;
        c->stream(h, 2, reinterpret_cast<const uint8_t*>(&rate), 4, c->user);
        uint32_t ts = 1000;
        // Stamps advance 40 ms a frame, which is 25 fps, but the sleep is 2 ms, so a second of
        // stream passes in about 50 ms. Frames 0, 25, 50 and so on are key frames.
        for (uint64_t n = 0; c->streaming; ++n, ts += 40) {
            auto f = MakeFrame(true, ts, n % 25 == 0, n, 2000);
            c->stream(h, 0, f.data(), static_cast<int>(f.size()), c->user);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

// Decodes nothing and only keeps records. Frames, hides and mutes are kept per player, while
// counts, volume and encoderMode are shared by all players.
class FakePlayer : public IPlayerApi {
  public:
    int Create(PlayerHandle* out) override {
        std::lock_guard<std::mutex> g(lock);
        *out = ++next;
        return 0;
    }
    int Destroy(PlayerHandle p) override {
        std::lock_guard<std::mutex> g(lock);
        destroyed.insert(p);
        return 0;
    }
    int SetWindow(PlayerHandle, PaneWindow) override { return 0; }
    int SetDrawCallback(PlayerHandle, PlayerDrawFn, intptr_t) override { return 0; }
    int SetMessageCallback(PlayerHandle, PlayerMessageFn, intptr_t) override { return 0; }
    int OpenStream(PlayerHandle, const STREAM_INFO&) override { return Count("open"); }
    int Play(PlayerHandle) override { return Count("play"); }
    int ResetStream(PlayerHandle) override { return Count("reset"); }
    int Stop(PlayerHandle) override { return Count("stop"); }
    int SetPictureSize(PlayerHandle, int, int) override { return 0; }
    int InputVideo(PlayerHandle p, const uint8_t*, int, int, uint32_t) override {
        std::lock_guard<std::mutex> g(lock);
        video[p]++;
        // A destroyed player's frames are still accepted and counted, so a value above 0 shows a
        // feed that outlived its player.
        if (destroyed.count(p)) ++fedAfterDestroy;
        return 0;
    }
    int InputAudio(PlayerHandle p, const uint8_t*, int, uint32_t) override {
        std::lock_guard<std::mutex> g(lock);
        audio[p]++;
        return 0;
    }
    int HidePicture(PlayerHandle p) override {
        std::lock_guard<std::mutex> g(lock);
        hidden[p]++;
        return 0;
    }
    int DropPicture(PlayerHandle) override { return 0; }
    int SetDecoding(PlayerHandle, int) override { return 0; }
    int SetMute(PlayerHandle p, int, int m) override {
        std::lock_guard<std::mutex> g(lock);
        mute[p] = m;
        return 0;
    }
    // A player whose mute was never set reads as 1.
    int GetMute(PlayerHandle p, int, int* m) override {
        std::lock_guard<std::mutex> g(lock);
        *m = mute.count(p) ? mute[p] : 1;
        return 0;
    }
    int SetVolume(PlayerHandle, int, int l, int) override {
        volume = l;
        return 0;
    }
    int GetVolume(PlayerHandle, int, int* v) override {
        *v = volume;
        return 0;
    }
    int SnapshotBmp(PlayerHandle, const char* path) override { return Save(path); }
    int SnapshotJpeg(PlayerHandle, const char* path, int) override { return Save(path); }
    int ToggleAutoAdjust(PlayerHandle) override { return 0; }
    int GetAutoAdjust(PlayerHandle) override { return 0; }
    int SetDisplayRegion(PlayerHandle, int, int, int, int, int) override { return 0; }
    int ReadParam(PlayerHandle, int, int32_t* b) override {
        // Writes 0, 10, 20, 30, 40, so the caller's array needs room for five values.
        for (int i = 0; i < 5; ++i) b[i] = i * 10;
        return 0;
    }
    void* NewEncoderState() override { return new int(0); }
    void FreeEncoderState(void* s) override {
        // Once false it stays false: one state freed before the microphone stopped, or with
        // micStopped unset, is enough. A test points micStopped at FakeMicrophone::stopped first.
        freedAfterStop = freedAfterStop && micStopped && *micStopped;
        delete static_cast<int*>(s);
    }
    int EncReset(void*, int mode) override {
        encoderMode = mode;
        return 0;
    }
    int EncodeFrame(void*, const int16_t*, uint8_t* out, int samples) override {
        // In mode 36, 320 samples give a payload of 80, so out[2] is 40 and 84 bytes are written
        // with the 4-byte header; below 36 the payload is 320 and out[2] is 160. The payload must
        // stay under 512 for its half to fit one byte.
        const int payload = encoderMode >= 36 ? samples / 4 : samples;
        out[0] = 0;
        out[1] = 1;
        out[2] = static_cast<uint8_t>(payload / 2);
        out[3] = 0;
        std::memset(out + 4, 0x55, payload);
        return 0;
    }

    std::mutex lock;
    std::map<PlayerHandle, int> video, audio, hidden, mute;
    std::set<PlayerHandle> destroyed;
    int fedAfterDestroy = 0;
    std::map<std::string, int> counts;
    std::vector<std::string> snapshots;
    std::atomic<int> volume{0};
    int encoderMode = 0;
    PlayerHandle next = 500;
    std::atomic<bool>* micStopped = nullptr;
    bool freedAfterStop = true;

  private:
    int Count(const std::string& what) {
        std::lock_guard<std::mutex> g(lock);
        counts[what]++;
        return 0;
    }
    int Save(const char* path) {
        std::lock_guard<std::mutex> g(lock);
        // The path is recorded even when the file cannot be created. Otherwise an empty file is
        // left, so checks that it exists succeed.
        snapshots.push_back(path);
        FILE* f = std::fopen(path, "wb");
        if (!f) return -3;
        std::fclose(f);
        return 0;
    }
};

// A microphone that delivers 320-byte buffers every 2 ms on its own thread.
class FakeMicrophone : public IPcmSource {
  public:
    // A hook still pending runs here too, so what it captures must outlive the microphone.
    ~FakeMicrophone() override { Stop(); }
    bool Start(int, int bytes, std::function<void(const uint8_t*, size_t)> cb) override {
        // Ends an earlier thread before a new one is assigned. This also uses up a hook set by
        // OnNextStop(), so set the hook after Start() if it is meant for the real stop.
        Stop();
        stopped = false;
        running = true;
        thread = std::thread([this, bytes, cb] {
            // The buffer is as long as the caller's bytes argument, with each byte set to 1.
            std::vector<uint8_t> pcm(bytes, 1);
            while (running) {
                cb(pcm.data(), pcm.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        return true;
    }
    void Stop() override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> g(hookLock);
            // Taken out under the lock but run outside it, so that the hook may call OnNextStop()
            // or Stop() itself. Sound still arrives while it runs, as running is cleared only
            // afterwards.
            hook = std::exchange(onStop, nullptr);
        }
        if (hook) hook();
        running = false;
        if (thread.joinable()) thread.join();
        // Set after the join, so true means that no sound callback is running any more.
        stopped = true;
    }
    // Runs once, at the start of the next Stop, on the stopping thread.
    void OnNextStop(std::function<void()> hook) {
        std::lock_guard<std::mutex> g(hookLock);
        onStop = std::move(hook);
    }
    std::mutex hookLock;
    std::function<void()> onStop;
    std::atomic<bool> running{false};
    std::atomic<bool> stopped{true};
    std::thread thread;
};
