// The exported calls: a table of players by handle, each call on a counted reference so that a
// destroy on another thread cannot free a player under a running call.
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "sdk/qvplayer/player.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

// Takes samples and drops them. QVP_Create also falls back to it when an installed factory returns
// null, so a CPlayer is handed a non-null sound out.
class CNullAudioOut : public IQvAudioOut {
  public:
    void Write(const int16_t*, size_t) override {}
};

IQvAudioOut* NullAudioOut() {
    return new CNullAudioOut;
}

// Holds a callable function at all times, because the setter turns null back into NullAudioOut;
// QVP_Create can therefore call it unchecked. A new factory affects only players created
// afterwards.
std::atomic<QVP_AudioOutFactory> g_audioFactory{&NullAudioOut};

// Guards g_players and g_nextHandle. It is not recursive, so code that runs while it is held, the
// CPlayer constructor included, must not call an exported function that looks up a handle.
std::mutex g_tableLock;
std::map<QVP_HANDLE, std::shared_ptr<CPlayer>> g_players;
// Counts up from 1, so 0 stays free to mean no player, and a destroyed player's handle is not
// given to a later one: a stale handle finds nothing.
QVP_HANDLE g_nextHandle = 1;

// The shared_ptr is copied while the lock is held; that copy keeps the player alive once the lock
// is gone, even if the table entry is erased meanwhile.
std::shared_ptr<CPlayer> Find(QVP_HANDLE h) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    auto it = g_players.find(h);
    return it == g_players.end() ? nullptr : it->second;
}

// Runs `f` with the table unlocked, so a slow call on one player does not hold up the others, and
// a callback may enter the library again. An unknown handle gives QVP_ERR_PARAM without running
// `f`. If the player was destroyed meanwhile, `p` may be the last reference, and the player is
// then freed here on the caller's thread.
template <typename F>
int With(QVP_HANDLE h, F&& f) {
    std::shared_ptr<CPlayer> p = Find(h);
    return p ? f(*p) : QVP_ERR_PARAM;
}

}  // namespace

void QVP_SetAudioOutFactory(QVP_AudioOutFactory factory) {
    g_audioFactory = factory ? factory : &NullAudioOut;
}

void QVP_SetReadBound(int ms) {
    SetPlayerReadBound(ms);
}

extern "C" {

int QVP_Create(QVP_HANDLE* outPlayer) {
    if (!outPlayer) return QVP_ERR_PARAM;
    *outPlayer = 0;
    // Called before the lock is taken, so a factory is free to use the library itself.
    IQvAudioOut* audio = g_audioFactory.load()();
    std::lock_guard<std::mutex> lock(g_tableLock);
    const QVP_HANDLE h = g_nextHandle++;
    g_players[h] = std::make_shared<CPlayer>(h, audio ? audio : new CNullAudioOut);
    *outPlayer = h;
    return 0;
}

// The entry leaves the table before the shutdown starts, so new calls with this handle get
// QVP_ERR_PARAM, while calls already running go on with their own reference.
int QVP_Destroy(QVP_HANDLE player) {
    std::shared_ptr<CPlayer> p;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        auto it = g_players.find(player);
        if (it == g_players.end()) return QVP_ERR_PARAM;
        // Moved out before the erase, so that erasing the entry cannot run the player's destructor
        // under the table lock.
        p = std::move(it->second);
        g_players.erase(it);
    }
    // Outside the table lock: a callback that is running may still call the library.
    if (!p->Shutdown()) {
        // A player cannot end its own thread from inside one of its callbacks.
        std::lock_guard<std::mutex> lock(g_tableLock);
        // Back under the same handle, so the player stays usable and can be destroyed later from
        // outside its callbacks.
        g_players[player] = std::move(p);
        return QVP_ERR_STATE;
    }
    return 0;
}

int QVP_SetWindow(QVP_HANDLE h, IQvFrameSink* window) {
    return With(h, [&](CPlayer& p) { return p.SetWindow(window); });
}
int QVP_SetDrawCallback(QVP_HANDLE h, QVP_DrawCallback cb, intptr_t user) {
    return With(h, [&](CPlayer& p) { return p.SetDrawCallback(cb, user); });
}
int QVP_SetMessageCallback(QVP_HANDLE h, QVP_MessageCallback cb, intptr_t user) {
    return With(h, [&](CPlayer& p) { return p.SetMessageCallback(cb, user); });
}
int QVP_OpenStream(QVP_HANDLE h, const void* streamInfo, int length) {
    if (!streamInfo || length != int(sizeof(STREAM_INFO))) return QVP_ERR_PARAM;
    STREAM_INFO info;
    // Copied because the caller's pointer carries no type and need not be aligned for STREAM_INFO;
    // the exact length check above keeps the copy within the caller's block.
    std::memcpy(&info, streamInfo, sizeof info);
    return With(h, [&](CPlayer& p) { return p.OpenStream(info); });
}
int QVP_Play(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.Play(); });
}
int QVP_ResetStream(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.ResetStream(); });
}
int QVP_Stop(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.Stop(); });
}
int QVP_SetPictureSize(QVP_HANDLE h, int width, int height) {
    return With(h, [&](CPlayer& p) { return p.SetPictureSize(width, height); });
}
// Only a keyFlag of exactly 1 marks a key frame; 2, for instance, is passed on as false.
int QVP_InputVideo(QVP_HANDLE h, const uint8_t* data, int length, int keyFlag, uint32_t timestamp, int) {
    return With(h, [&](CPlayer& p) { return p.InputVideo(data, length, keyFlag == 1, timestamp); });
}
int QVP_InputAudio(QVP_HANDLE h, const uint8_t* data, int length, uint32_t, int) {
    return With(h, [&](CPlayer& p) { return p.InputAudio(data, length); });
}
int QVP_HidePicture(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.Hide(); });
}
int QVP_DropPicture(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.DropPicture(); });
}
int QVP_SetDecoding(QVP_HANDLE h, int on) {
    return With(h, [&](CPlayer& p) { return p.SetDecoding(on != 0); });
}

int QVP_OpenFile(QVP_HANDLE h, const char* path, int startPercent) {
    if (!path || !*path) return QVP_ERR_PARAM;
    return With(h, [&](CPlayer& p) { return p.OpenFile(path, startPercent); });
}
int QVP_Pause(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.Pause(); });
}
int QVP_CloseFile(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.CloseFile(); });
}
int QVP_Seek(QVP_HANDLE h, int percent) {
    return With(h, [&](CPlayer& p) { return p.Seek(percent); });
}
int QVP_StepFrame(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.StepFrame(); });
}
int QVP_GetState(QVP_HANDLE h, int, int* state) {
    return With(h, [&](CPlayer& p) { return p.GetState(state); });
}
int QVP_GetRate(QVP_HANDLE h, int* rate) {
    return With(h, [&](CPlayer& p) { return p.GetRate(rate); });
}
int QVP_SetRate(QVP_HANDLE h, int rate) {
    return With(h, [&](CPlayer& p) { return p.SetRate(rate); });
}
// Length and errors share the return value: a 5960 ms file gives 6, an unknown handle gives -1.
int QVP_GetTimes(QVP_HANDLE h, int* secondsPlayed) {
    return With(h, [&](CPlayer& p) { return p.GetTimes(secondsPlayed); });
}

// The audioChannel argument is ignored here and in the three calls below: mute and volume belong
// to the player as a whole.
int QVP_SetMute(QVP_HANDLE h, int, int mute) {
    return With(h, [&](CPlayer& p) { return p.SetMute(mute); });
}
int QVP_GetMute(QVP_HANDLE h, int, int* mute) {
    return With(h, [&](CPlayer& p) { return p.GetMute(mute); });
}
int QVP_SetVolume(QVP_HANDLE h, int, int left, int right) {
    return With(h, [&](CPlayer& p) { return p.SetVolume(left, right); });
}
int QVP_GetVolume(QVP_HANDLE h, int, int* volume) {
    return With(h, [&](CPlayer& p) { return p.GetVolume(volume); });
}
int QVP_SnapshotBmp(QVP_HANDLE h, const char* path) {
    if (!path || !*path) return QVP_ERR_PARAM;
    return With(h, [&](CPlayer& p) { return p.Snapshot(path, false, 0); });
}
int QVP_SnapshotJpeg(QVP_HANDLE h, const char* path, int quality) {
    if (!path || !*path) return QVP_ERR_PARAM;
    return With(h, [&](CPlayer& p) { return p.Snapshot(path, true, quality); });
}
int QVP_ToggleAutoAdjust(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.ToggleAutoAdjust(); });
}
int QVP_GetAutoAdjust(QVP_HANDLE h) {
    return With(h, [](CPlayer& p) { return p.GetAutoAdjust(); });
}
// Only restore == 1 asks for the whole picture; with another value the four edges count.
int QVP_SetDisplayRegion(QVP_HANDLE h, int left, int top, int right, int bottom, int restore) {
    return With(h, [&](CPlayer& p) { return p.SetDisplayRegion(left, top, right, bottom, restore == 1); });
}
int QVP_ReadParam(QVP_HANDLE h, int id, int32_t* buffer) {
    return With(h, [&](CPlayer& p) { return p.ReadParam(id, buffer); });
}

}  // extern "C"
