#pragma once
// What the engine needs from outside: the network library, the player library, the window that hears
// its messages, the microphone and the alarm-sound player. The channel manager reaches them only
// through these interfaces; net_api.cpp and player_api.cpp bind the real libraries, tests bind fakes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "client/store/device_table.h"  // NetHandle, STREAM_INFO

class IFileReleaser;

// Message numbers posted to the notify window.
inline constexpr int WM_CHANNEL_STATE = 0xFB9;  // wparam device slot, lparam channel index
inline constexpr int WM_ALARM_POPUP = 0xFBA;    // wparam channel key, lparam alarm kind
inline constexpr int WM_DEVICE_EVENT = 0xFBB;   // wparam event code, lparam channel key or -1
// Posted by PlayerMessageCallback to the playback page: wparam the player whose file has ended, lparam 0.
inline constexpr int WM_PLAYER_MESSAGE = 0x498;

// Event codes of WM_DEVICE_EVENT.
enum : int {
    kEventConnectFailure = 0,
    kEventMotionStart = 1,
    kEventMotionStop = 2,
    kEventInputStart = 3,
    kEventInputStop = 4,
    kEventRotaStart = 5,
    kEventRotaEnd = 6,
    kEventLostConnect = 7,
    kEventNoDisk = 8,
    kEventDiskNoSpace = 9,
    kEventNoDriveTakes = 10,  // no ticked drive takes recordings (away, not answering, refusing)
    kEventConnectSuccess = 11,
};

// The window that hears the engine (the live-view page). PostMessage queues and never blocks.
class INotifyWindow {
  public:
    virtual ~INotifyWindow() = default;
    virtual void PostMessage(int message, intptr_t wparam, intptr_t lparam) = 0;
};

// The network library (callbacks carry the channel key as user word).
using NetEventFn = int (*)(NetHandle conn, int eventType, intptr_t user);
using NetStreamFn = int (*)(NetHandle conn, int dataType, const uint8_t* data, int length, intptr_t user);
using NetAlarmFn = int (*)(NetHandle conn, int kind, int word1, int word2, intptr_t user);

struct NET_STREAM_REQUEST {
    int channel;  // 1-based
    int stream;   // 1 main, 0 sub
    int reserved;
    int mode;  // 7 first connection, 3 second
};

class INetApi {
  public:
    virtual ~INetApi() = default;
    virtual int Login(NetHandle* out, const char* user, const char* password, const char* host,
                      uint16_t port) = 0;
    virtual int Destroy(NetHandle h) = 0;
    virtual int StartStream(NetHandle h, const NET_STREAM_REQUEST& request) = 0;
    virtual int StopStream(NetHandle h) = 0;
    virtual int SetEventCallback(NetHandle h, NetEventFn cb, intptr_t user) = 0;
    virtual int SetStreamCallback(NetHandle h, NetStreamFn cb, intptr_t user) = 0;
    virtual int SetAlarmCallback(NetHandle h, NetAlarmFn cb, intptr_t user) = 0;
    virtual int SetConfig(NetHandle h, int command, const void* data, int length) = 0;
    virtual int GetConfig(NetHandle h, int command, void* buffer, int length) = 0;
    virtual int PtzMove(NetHandle h, int code, int speed) = 0;
    virtual int PtzPreset(NetHandle h, int code, int preset) = 0;
    virtual int PtzSwitch(NetHandle h, int code) = 0;
    virtual int PtzSetting(NetHandle h, int code, int value) = 0;
    virtual int SendSerial(NetHandle h, const void* data, int length) = 0;
    virtual int OpenTalk(NetHandle h, int mode) = 0;
    virtual int CloseTalk(NetHandle h) = 0;
    virtual int SendTalk(NetHandle h, const void* frame, int length, int64_t time) = 0;
};

// The player library. A "window" is the pane a player draws into, opaque to the engine.
using PlayerHandle = intptr_t;
using PaneWindow = void*;
using PlayerDrawFn = int (*)(PlayerHandle player, void* dc, int pictureWidth, int pictureHeight,
                             int paneWidth, int paneHeight, int offsetX, int offsetY, intptr_t r1,
                             intptr_t r2, intptr_t user);

// The player's message callback: flag 0 with type kPlayerEndOfFile when a file has played to its end.
using PlayerMessageFn = int (*)(PlayerHandle player, int flag, int type, intptr_t user);
inline constexpr int kPlayerEndOfFile = 7;
// Not from the library: the adapter reports it after the disk recycling closed the player's file.
inline constexpr int kPlayerFileReleased = 0x100;
// A read of the player's file has been out past 5 s (its disk does not answer): the file is stopped.
inline constexpr int kPlayerDiskNotAnswering = 0x20;
// The file holds damage its walk stepped over: it plays on.
inline constexpr int kPlayerFileDamaged = 0x21;
// OpenFile's results: the file cannot be opened or read (gone), and a file that is empty or holds no
// whole frame.
inline constexpr int kPlayerFileMissing = -3;
inline constexpr int kPlayerFileEmpty = -4;

class IPlayerApi {
  public:
    virtual ~IPlayerApi() = default;
    virtual int Create(PlayerHandle* out) = 0;
    virtual int Destroy(PlayerHandle p) = 0;
    virtual int SetWindow(PlayerHandle p, PaneWindow window) = 0;
    virtual int SetDrawCallback(PlayerHandle p, PlayerDrawFn cb, intptr_t user) = 0;
    virtual int SetMessageCallback(PlayerHandle p, PlayerMessageFn cb, intptr_t user) = 0;
    virtual int OpenStream(PlayerHandle p, const STREAM_INFO& info) = 0;
    virtual int Play(PlayerHandle p) = 0;
    virtual int ResetStream(PlayerHandle p) = 0;
    virtual int Stop(PlayerHandle p) = 0;
    virtual int SetPictureSize(PlayerHandle p, int width, int height) = 0;
    virtual int InputVideo(PlayerHandle p, const uint8_t* data, int length, int keyFlag,
                           uint32_t timestamp) = 0;
    virtual int InputAudio(PlayerHandle p, const uint8_t* data, int length, uint32_t timestamp) = 0;
    virtual int HidePicture(PlayerHandle p) = 0;
    virtual int DropPicture(PlayerHandle p) = 0;
    virtual int SetDecoding(PlayerHandle p, int on) = 0;
    virtual int SetMute(PlayerHandle p, int audioChannel, int mute) = 0;
    virtual int GetMute(PlayerHandle p, int audioChannel, int* mute) = 0;
    virtual int SetVolume(PlayerHandle p, int audioChannel, int left, int right) = 0;
    virtual int GetVolume(PlayerHandle p, int audioChannel, int* volume) = 0;
    virtual int SnapshotBmp(PlayerHandle p, const char* path) = 0;
    virtual int SnapshotJpeg(PlayerHandle p, const char* path, int quality) = 0;
    virtual int ToggleAutoAdjust(PlayerHandle p) = 0;
    virtual int GetAutoAdjust(PlayerHandle p) = 0;
    virtual int SetDisplayRegion(PlayerHandle p, int l, int t, int r, int b, int restore) = 0;
    virtual int ReadParam(PlayerHandle p, int id, int32_t* buffer) = 0;
    // The owner of the files the players hold open (for the disk recycling); none by default.
    virtual IFileReleaser* FileReleaser() { return nullptr; }
    // Files (stream container and AVI). Players that cannot play files keep these defaults.
    virtual int OpenFile(PlayerHandle, const char* /*path*/, int /*startPercent*/) { return -1; }
    virtual int Pause(PlayerHandle) { return -1; }
    virtual int CloseFile(PlayerHandle) { return -1; }
    virtual int Seek(PlayerHandle, int /*percent*/) { return -1; }
    virtual int StepFrame(PlayerHandle) { return -1; }
    // State: 2 paused, 3 playing; 0 and 4 show no picture.
    virtual int GetState(PlayerHandle, int /*reserved*/, int* state) {
        if (state) *state = 0;
        return -1;
    }
    virtual int GetRate(PlayerHandle, int* rate) {
        if (rate) *rate = 0;
        return -1;
    }
    virtual int SetRate(PlayerHandle, int /*rate*/) { return -1; }
    // Stores the seconds played and returns the file's length in seconds (negative on error).
    virtual int GetTimes(PlayerHandle, int* secondsPlayed) {
        if (secondsPlayed) *secondsPlayed = 0;
        return -1;
    }
    // Voice encoder: mode as QV_VOICE_EncReset; a state block per encoder.
    virtual void* NewEncoderState() = 0;
    virtual void FreeEncoderState(void* state) = 0;
    virtual int EncReset(void* state, int mode) = 0;
    virtual int EncodeFrame(void* state, const int16_t* pcm, uint8_t* out, int sampleCount) = 0;
};

// Volume words are 0..65535. A percentage is rounded to the nearest word and back, so that every
// percentage reads back as set.
inline int VolumeWordFromPercent(int percent) {
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    return static_cast<int>(percent * 0.01 * 65535 + 0.5);
}
inline int PercentFromVolumeWord(int word) {
    word = word < 0 ? 0 : word > 65535 ? 65535 : word;
    return (word * 100 + 65535 / 2) / 65535;
}

// The microphone: 16-bit PCM in buffers of a fixed size, delivered on the device's own thread.
// Stop returns only when no buffer callback runs or will run.
class IPcmSource {
  public:
    virtual ~IPcmSource() = default;
    virtual bool Start(int sampleRate, int bytesPerBuffer,
                       std::function<void(const uint8_t*, size_t)> onBuffer) = 0;
    virtual void Stop() = 0;
};

// Plays a sound file to its end (blocking).
class ISoundPlayer {
  public:
    virtual ~ISoundPlayer() = default;
    virtual bool PlaySync(const std::string& wavPath) = 0;
};

// Message callback of the playback page's players, with the page's INotifyWindow* as user word: the end
// of a file becomes WM_PLAYER_MESSAGE (player, 0); every other message is ignored. Runs on a player thread
// and only posts.
int PlayerMessageCallback(PlayerHandle player, int flag, int type, intptr_t user);

// The real libraries (net_api.cpp, player_api.cpp).
INetApi* DefaultNetApi();
IPlayerApi* DefaultPlayerApi();
