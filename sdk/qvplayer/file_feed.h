#pragma once
// The frames of one open file, read one ahead on a thread of the file's own. A read on a disk that stops
// answering holds that thread alone, never the player's, whose calls (stop, close, seek, destroy) return
// at once. The thread owns the feed (and so the reader) with the player: it is never joined, and ends by
// itself once the feed is closed and its read, if any, has returned.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sdk/qvplayer/media_file_reader.h"

class CFileFeed {
  public:
    using Clock = std::chrono::steady_clock;
    enum class EFetch { kFrame, kEnd, kCancelled, kNotAnswering };

    // Starts the reading thread; the reader's position is where the thread reads first.
    static std::shared_ptr<CFileFeed> Start(std::unique_ptr<CMediaFileReader> reader);

    // What never changes after the open (duration, codec, damage): safe from any thread.
    const CMediaFileReader& Reader() const { return *m_reader; }

    // The thread ends once its read returns; a Fetch waiting returns kCancelled.
    void Close();
    // The next frame read is the key frame at or before `timeMs`; the frame read ahead is dropped.
    void MoveTo(uint32_t timeMs);
    // A Fetch waiting returns kCancelled (one that starts later may too: its caller decides again).
    void Cancel();
    // The next frame. kEnd at the end of the file or when its bytes cannot be read; kNotAnswering when the
    // read in progress has been out for `bound` (the disk does not answer).
    EFetch Fetch(MediaFrame* frame, std::chrono::milliseconds bound);

  private:
    explicit CFileFeed(std::unique_ptr<CMediaFileReader> reader) : m_reader(std::move(reader)) {}
    void Loop();

    const std::unique_ptr<CMediaFileReader> m_reader;  // its position: the reading thread's alone
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_closed = false;
    bool m_cancel = false;
    bool m_move = false;
    uint32_t m_moveMs = 0;
    uint64_t m_moves = 0;  // bumps on each MoveTo, so a read that was out then is dropped
    bool m_reading = false;
    Clock::time_point m_readingSince;
    bool m_ready = false;  // a frame (or the end) waits for Fetch
    bool m_readOk = false;
    MediaFrame m_frame;
};
