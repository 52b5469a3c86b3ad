#pragma once
// One per connected channel: queues the channel's frames (the pre-record window while nothing is
// recorded) and writes them, from a video key frame on, into a stream container (".264") or AVI file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/engine/ring_buffer.h"
#include "media/avi_writer.h"
#include "media/media_format.h"

// A recording file as it is listed when closed.
struct RecordFileRow {
    std::string path;  // stored form "X:\MediaRecord\..."
    int kind = 0;      // 1 manual, 2 alarm, 3 plan
    int start = 0;     // second of the day
    int end = 0;       // second of the day, 86400 for midnight
    float sizeMb = 0;
};

// What the writer needs from its owner.
class IRecordWriterHost {
  public:
    virtual ~IRecordWriterHost() = default;
    virtual void OnRecordFileClosed(const RecordFileRow& row) = 0;
    // A file that holds frames but whose close could not finish it (a write failed for want of room, a
    // quota, an I/O error): the host finishes it once its drive takes writes again and lists it then.
    // It is handed over instead of OnRecordFileClosed.
    virtual void OnRecordFileUnfinished(const RecordFileRow& row) = 0;
    // A file holding frames was cut by a failed write or close: it ends after its last whole frame.
    // Called once per such file, after OnRecordFileClosed or OnRecordFileUnfinished.
    virtual void OnRecordFileCut(int device, int channel, const std::string& path) = 0;
    // A frame was not written in full (event 21).
    virtual void OnRecordWriteError(int device, int channel) = 0;
    // The queue ran out of room (the disk stopped answering, or frames came faster than it took them):
    // `frames` frames, `seconds` seconds of the stream, were dropped, and `path` ended where the frames
    // it took end; the recording goes on in a new file. Called once per stall.
    virtual void OnRecordFramesDropped(int device, int channel, const std::string& path, uint64_t frames,
                                       int seconds) = 0;
    // Whether the channel is written (CRecordWriter::IsWriting) may have changed: a file was opened or
    // closed, the queue ran out of room, writes began or ceased to fail. The live view redraws the channel.
    virtual void OnRecordStateChanged(int device, int channel) = 0;
    // Whether recording files may be made on drive `letter` now: this client holds its claim. Asked
    // where each file is made, so a disk mounted over a drive's folder since it was chosen is not written.
    virtual bool DriveIsClaimed(char letter) = 0;
};

inline constexpr uint32_t kFrameBufferBytes = 524288;
inline constexpr uint32_t kDefaultQueueBytes = 204800;
inline constexpr size_t kFileBufferBytes = 128 * 1024;
// Both formats carry 32-bit offsets: at a key frame past kRollOverBytes the file is closed and the next
// one opened, and no frame may take a file past kMaxRecordFileBytes.
inline constexpr uint64_t kRollOverBytes = 0xF0000000ull;
inline constexpr uint64_t kMaxRecordFileBytes = 0xFFFFFFFFull - 0x00800000ull;

class CRecordWriter {
  public:
    CRecordWriter(int device, int channel, IRecordWriterHost* host);
    virtual ~CRecordWriter();
    CRecordWriter(const CRecordWriter&) = delete;
    CRecordWriter& operator=(const CRecordWriter&) = delete;

    void StartWriter(bool armed, int preRecordSeconds);
    // The stream's description as the camera announces it; 0, 0, 0 while the stream is lost, which stops
    // the frames being taken. A description that differs from the last one travels through the queue in
    // order with the frames: the writer thread takes it where the stream changed, after the old stream's
    // last frame. A file open with another description, or open when the stream was lost, ends there,
    // whole and listed, and the recording goes on, of the same kind, in a new file from the (new)
    // stream's first key frame. Frames already queued are never dropped for it.
    void SetStreamInfo(int width, int height, int audioCodec);
    // The frame rate the camera announces, part of the description the same way: each file holds one
    // rate. The first rate announced for an open file is its own and ends nothing.
    void SetFrameRate(int frameRate);
    void SetAlarmArmed(bool armed);
    int SetDriveIndex(int drive);
    void SetDriveIndexIfNone(int drive);
    int DriveIndex() const { return m_driveIndex; }

    // frame: a FRAME_HEADER and its payload, `length` bytes in all. -1 while stopping, before the stream
    // description is known, or for a frame whose header does not match its length.
    int PushFrame(const uint8_t* frame, uint32_t length, uint32_t timestamp, bool video);
    // The requests below wait for the writer thread to let go of the file at most kRequestBound: a thread
    // held in a call on a disk that stopped answering does not, and the request then gives up with
    // kWriterHeld, changing nothing (a stop still closes the file once the disk answers).
    static constexpr std::chrono::milliseconds kRequestBound{1000};
    static constexpr int kWriterHeld = -2;
    // A stop (`start` false) has the writer thread close and list the file.
    int StartRecord(const std::string& path, bool start, bool split, int kind, int frameRate, int format);
    int StartRecordNow(const std::string& path, int kind, int frameRate, int format);
    int StopRecord();
    // Closes and lists a file in progress and ends the writer thread; the writer takes no frames and no
    // recording requests afterwards. The owner calls it before it lets the writer go, so whoever still
    // holds a reference finds a writer that refuses everything.
    void Shutdown();

    // Tests shrink the 32-bit limits to exercise the roll-over without writing gigabytes.
    void SetFileLimits(uint64_t rollOverBytes, uint64_t maxBytes) {
        m_rollOverBytes = rollOverBytes;
        m_maxFileBytes = maxBytes;
    }
    // The written bytes go to the kernel at the end of every batch the writer thread takes from the
    // queue, so a crash of the program loses only what was still queued. Off only to measure what that
    // costs.
    void SetFlushToKernel(bool on) { m_flushToKernel = on; }
    // While a file is written the disk confirms it every kSyncEvery (its data, and its folder entry once),
    // so a power cut loses seconds; its close is confirmed before its row is handed to the host. A
    // confirmation that fails ends the file after the frames confirmed before, like a failed write.
    static constexpr std::chrono::milliseconds kSyncEvery{5000};
    // Tests shorten it.
    void SetSyncInterval(std::chrono::milliseconds every) { m_syncEveryMs = every.count(); }

    bool IsRecording() const { return m_recording; }
    // How long (ms) the writer has been inside its present call on the disk (a write, a flush, a file's
    // open or close); 0 when it is in none. Never waits.
    int64_t DiskCallMs() const;
    // The stream description last given, for a writer that takes over the channel.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int AudioCodec() const { return m_audioCodec; }
    int AnnouncedRate() {
        std::lock_guard<std::mutex> g(m_descLock);
        return m_announcedRate;
    }
    // Waits for a frame being written (the file lock): once it answers, that frame is in the file.
    bool IsFileOpen();
    // These two never wait on the file lock, which a write to a disk that stopped answering holds.
    // Frames reach a file of the channel: one is open, the queue has room and writes do not fail. What
    // the record mark shows.
    bool IsWriting() const { return m_fileOpen && !m_overflow && !m_writeFailing; }
    // The stored path ("X:\MediaRecord\...") of the file being written, empty when none is open.
    std::string OpenFilePath() const;
    // Frames queued for the writer thread (the stream descriptions queued among them not counted).
    uint32_t QueuedFrames() const { return m_queue.CountUntagged(); }
    uint64_t DroppedFrames() const { return m_dropped; }
    int PreRecordSeconds() const { return m_preRecordSeconds; }
    bool Armed() const { return m_armed; }

  private:
    // Width, height and audio codec: the header of a file and what its frames must be.
    struct StreamDescription {
        int width = 0, height = 0, audioCodec = 0;
        int frameRate = 0;  // 0 until the camera announces one
        bool Known() const { return width != 0 && height != 0; }
        bool operator==(const StreamDescription&) const = default;
        // Whether the frames of `d` may go on in a file of this description.
        bool Holds(const StreamDescription& d) const {
            return d.Known() && width == d.width && height == d.height && audioCodec == d.audioCodec &&
                   (frameRate == 0 || d.frameRate == 0 || frameRate == d.frameRate);
        }
    };
    // Queues `d` when it differs from the last description queued (under m_descLock).
    void QueueDescriptionLocked(const StreamDescription& d);

    void WriteLoop();
    void StopThread();
    // Ends the recording (the writer thread closes the file); refuseShutDown: -1 once shut down.
    int EndRecording(bool refuseShutDown);
    // On the writer thread: closes the file for the ends asked for so far (m_endsAsked).
    void EndAskedLocked();
    // Marks the writer as inside a call on the disk for the scope's length (DiskCallMs).
    class DiskCall {
      public:
        explicit DiskCall(std::atomic<int64_t>& since);
        ~DiskCall();
        DiskCall(const DiskCall&) = delete;
        DiskCall& operator=(const DiskCall&) = delete;

      private:
        std::atomic<int64_t>& m_since;
    };
    // Inside a DiskCall: the scope's time is not the disk's (the host's database write of a row), and the
    // disk's time counts anew after it.
    class NotDiskTime {
      public:
        explicit NotDiskTime(std::atomic<int64_t>& since);
        ~NotDiskTime();
        NotDiskTime(const NotDiskTime&) = delete;
        NotDiskTime& operator=(const NotDiskTime&) = delete;

      private:
        std::atomic<int64_t>& m_since;
        bool m_was;
    };
    // When a frame was queued: the engine's wall clock and the steady clock, in ms. A file starts when its
    // first frame came, and its length counts the steps between its frames' arrivals, not their writes (a
    // writer behind a busy disk or machine writes them in bursts).
    struct Arrival {
        int64_t wallMs = 0, steadyMs = 0;
    };
    // A queue without room: the producer drops frames from here until the writer thread has ended the
    // open file after the frames queued before (HandleOverflow). Any thread that queues may call it.
    // droppedBefore: the count of dropped frames before this stall.
    void BeginOverflow(uint64_t droppedBefore);
    // Ends the open file, whole and listed, and goes on, of the same kind, in a new file from the next
    // key frame that finds room; the writer thread does it, so the producer never waits on a file.
    void HandleOverflow();
    // The second of the day the open file ends at: its start plus its own length.
    int EndSecondLocked() const;
    int FrameIntervalMs() const;
    // A video frame stamped `timestamp` that came at `arrivedMs` (steady) reached the open file: its step
    // goes into the file's length.
    void CountVideoFrameLocked(uint32_t timestamp, int64_t arrivedMs);
    // A failed write or confirmation left the open file `frames` video frames, the last stamped `lastStamp`.
    void CutSpanLocked(uint32_t frames, uint32_t lastStamp);
    // How long (ms) a frame has waited since it came, `now` being EngineNowMs.
    static int64_t AgeMs(const Arrival& arrived, int64_t now);
    void FlushLocked(bool force);
    // Has the disk confirm the open file (kSyncEvery); false when it could not, the file then cut back to
    // what was confirmed before.
    bool SyncLocked();
    int WriteFrameLocked(const uint8_t* frame, uint32_t length, const Arrival& arrived);
    // False with *why set when the file was not made.
    bool OpenFileLocked(const FRAME_HEADER& first, const Arrival& arrived, std::string* why);
    // Both make the file `name` in the folder open on `folder`, whose descriptor they take.
    bool OpenContainerLocked(int folder, const std::string& name, const FRAME_HEADER& first);
    bool OpenAviLocked(int folder, const std::string& name);
    void CloseFileLocked();
    // Completes and closes the open container file; false when a write failed. *framed: it holds a frame;
    // *whole: it was finished whole (else it is left for the host to finish).
    // *bytes: its size, from the open file, when it was finished whole.
    bool CloseContainerLocked(bool* framed, bool* whole, int64_t* bytes);
    bool CloseAviLocked(bool* framed, bool* whole, int64_t* bytes);
    void SetOpenPath(const std::string& path);
    void RollOverLocked();
    // aheadSeconds: named for that many seconds after now.
    std::string PathForNow(const std::string& previous, int kind, int aheadSeconds = 0) const;
    // False when the frame was not written whole (the file then ends, EndFileOnWriteErrorLocked).
    bool WriteContainerFrame(const uint8_t* frame, uint32_t length, const FRAME_HEADER& h);
    void CutContainerToWholeFramesLocked();
    // After a confirmation failed: the file ends where the last one that succeeded left it.
    void CutContainerToSyncedLocked();
    // Forgets the index's key frames at or past `cut`.
    void TrimIndexLocked(uint64_t cut);
    bool WriteAviFrame(const uint8_t* frame, uint32_t length, const FRAME_HEADER& h);
    void EndFileOnWriteErrorLocked();
    // Closes and lists the open file; the recording goes on, of its kind, in a file opened at the next
    // video key frame and named for that time (never the closed file's name).
    void GoOnInANewFileLocked();
    // Takes the oldest queued entry without writing it: a frame is dropped, a description takes effect.
    void DropOldestLocked();
    // Drops what is queued now (DropOldestLocked for each).
    void DropQueuedLocked();
    // The description in force from here on in the queue; ends an open file that has another.
    void TakeDescriptionLocked(const StreamDescription& d);
    // The same for a description taken from the queue (the payload SetStreamInfo queued).
    void TakeQueuedDescriptionLocked(const uint8_t* payload, uint32_t length);
    // After the queue was emptied whole: the frames queued from now on are of the last description given.
    void ResyncDescriptionLocked();
    // A write failure goes to standard error and to the host (event 21) once while it repeats: until
    // a frame has reached a file whole again.
    void ReportWriteFailureLocked(const std::string& what);
    uint64_t OpenFileBytes() const;

    const int m_device, m_channel;
    IRecordWriterHost* const m_host;

    CRingBuffer m_queue;
    std::vector<uint8_t> m_frameBuffer;
    std::atomic<uint32_t> m_currentTime{0};
    // The description last given: frames are taken while it is known.
    std::atomic<int> m_width{0}, m_height{0}, m_audioCodec{0};
    // The last known description queued (what the queue's newest frames are), under m_descLock, which
    // keeps the descriptions of several callers in the order they are queued.
    std::mutex m_descLock;
    StreamDescription m_queuedDesc;
    int m_announcedRate = 0;  // the frame rate last announced, kept across a lost stream
    std::atomic<bool> m_armed{false};
    std::atomic<int> m_preRecordSeconds{1};
    std::atomic<int> m_driveIndex{-1};
    std::atomic<uint64_t> m_dropped{0};
    // Where the stall being dropped began: the count of frames dropped before it, and when (steady ns).
    std::atomic<uint64_t> m_droppedBeforeOverflow{0};
    std::atomic<int64_t> m_overflowSince{0};

    // Recording state, changed under m_fileLock; read without it only as a hint.
    std::timed_mutex m_fileLock;
    // Ends of the recording asked of the writer thread (under m_fileLock) and done by it (under m_wakeLock).
    std::atomic<uint64_t> m_endsAsked{0}, m_endsDone{0};
    std::condition_variable m_endDone;
    std::atomic<bool> m_threadRunning{false};
    std::atomic<int64_t> m_diskCallSince{0};  // steady ms; 0 outside a call on the disk
    std::atomic<bool> m_recording{false};
    std::atomic<bool> m_startPending{false};
    std::atomic<bool> m_splitPending{false};
    bool m_waitingKeyFrame = true;
    // The description of the frames the writer takes from the queue now, and so of the open file.
    StreamDescription m_frameDesc;
    int m_frameRate = 25;
    int m_format = 1;
    RecordFileRow m_requested;
    // A name the request already used: a file that could not be made, or the file a write error ended.
    // The next try is named for its own time and never takes this name. Empty for an untried request.
    std::string m_triedPath;
    bool m_triedTaken = false;  // a file or a link holds that name (or its journal's)
    // The file ended for a change of the stream: when the next one's name is the ended file's (the same
    // second), it takes the next second's name at the new stream's first key frame instead of waiting.
    bool m_nameAhead = false;
    bool m_openFailing = false;  // files cannot be made: said once until one is
    std::atomic<bool> m_writeFailing{
        false};              // a write failure was reported and nothing was written whole since
    bool m_openCut = false;  // a failed write ended the open file: its close reports it cut
    RecordFileRow m_open;
    std::atomic<bool> m_fileOpen{false};
    // A copy of the open file's stored path, for those who must not wait on the file lock.
    mutable std::mutex m_openPathLock;
    std::string m_openPath;
    // The open file's own length, counted where its video frames are written: the steps between their
    // stamps (FrameStepMs), how many there are, the first and last one's stamps; and the same at the last
    // flush that succeeded, which a failed write cuts the file back to no further than, and at the last
    // confirmation that succeeded, which a failed one cuts it back to.
    struct FrameSpan {
        uint64_t ms = 0;
        uint32_t frames = 0;
        uint32_t firstStamp = 0, lastStamp = 0;
    };
    FrameSpan m_span, m_confirmedSpan, m_syncedSpan;
    int64_t m_lastVideoArrivedMs = 0;  // steady
    int64_t m_openStartMs = 0;         // the open file's first frame, in milliseconds of its row's day
    // The last row listed: its folder without the drive (the camera's day) and its end second. The next
    // file in that folder starts no earlier, so two rows of the camera never overlap.
    std::string m_lastRowFolder;
    int m_lastRowEnd = 0;
    int m_folderFd = -1;     // the open container file's folder, as it was when the file was made
    std::string m_fileName;  // its name there
    std::unique_ptr<char[]> m_fileBuffer;  // the open container file's buffer, kept for the next file
    FILE* m_file = nullptr;
    AVI_WRITER* m_avi = nullptr;
    std::unique_ptr<KEYFRAME_INDEX_ENTRY[]> m_index;
    uint32_t m_indexCount = 0;
    uint64_t m_bytesWritten = 0;
    uint32_t m_firstTimestamp = 0;
    uint32_t m_duration = 0;
    // The container file's bytes known to be in the kernel (its last flush that succeeded, at a frame's
    // end) and the duration there: a failed write is cut back to whole frames from here.
    uint64_t m_confirmedBytes = 0;
    uint32_t m_confirmedDuration = 0;
    // The same as the disk confirmed it last, and whether the file's folder entry is confirmed.
    uint64_t m_syncedBytes = 0;
    uint32_t m_syncedDuration = 0;
    bool m_folderSynced = false;
    bool m_unsynced = false;  // the open file holds frames written since its last confirmation
    std::chrono::steady_clock::time_point m_lastSync;
    std::atomic<int64_t> m_syncEveryMs{kSyncEvery.count()};
    uint64_t m_rollOverBytes = kRollOverBytes;
    uint64_t m_maxFileBytes = kMaxRecordFileBytes;
    bool m_shutDown = false;
    std::atomic<bool> m_flushToKernel{true};
    bool m_unflushed = false;
    std::chrono::steady_clock::time_point m_lastFlush;
    std::atomic<bool> m_overflow{false};

    std::atomic<bool> m_stop{false};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::thread m_thread;
};
