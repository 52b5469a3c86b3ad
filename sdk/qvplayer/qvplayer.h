#pragma once
// libQVPlayer: the player library. It decodes live H.264 streams and recordings, hands the pictures to
// the pane that shows them, plays their sound, takes snapshots and encodes microphone audio. One
// function per ordinal of the original import table (the ordinal is noted at each); the voice encoder
// keeps its exported names. Every player call passes the player handle first; 0 means success.
//
// Players may be called from any thread. Pictures, the draw callback and the message callback come on
// the player's own thread; after QVP_Stop, QVP_CloseFile, QVP_SetWindow(nullptr) and QVP_Destroy return,
// the pane and the callbacks of that player are no longer called (they wait at most 2 s for a picture in
// progress; QVP_ERR_BUSY when it had not left the pane by then). A callback may call its own player
// (stop, close, set window) but not destroy it: QVP_Destroy from inside one gives QVP_ERR_STATE.
#include <cstddef>
#include <cstdint>

#include "media/media_format.h"  // STREAM_INFO

#if defined(__GNUC__)
#define QVPLAYER_API __attribute__((visibility("default")))
#else
#define QVPLAYER_API
#endif

// A picture as the pane and the draw callback see it: 32-bit pixels 0xFFRRGGBB in native byte order
// (QImage::Format_RGB32), `stride` bytes per row.
struct QVP_PICTURE {
    uint8_t* pixels;
    int width;
    int height;
    int stride;
};

// The pane a player shows its pictures in (the stand-in for a window handle). Called on the player's
// thread; an implementation copies what it needs and repaints on its own thread.
class IQvFrameSink {
  public:
    virtual ~IQvFrameSink() = default;
    // The pane's client size; 0 x 0 when unknown (the picture is then shown at its own size); negative
    // while the pane is not shown (nothing is converted for it).
    virtual void GetPaneSize(int* width, int* height) = 0;
    // Device pixels per pane pixel (a high-resolution screen has more than one): the player converts
    // each picture to the rectangle's size in device pixels.
    virtual double GetPixelRatio() { return 1.0; }
    // A pane may lend the player the buffer the next picture is converted into, so that it is shown
    // without a copy: `width` x `height` pixels at `picture`. False: the player uses a buffer of its own.
    // Every lend is ended by ShowPicture with those pixels (the pane keeps them) or by ReturnBuffer.
    virtual bool LendBuffer(int width, int height, QVP_PICTURE* picture) {
        (void)width, (void)height, (void)picture;
        return false;
    }
    virtual void ReturnBuffer() {}
    // Shows `picture` (the overlay already drawn) in the rectangle (x, y, w, h) of the pane (pane
    // pixels). The player converts each picture to that rectangle's size, so it is drawn 1:1 whenever
    // the pane's size is known. The pixels are valid only during the call, unless they are the lent
    // buffer.
    virtual void ShowPicture(const QVP_PICTURE& picture, int x, int y, int w, int h) = 0;
    // Nothing to show any more (stopped, reset, hidden).
    virtual void ClearPicture() = 0;
};

// Sound out: 16-bit mono PCM at 8000 Hz. The player applies mute and volume before it writes.
class IQvAudioOut {
  public:
    virtual ~IQvAudioOut() = default;
    // Queues samples for playing; may drop what does not fit. Called on the player's threads.
    virtual void Write(const int16_t* pcm, size_t samples) = 0;
};

extern "C" {

typedef intptr_t QVP_HANDLE;  // 0 = no player

// Draw callback (ordinal 58), on the player's thread after each picture and before the pane gets it:
// `dc` is the QVP_PICTURE to draw on (pictureWidth x pictureHeight, its own pixel units); the pane is
// paneWidth x paneHeight and the picture sits at (offsetX, offsetY) in it, at
// (paneWidth - 2 offsetX) x (paneHeight - 2 offsetY) (so one picture unit is one device pixel of the
// pane when its size is known). reserved1 and reserved2 are the decoded picture's width and height. Returns
// 0.
typedef int (*QVP_DrawCallback)(QVP_HANDLE player, void* dc, int pictureWidth, int pictureHeight,
                                int paneWidth, int paneHeight, int offsetX, int offsetY, intptr_t reserved1,
                                intptr_t reserved2, intptr_t user);
// Message callback (ordinal 30): flag 0 with type QVP_MSG_END_OF_FILE when a file has played to its end.
typedef int (*QVP_MessageCallback)(QVP_HANDLE player, int flag, int type, intptr_t user);

// QVP_MSG_DISK_NOT_ANSWERING: a read of the file has been out for the read bound (5 s): the file is
// stopped, and told once per file. QVP_MSG_FILE_DAMAGED: the file holds damage its walk stepped over; it
// plays on; told once per file, as it starts.
enum { QVP_MSG_END_OF_FILE = 7, QVP_MSG_DISK_NOT_ANSWERING = 0x20, QVP_MSG_FILE_DAMAGED = 0x21 };

// File states (ordinal 29).
enum { QVP_STATE_STOPPED = 0, QVP_STATE_PAUSED = 2, QVP_STATE_PLAYING = 3 };

// Result codes besides 0.
enum {
    QVP_ERR_PARAM = -1,       // bad handle or argument
    QVP_ERR_STATE = -2,       // not possible in the player's state (no file, not playing, ...)
    QVP_ERR_FILE = -3,        // file cannot be opened, read or written
    QVP_ERR_FORMAT = -4,      // not a stream container or AVI file the player reads
    QVP_ERR_NO_PICTURE = -5,  // no picture decoded yet
    QVP_ERR_DECODER = -6,     // the decoder cannot be set up
    QVP_ERR_BUSY = -7,        // a picture was still being shown after 2 s: the old pane may get it
};

// Player lifecycle.
QVPLAYER_API int QVP_Create(QVP_HANDLE* outPlayer);                                                 // 35
QVPLAYER_API int QVP_Destroy(QVP_HANDLE player);                                                    // 1
QVPLAYER_API int QVP_SetWindow(QVP_HANDLE player, IQvFrameSink* window);                            // 2
QVPLAYER_API int QVP_SetDrawCallback(QVP_HANDLE player, QVP_DrawCallback cb, intptr_t user);        // 58
QVPLAYER_API int QVP_SetMessageCallback(QVP_HANDLE player, QVP_MessageCallback cb, intptr_t user);  // 30

// Live streams.
QVPLAYER_API int QVP_OpenStream(QVP_HANDLE player, const void* streamInfo, int length);  // 53
QVPLAYER_API int QVP_Play(QVP_HANDLE player);                                            // 3
QVPLAYER_API int QVP_ResetStream(QVP_HANDLE player);                                     // 61
QVPLAYER_API int QVP_Stop(QVP_HANDLE player);                                            // 5
QVPLAYER_API int QVP_SetPictureSize(QVP_HANDLE player, int width, int height);           // 65
QVPLAYER_API int QVP_InputVideo(QVP_HANDLE player, const uint8_t* data, int length, int keyFlag,
                                uint32_t timestamp, int reserved);  // 50
QVPLAYER_API int QVP_InputAudio(QVP_HANDLE player, const uint8_t* data, int length, uint32_t timestamp,
                                int reserved);  // 11
// The pane is not shown: stop handing pictures to it (63), then drop the picture it shows (55).
// The next video input shows pictures again.
QVPLAYER_API int QVP_HidePicture(QVP_HANDLE player);          // 63
QVPLAYER_API int QVP_DropPicture(QVP_HANDLE player);          // 55
QVPLAYER_API int QVP_SetDecoding(QVP_HANDLE player, int on);  // 64

// Files: the stream container (".264") and AVI recordings.
QVPLAYER_API int QVP_OpenFile(QVP_HANDLE player, const char* path, int startPercent);  // 60
QVPLAYER_API int QVP_Pause(QVP_HANDLE player);                                         // 4
QVPLAYER_API int QVP_CloseFile(QVP_HANDLE player);                                     // 17
QVPLAYER_API int QVP_Seek(QVP_HANDLE player, int percent);                             // 19
QVPLAYER_API int QVP_StepFrame(QVP_HANDLE player);                                     // 23
QVPLAYER_API int QVP_GetState(QVP_HANDLE player, int reserved, int* state);            // 29
// Rate codes: 0 normal, 1 x2, 3 x4, 7 x8 (code + 1 times); -1 x1/2, -3 x1/4 (1 / (1 - code)).
QVPLAYER_API int QVP_GetRate(QVP_HANDLE player, int* rate);  // 43
QVPLAYER_API int QVP_SetRate(QVP_HANDLE player, int rate);   // 44
// Stores the seconds played and returns the file's length in seconds (negative on error).
QVPLAYER_API int QVP_GetTimes(QVP_HANDLE player, int* secondsPlayed);  // 49

// Common.
QVPLAYER_API int QVP_SetMute(QVP_HANDLE player, int audioChannel, int mute);               // 12
QVPLAYER_API int QVP_GetMute(QVP_HANDLE player, int audioChannel, int* mute);              // 13
QVPLAYER_API int QVP_SetVolume(QVP_HANDLE player, int audioChannel, int left, int right);  // 14
QVPLAYER_API int QVP_GetVolume(QVP_HANDLE player, int audioChannel, int* volume);          // 15
QVPLAYER_API int QVP_SnapshotBmp(QVP_HANDLE player, const char* path);                     // 27
QVPLAYER_API int QVP_SnapshotJpeg(QVP_HANDLE player, const char* path, int quality);       // 28
// Auto adjust on: the picture fills the pane; off: it keeps its proportions, centred.
QVPLAYER_API int QVP_ToggleAutoAdjust(QVP_HANDLE player);  // 39
QVPLAYER_API int QVP_GetAutoAdjust(QVP_HANDLE player);     // 40
// Shows only the region (left, top, right, bottom) of the pane's picture (pane coordinates);
// restore 1 shows the whole picture again.
QVPLAYER_API int QVP_SetDisplayRegion(QVP_HANDLE player, int left, int top, int right, int bottom,
                                      int restore);  // 59
// Block 0, five words: pictures decoded, pictures dropped, frames per second, height, width.
QVPLAYER_API int QVP_ReadParam(QVP_HANDLE player, int id, int32_t* buffer);  // 31

// Voice encoder. The caller owns the state block. Modes: 1 G.711 A-law, 2 G.711 mu-law, 36..39 G.726 at
// 16, 24, 32, 40 kbit/s. A frame is the 4-byte device audio header (byte 2 = payload length in 16-bit
// words) and the payload; `out` must hold QV_VOICE_MaxFrameBytes(sampleCount) bytes.
struct QV_VOICE_STATE {
    alignas(8) unsigned char opaque[128];
};
enum {
    QV_VOICE_G711A = 1,
    QV_VOICE_G711U = 2,
    QV_VOICE_G726_16 = 36,
    QV_VOICE_G726_24 = 37,
    QV_VOICE_G726_32 = 38,
    QV_VOICE_G726_40 = 39
};
// At most this many samples per frame (the header counts at most 255 words).
enum { QV_VOICE_MAX_SAMPLES = 510 };
QVPLAYER_API int QV_VOICE_EncReset(QV_VOICE_STATE* state, int mode);
QVPLAYER_API int QV_VOICE_EncodeFrame(QV_VOICE_STATE* state, const int16_t* pcm, uint8_t* out,
                                      int sampleCount);
inline constexpr int QV_VOICE_MaxFrameBytes(int sampleCount) {
    return 4 + ((sampleCount + 1) & ~1);
}

}  // extern "C"

// Sound devices: every player opens its sound out through this factory. The default gives a null sink;
// the Qt Multimedia target installs a real one, tests a fake. Installing is not synchronised with
// players that are being created.
typedef IQvAudioOut* (*QVP_AudioOutFactory)();
QVPLAYER_API void QVP_SetAudioOutFactory(QVP_AudioOutFactory factory);
// How long a file's read may be out before QVP_MSG_DISK_NOT_ANSWERING (ms; 0 or less: 5 s). For tests.
QVPLAYER_API void QVP_SetReadBound(int ms);
