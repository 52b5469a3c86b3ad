#pragma once
// One player: live frames wait in its queue for the process's live decoding pool (live_pool.h); a file is
// paced by the player's own thread. Each picture is converted once, straight to the rectangle its pane shows
// (in device pixels) and into the buffer the pane lends (else its own), and hands it to the draw callback and
// the pane. The decoded picture itself is kept for snapshots, which convert it at full size when asked.
// A file's frames are read on a thread of the file's own (file_feed.h): no call of the player waits on its
// disk, and a read out past the bound is reported through the message callback.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sdk/audiocodec/audio_codec.h"
#include "sdk/qvplayer/file_feed.h"
#include "sdk/qvplayer/h264_decoder.h"
#include "sdk/qvplayer/live_pool.h"
#include "sdk/qvplayer/media_file_reader.h"
#include "sdk/qvplayer/qvplayer.h"

// How long a file's read may be out before the player reports its disk as not answering (ms; 0: 5 s).
void SetPlayerReadBound(int ms);

class CPlayer : private ILiveWork {
  public:
    CPlayer(QVP_HANDLE handle, IQvAudioOut* audioOut);
    ~CPlayer();  // stops and joins the worker, and leaves the live pool

    // Ends the worker; false when called from the player's own callback.
    bool Shutdown();

    int SetWindow(IQvFrameSink* sink);
    int SetDrawCallback(QVP_DrawCallback cb, intptr_t user);
    int SetMessageCallback(QVP_MessageCallback cb, intptr_t user);

    int OpenStream(const STREAM_INFO& info);
    int Play();
    int ResetStream();
    int Stop();
    int SetPictureSize(int width, int height);
    int InputVideo(const uint8_t* data, int length, bool key, uint32_t timestamp);
    int InputAudio(const uint8_t* data, int length);
    int Hide();
    int DropPicture();
    int SetDecoding(bool on);

    int OpenFile(const std::string& path, int startPercent);
    int Pause();
    int CloseFile();
    int Seek(int percent);
    int StepFrame();
    int GetState(int* state);
    int GetRate(int* rate);
    int SetRate(int rate);
    int GetTimes(int* played);

    int SetMute(int mute);
    int GetMute(int* mute);
    int SetVolume(int left, int right);
    int GetVolume(int* volume);
    int Snapshot(const std::string& path, bool jpeg, int quality);
    int ToggleAutoAdjust();
    int GetAutoAdjust();
    int SetDisplayRegion(int left, int top, int right, int bottom, bool restore);
    int ReadParam(int id, int32_t* buffer);

  private:
    enum class EMode { kIdle, kLive, kFile };
    struct LiveFrame {
        std::vector<uint8_t> data;
        bool key;
    };

    void Run();
    // On the player's own thread, or on a pool worker decoding this player's live frames.
    bool OnWorkerThread() const;
    Drained DrainLive() override;
    // Waits until the worker is not presenting (so no callback runs after the caller returns), at most
    // kIdleWait: a pane or callback that does not return must not hold its caller (often under the
    // engine's slot lock) for good. False when the worker was still busy.
    bool WaitIdle(std::unique_lock<std::mutex>& lock);
    template <typename F>
    int ChangeOutputs(F&& change);
    void DecodeAndPresent(const uint8_t* data, size_t length, bool key);
    void Present();
    void PlayAudio(const uint8_t* payload, size_t length, EAudioFormat format, bool live);
    void StopFileLocked();
    // Moves the file to `timeMs`; the frame in hand is dropped. Call with m_lock held.
    void MoveFileLocked(uint32_t timeMs);
    // Sends `type` through the message callback, outside the lock (the worker only).
    void TellOwner(std::unique_lock<std::mutex>& lock, int type);
    // Empties the live queue; decoding resumes at the next key frame. Call with m_lock held.
    void DropLiveQueueLocked();
    double Speed() const;

    const QVP_HANDLE m_handle;
    std::unique_ptr<IQvAudioOut> m_audioOut;

    std::mutex m_lock;  // everything below, except what the worker alone touches
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_quit = false;
    bool m_busy = false;  // the worker is decoding or presenting outside the lock
    EMode m_mode = EMode::kIdle;
    uint64_t m_generation = 0;   // bumps on stop/reset/seek, so a frame in flight is not shown
    uint64_t m_readerMoves = 0;  // bumps whenever the file reader is replaced or repositioned

    IQvFrameSink* m_sink = nullptr;
    QVP_DrawCallback m_drawCb = nullptr;
    intptr_t m_drawUser = 0;
    QVP_MessageCallback m_msgCb = nullptr;
    intptr_t m_msgUser = 0;
    bool m_hidden = false;
    bool m_decoding = true;
    bool m_autoAdjust = true;
    QvRegion m_region;  // in picture pixels; w == 0: the whole picture

    // Live.
    STREAM_INFO m_info{};
    bool m_playing = false;
    std::deque<LiveFrame> m_queue;
    size_t m_queueBytes = 0;
    bool m_scheduled = false;  // with the live pool, or being decoded by it
    bool m_flushDecoder = false;
    int m_announcedWidth = 0, m_announcedHeight = 0;

    // File.
    std::shared_ptr<CFileFeed> m_feed;
    int m_fileState = QVP_STATE_STOPPED;
    bool m_fileEnded = false;    // the file played to its end (Play starts it over)
    bool m_damageTold = false;   // the owner was told the file is damaged
    bool m_silenceTold = false;  // the owner was told the file's disk does not answer
    // The frame the worker holds while it waits for its time, and the reader moves it was read at.
    std::optional<MediaFrame> m_held;
    uint64_t m_heldMoves = 0;
    bool m_fileStarted = false;
    int m_rate = 0;
    uint32_t m_position = 0;  // ms of the last picture shown
    int m_stepRequests = 0;   // single frames asked for while paused
    std::chrono::steady_clock::time_point m_clockBase;
    uint32_t m_clockBaseMs = 0;

    // Sound.
    std::mutex m_audioLock;
    CAudioDecoder m_audioDecoder;
    bool m_mute = true;
    int m_volume = 0xFFFF;  // a file player's own; live players share one (player.cpp)

    // Worker-only decode and display state.
    CH264Decoder m_decoder;
    CPictureConverter m_converter;
    std::vector<uint32_t> m_display;  // the pane-sized picture when the pane lends no buffer
    uint64_t m_framesShown = 0;
    // The last decoded picture (a reference, not a copy) and its size, for snapshots and ReadParam.
    std::mutex m_pictureLock;
    AVFrame* m_kept = nullptr;
    int m_keptW = 0, m_keptH = 0;
    int m_fps = 0;
    std::chrono::steady_clock::time_point m_fpsStart;
    int m_fpsCount = 0;

    std::thread m_thread;
};
