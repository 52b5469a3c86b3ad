#include "client/engine/record_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "client/engine/engine_time.h"
#include "client/engine/record_length.h"
#include "client/engine/record_path.h"
#include "media/stream_file_walk.h"
#include "platform/file_util.h"

namespace {

using namespace std::chrono_literals;

// How long queued frames may wait for the writer thread, and how many queued bytes wake it earlier.
constexpr auto kBatchWait = 200ms;
constexpr uint32_t kWakeBytes = 256 * 1024;
// The second tag of a queued stream description (frames have 0); its payload is the width, height,
// audio codec and frame rate, four 32-bit words.
constexpr uint32_t kDescriptionTag = 1;
constexpr uint32_t kDescriptionBytes = 16;

// A frame is accepted only when its header names a known kind and its length matches the bytes given.
bool ParseFrame(const uint8_t* frame, uint32_t length, FRAME_HEADER* h) {
    if (frame == nullptr || length < sizeof(FRAME_HEADER)) return false;
    std::memcpy(h, frame, sizeof *h);
    if (!HasMagic(h->magic, kVideoFrameMagic) && !HasMagic(h->magic, kAudioFrameMagic)) return false;
    return h->length == length - sizeof(FRAME_HEADER);
}

bool IsVideo(const FRAME_HEADER& h) {
    return HasMagic(h.magic, kVideoFrameMagic);
}
bool IsKeyFrame(const FRAME_HEADER& h) {
    return IsVideo(h) && h.keyFlag == 1;
}

uint32_t QueueBytesFor(int seconds) {
    if (seconds <= 5) return 3145728;
    if (seconds <= 10) return 6291456;
    return 9437184;
}

// A file that follows another in the same day's folder starts no earlier than the other's row ends, when
// its own start lies this little before that end (the frames came late by more or less, seconds apart);
// a start further back is the clock's own (it was set back), and the row keeps it.
constexpr int64_t kRowJoinMs = 2000;

// The folder of a stored path without its drive: the camera's day, wherever it is recorded.
std::string RowFolderOf(const std::string& stored) {
    const size_t slash = stored.rfind('\\');
    if (slash == std::string::npos) return {};
    const size_t from = stored.size() > 1 && stored[1] == ':' ? 2 : 0;
    return stored.substr(from, slash - from);
}

// Takes `lock` within `bound`. ThreadSanitizer (of gcc 12) does not see the clock-based wait of
// std::timed_mutex and then reports its unlock as wrong: under it the lock is tried every millisecond.
bool LockWithin(std::unique_lock<std::timed_mutex>& lock, std::chrono::milliseconds bound) {
#if defined(__SANITIZE_THREAD__)
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
#else
    return lock.try_lock_for(bound);
#endif
}

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The millisecond of the day a file whose first frame was taken at `takenMs` starts at. A file named
// before the clock moved to another day (or whose pre-record frames reach back into the day before) is in
// the folder of the day it is named for: its time of day is then the one its name gives, so its row does
// not place it in a day its folder is not.
int64_t StartMsOf(const std::string& stored, int64_t takenMs) {
    const auto taken = static_cast<time_t>(takenMs / 1000);
    const int64_t clock = int64_t{SecondOfDay(taken)} * 1000 + takenMs % 1000;
    if (!IsRecordingPath(stored)) return clock;
    const std::vector<std::string> parts = SplitStoredPath(stored);
    if (parts[2] == DayFolderName(LocalTime(taken))) return clock;
    // "Record?t_yy_mm_dd_hh_mm_ss.ext", its digits checked by IsRecordingPath.
    const std::string& name = parts[4];
    auto two = [&name](size_t at) { return (name[at] - '0') * 10 + (name[at + 1] - '0'); };
    return int64_t{two(18) * 3600 + two(21) * 60 + two(24)} * 1000;
}

}  // namespace

CRecordWriter::CRecordWriter(int device, int channel, IRecordWriterHost* host)
    : m_device(device), m_channel(channel), m_host(host) {
    m_queue.Allocate(kDefaultQueueBytes);
    m_index = std::make_unique<KEYFRAME_INDEX_ENTRY[]>(kMaxKeyFrames);
}

CRecordWriter::~CRecordWriter() {
    Shutdown();
}

void CRecordWriter::Shutdown() {
    {
        std::lock_guard<std::timed_mutex> g(m_fileLock);
        const DiskCall call(m_diskCallSince);
        m_shutDown = true;
        m_stop = true;
        if (m_recording) {
            m_width = 0;
            m_height = 0;
            m_startPending = false;
            m_splitPending = false;
            CloseFileLocked();
        }
    }
    StopThread();
}

void CRecordWriter::StopThread() {
    m_stop = true;
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    m_threadRunning = false;
}

void CRecordWriter::StartWriter(bool armed, int preRecordSeconds) {
    StopThread();
    {
        std::lock_guard<std::timed_mutex> g(m_fileLock);
        if (m_shutDown) return;
    }
    m_queue.Reset();
    if (preRecordSeconds <= 0 || preRecordSeconds > 15) preRecordSeconds = 1;
    m_queue.Allocate(QueueBytesFor(preRecordSeconds));
    {
        std::lock_guard<std::timed_mutex> g(m_fileLock);
        ResyncDescriptionLocked();
    }
    if (m_frameBuffer.empty()) m_frameBuffer.resize(kFrameBufferBytes + sizeof(Arrival) + 16);
    m_currentTime = 0;
    m_armed = armed;
    m_preRecordSeconds = preRecordSeconds;
    m_stop = false;
    m_thread = std::thread(&CRecordWriter::WriteLoop, this);
    m_threadRunning = true;
}

void CRecordWriter::SetStreamInfo(int width, int height, int audioCodec) {
    std::lock_guard<std::mutex> g(m_descLock);
    const StreamDescription d{width, height, audioCodec, m_announcedRate};
    // A lost stream matters only where it ends a known one.
    if (d.Known() || m_queuedDesc.Known()) QueueDescriptionLocked(d);
    m_width = width;
    m_height = height;
    m_audioCodec = audioCodec;
}

void CRecordWriter::SetFrameRate(int frameRate) {
    if (frameRate <= 0) return;
    std::lock_guard<std::mutex> g(m_descLock);
    m_announcedRate = frameRate;
    if (!m_queuedDesc.Known()) return;
    StreamDescription d = m_queuedDesc;
    d.frameRate = frameRate;
    QueueDescriptionLocked(d);
}

void CRecordWriter::QueueDescriptionLocked(const StreamDescription& d) {
    if (d == m_queuedDesc) return;
    m_queuedDesc = d;
    const int32_t words[4] = {d.width, d.height, d.audioCodec, d.frameRate};
    // Without room the recording ends as for a frame that finds none: the writer thread empties the queue
    // and takes this description for what follows.
    if (m_queue.Push(words, sizeof words, m_currentTime, kDescriptionTag) != 0) BeginOverflow(m_dropped);
}

void CRecordWriter::SetAlarmArmed(bool armed) {
    if (m_armed == armed) return;
    {
        // A writer held by its disk keeps its queue; the frames of the old window then go too.
        std::unique_lock<std::timed_mutex> g(m_fileLock, std::defer_lock);
        if (LockWithin(g, kRequestBound)) DropQueuedLocked();
    }
    m_currentTime = 0;
    m_armed = armed;
}

int CRecordWriter::SetDriveIndex(int drive) {
    return m_driveIndex.exchange(drive) == drive ? 0 : -1;
}

void CRecordWriter::SetDriveIndexIfNone(int drive) {
    int none = -1;
    m_driveIndex.compare_exchange_strong(none, drive);
}

int CRecordWriter::PushFrame(const uint8_t* frame, uint32_t length, uint32_t timestamp, bool video) {
    if (m_stop || m_width == 0 || m_height == 0) return -1;
    FRAME_HEADER h;
    if (!ParseFrame(frame, length, &h) || IsVideo(h) != video) return -1;
    // Frames that come while the writer thread has yet to end an overflowed recording are dropped.
    if (m_overflow) {
        ++m_dropped;
        return 0;
    }
    if (m_currentTime == 0 || video) m_currentTime = timestamp;
    const Arrival arrived{EngineNowMs(), SteadyMs()};
    if (m_queue.Push(&arrived, sizeof arrived, frame, length, m_currentTime, 0) != 0) {
        // Counted before the writer thread can see the overflow and report it.
        BeginOverflow(m_dropped++);
    } else if (m_queue.UsedSpace() >= kWakeBytes) {
        // Otherwise the writer wakes on its own every kBatchWait and writes what gathered meanwhile: a
        // thread woken for every frame costs several times the write itself.
        m_wake.notify_one();
    }
    return 0;
}

// Its age by the wall clock, unless the clock jumped meanwhile: then by the steady clock, in whole seconds
// as the wall clock may then be known only to the second.
int64_t CRecordWriter::AgeMs(const Arrival& arrived, int64_t now) {
    const int64_t wallAge = now - arrived.wallMs,
                  steadyAge = std::max<int64_t>(SteadyMs() - arrived.steadyMs, 0);
    return std::llabs(wallAge - steadyAge) <= 500 ? std::max<int64_t>(wallAge, 0)
                                                  : (steadyAge + 500) / 1000 * 1000;
}

void CRecordWriter::BeginOverflow(uint64_t droppedBefore) {
    if (m_overflow) return;
    // Two threads that queue at once may both get here; what they note differs by a frame at most.
    m_overflowSince = SteadyNs();
    m_droppedBeforeOverflow = droppedBefore;
    if (m_overflow.exchange(true)) return;
    m_wake.notify_one();
    // The record mark goes out now: the writer thread may be held by the disk for long.
    if (m_fileOpen) m_host->OnRecordStateChanged(m_device, m_channel);
}

// The frames queued before the queue ran out of room are in the open file by now (WriteLoop writes them
// first): it ends there, whole, and the next file begins at a key frame queued after the gap, named for its
// own time. The recording stays on: nobody has to start it again.
void CRecordWriter::HandleOverflow() {
    std::lock_guard<std::timed_mutex> g(m_fileLock);
    const DiskCall call(m_diskCallSince);
    const bool recording = m_recording;
    const std::string path = m_file || m_avi ? m_open.path : m_requested.path;
    if (m_file || m_avi) GoOnInANewFileLocked();
    DropQueuedLocked();
    ResyncDescriptionLocked();
    m_currentTime = 0;
    // Read last: the producer drops frames until the flag clears.
    const uint64_t frames = m_dropped - m_droppedBeforeOverflow;
    const int64_t stalledNs = std::max<int64_t>(SteadyNs() - m_overflowSince, 0);
    const int seconds = static_cast<int>((stalledNs + 999999999) / 1000000000);
    m_overflow = false;
    if (!recording) return;
    std::fprintf(stderr,
                 "Recording: the queue of %s had no room for %.1f s (the disk did not take the frames): %llu "
                 "frames dropped; the file ends before them and the recording goes on in a new file\n",
                 path.c_str(), static_cast<double>(stalledNs) / 1e9, static_cast<unsigned long long>(frames));
    m_host->OnRecordFramesDropped(m_device, m_channel, path, frames, seconds);
}

void CRecordWriter::DropOldestLocked() {
    uint32_t tag1 = 0, tag2 = 0;
    if (m_queue.PeekTags(&tag1, &tag2) != 0) return;
    uint8_t entry[8 + kDescriptionBytes];  // the two tags and the description
    uint32_t l = 0;
    if (tag2 != kDescriptionTag || m_queue.Pop(entry, sizeof entry, &l) != 0) {
        m_queue.DropOldest();
        return;
    }
    TakeQueuedDescriptionLocked(entry + 8, l - 8);
}

void CRecordWriter::TakeQueuedDescriptionLocked(const uint8_t* payload, uint32_t length) {
    if (length != kDescriptionBytes) return;
    int32_t d[4];
    std::memcpy(d, payload, sizeof d);
    TakeDescriptionLocked({d[0], d[1], d[2], d[3]});
}

void CRecordWriter::DropQueuedLocked() {
    // Only what is queued now: a producer that goes on meanwhile does not keep this going.
    for (uint32_t n = m_queue.Count(); n > 0 && m_queue.Count() != 0; --n) DropOldestLocked();
}

void CRecordWriter::TakeDescriptionLocked(const StreamDescription& d) {
    if (d == m_frameDesc) return;
    // The frames from here on are not what the open file's header says, or come at another rate (an AVI
    // file has one rate for all its frames), or come after a gap the file could not show.
    if (m_frameDesc.Holds(d) || (!m_file && !m_avi)) {
        m_frameDesc = d;
        return;
    }
    // Closed with its own description, whose rate times its last frame.
    GoOnInANewFileLocked();
    m_frameDesc = d;
    // The camera sends the new stream's key frame at once: a file ended in the second it was made does
    // not make that key frame wait a second for a name of its own.
    m_nameAhead = !m_splitPending;
}

void CRecordWriter::ResyncDescriptionLocked() {
    std::lock_guard<std::mutex> g(m_descLock);
    TakeDescriptionLocked(m_queuedDesc);
}

int CRecordWriter::StartRecord(const std::string& path, bool start, bool split, int kind, int frameRate,
                               int format) {
    // A stop needs neither a path nor a stream description: it must work when no drive is usable and
    // after the stream was lost.
    if (!start) return EndRecording(true);
    std::unique_lock<std::timed_mutex> g(m_fileLock, std::defer_lock);
    if (!LockWithin(g, kRequestBound)) return kWriterHeld;
    if (m_shutDown) return -1;
    // A refused start changes nothing: the running file goes on as it was, unsplit.
    if (m_width == 0 || m_height == 0 || m_driveIndex == -1) return -1;
    m_requested.path = path;
    m_requested.kind = kind;
    m_triedPath.clear();
    m_nameAhead = false;
    m_format = format;
    m_frameRate = frameRate <= 0 ? 25 : std::min(frameRate, 30);
    m_splitPending = split;
    m_recording = true;
    m_startPending = true;
    m_wake.notify_one();
    return 0;
}

int CRecordWriter::StartRecordNow(const std::string& path, int kind, int frameRate, int format) {
    std::unique_lock<std::timed_mutex> g(m_fileLock, std::defer_lock);
    if (!LockWithin(g, kRequestBound)) return kWriterHeld;
    if (m_shutDown || m_driveIndex == -1 || m_recording) return -1;
    m_requested.path = path;
    m_requested.kind = kind;
    m_triedPath.clear();
    m_nameAhead = false;
    m_format = format;
    m_frameRate = frameRate <= 0 ? 25 : std::min(frameRate, 30);
    m_recording = true;
    m_startPending = true;
    m_wake.notify_one();
    return 0;
}

int CRecordWriter::StopRecord() {
    return EndRecording(false);
}

// The close writes the file's end to the disk: the writer thread does it, and the caller waits for it at
// most kRequestBound. A writer thread held by its disk closes and lists the file once the disk answers.
int CRecordWriter::EndRecording(bool refuseShutDown) {
    std::unique_lock<std::timed_mutex> g(m_fileLock, std::defer_lock);
    if (!LockWithin(g, kRequestBound)) return kWriterHeld;
    if (refuseShutDown && m_shutDown) return -1;
    if (!m_recording) return 0;
    m_startPending = false;
    m_splitPending = false;
    if (!m_threadRunning || m_stop) {
        const DiskCall call(m_diskCallSince);
        CloseFileLocked();
        m_recording = false;
        return 0;
    }
    const uint64_t ticket = ++m_endsAsked;
    g.unlock();
    std::unique_lock<std::mutex> lk(m_wakeLock);
    m_wake.notify_all();
    const bool ended =
        m_endDone.wait_for(lk, kRequestBound, [&] { return m_endsDone.load() >= ticket || m_stop.load(); });
    return ended && m_endsDone.load() >= ticket ? 0 : kWriterHeld;
}

// On the writer thread, before it takes another frame: the ends asked for so far.
void CRecordWriter::EndAskedLocked() {
    const uint64_t asked = m_endsAsked;
    if (m_endsDone.load() >= asked) return;
    // A start asked after the end stays (CloseFileLocked keeps the recording on while a start is pending).
    CloseFileLocked();
    {
        std::lock_guard<std::mutex> lk(m_wakeLock);
        m_endsDone = asked;
    }
    m_endDone.notify_all();
}

int64_t CRecordWriter::DiskCallMs() const {
    const int64_t since = m_diskCallSince.load();
    return since == 0 ? 0 : std::max<int64_t>(1, SteadyMs() - since);
}

bool CRecordWriter::IsFileOpen() {
    std::unique_lock<std::timed_mutex> g(m_fileLock, std::defer_lock);
    if (!LockWithin(g, kRequestBound)) return m_fileOpen;
    return m_file != nullptr || m_avi != nullptr;
}

std::string CRecordWriter::OpenFilePath() const {
    std::lock_guard<std::mutex> g(m_openPathLock);
    return m_openPath;
}

void CRecordWriter::SetOpenPath(const std::string& path) {
    std::lock_guard<std::mutex> g(m_openPathLock);
    m_openPath = path;
}

CRecordWriter::DiskCall::DiskCall(std::atomic<int64_t>& since) : m_since(since) {
    m_since = SteadyMs();
}

CRecordWriter::DiskCall::~DiskCall() {
    m_since = 0;
}

CRecordWriter::NotDiskTime::NotDiskTime(std::atomic<int64_t>& since) : m_since(since) {
    m_was = m_since.exchange(0) != 0;
}

CRecordWriter::NotDiskTime::~NotDiskTime() {
    if (m_was) m_since = SteadyMs();
}

void CRecordWriter::WriteLoop() {
    while (!m_stop) {
        if (m_endsDone.load() != m_endsAsked.load()) {
            std::lock_guard<std::timed_mutex> g(m_fileLock);
            const DiskCall call(m_diskCallSince);
            EndAskedLocked();
        }
        // A queue that ran out of room is written to its last frame before the file ends there.
        if (m_overflow && (!m_recording || m_queue.Count() == 0 || m_currentTime == 0)) HandleOverflow();
        if (m_queue.Count() == 0 || m_currentTime == 0) {
            if (m_recording) {
                // A stream that stalls still has its last frames handed to the kernel within a second.
                std::lock_guard<std::timed_mutex> g(m_fileLock);
                const DiskCall call(m_diskCallSince);
                FlushLocked(false);
            }
            std::unique_lock<std::mutex> lk(m_wakeLock);
            m_wake.wait_for(lk, kBatchWait, [this] {
                return m_stop || m_overflow || m_endsDone.load() != m_endsAsked.load() ||
                       (m_queue.Count() != 0 && m_currentTime != 0);
            });
            continue;
        }
        if (m_recording) {
            while (!m_stop && m_recording && m_queue.Count() != 0) {
                // The file lock spans taking and writing the entry, so whoever stops or splits the
                // recording after seeing the queue empty also sees its last frame in the file.
                std::lock_guard<std::timed_mutex> g(m_fileLock);
                const DiskCall call(m_diskCallSince);
                // An end asked for comes before any frame queued after it.
                if (m_endsDone.load() != m_endsAsked) {
                    EndAskedLocked();
                    break;
                }
                uint32_t l = 0;
                if (m_queue.PeekLength(&l) != 0) break;
                if (l < 8 || l - 8 > kFrameBufferBytes + sizeof(Arrival)) {
                    DropQueuedLocked();
                    break;
                }
                if (m_queue.Pop(m_frameBuffer.data(), static_cast<uint32_t>(m_frameBuffer.size()), &l) != 0)
                    break;
                uint32_t tag2 = 0;
                std::memcpy(&tag2, m_frameBuffer.data() + 4, sizeof tag2);
                if (tag2 == kDescriptionTag) {
                    TakeQueuedDescriptionLocked(m_frameBuffer.data() + 8, l - 8);
                } else if (l - 8 >= sizeof(Arrival)) {
                    // A frame: when it came, then the frame.
                    Arrival arrived;
                    std::memcpy(&arrived, m_frameBuffer.data() + 8, sizeof arrived);
                    WriteFrameLocked(m_frameBuffer.data() + 8 + sizeof arrived,
                                     l - 8 - static_cast<uint32_t>(sizeof arrived), arrived);
                }
                // A batch goes to the kernel as soon as it is written, in both formats, so a killed
                // program loses only what was still queued (at most a batch wait); a queue that never
                // runs empty is handed over at least once a second.
                FlushLocked(m_queue.Count() == 0);
            }
            continue;
        }
        // Pre-record window: keep only the last pre-record seconds queued.
        {
            const uint32_t window = static_cast<uint32_t>(m_preRecordSeconds) * 1000u;
            std::lock_guard<std::timed_mutex> g(m_fileLock);
            uint32_t oldest = 0;
            while (!m_stop && !m_recording && m_queue.PeekTime(&oldest) == 0 &&
                   m_currentTime - oldest > window)
                DropOldestLocked();
        }
        std::unique_lock<std::mutex> lk(m_wakeLock);
        m_wake.wait_for(lk, kBatchWait, [this] {
            return m_stop.load() || m_recording.load() || m_endsDone.load() != m_endsAsked.load();
        });
    }
}

int CRecordWriter::WriteFrameLocked(const uint8_t* frame, uint32_t length, const Arrival& arrived) {
    if (!m_recording) return -1;
    FRAME_HEADER h;
    if (!ParseFrame(frame, length, &h)) return -1;
    const bool key = IsKeyFrame(h);
    if (m_splitPending && key) {
        CloseFileLocked();
        m_splitPending = false;
        m_waitingKeyFrame = true;
    }
    if (!m_waitingKeyFrame && key &&
        (OpenFileBytes() > m_rollOverBytes || (m_avi && m_avi->indexCount >= kAviMaxIndexEntries)))
        RollOverLocked();
    if (m_waitingKeyFrame) {
        if (!m_frameDesc.Known() || !m_startPending) return -1;
        if (!key) return 0;
        if (!m_triedPath.empty()) {
            // A retry is named for its own time; never by a name that is taken: in its second, wait for a
            // later key frame.
            std::string next = PathForNow(m_triedPath, m_requested.kind);
            if (next == m_triedPath && m_triedTaken) {
                if (!m_nameAhead) return 0;
                next = PathForNow(m_triedPath, m_requested.kind, 1);
            }
            m_nameAhead = false;
            m_requested.path = next;
        }
        // The request stays pending until a file is made, so a failed try is repeated at the next key frame.
        std::string why;
        if (!OpenFileLocked(h, arrived, &why)) {
            m_triedTaken = errno == EEXIST;
            m_triedPath = m_requested.path;
            if (!m_openFailing)
                std::fprintf(
                    stderr,
                    "Recording: %s cannot be made (%s); tried again at each key frame, under the name "
                    "of its time\n",
                    m_requested.path.c_str(), why.c_str());
            m_openFailing = true;
            return 0;
        }
        m_openFailing = false;
        m_triedPath.clear();
        m_startPending = false;
        m_waitingKeyFrame = false;
        m_host->OnRecordStateChanged(m_device, m_channel);
    }
    if (OpenFileBytes() + length > m_maxFileBytes) return 0;
    if (m_file) {
        if (!WriteContainerFrame(frame, length, h)) {
            EndFileOnWriteErrorLocked();
            return 0;
        }
    } else if (m_avi) {
        if (!WriteAviFrame(frame, length, h)) {
            EndFileOnWriteErrorLocked();
            return 0;
        }
    } else {
        return 0;
    }
    if (IsVideo(h)) CountVideoFrameLocked(h.timestamp, arrived.steadyMs);
    m_unflushed = true;
    m_unsynced = true;
    return 0;
}

// Hands the written bytes to the kernel now (force) or once a second has passed since the last time, and
// has the disk confirm them every kSyncEvery.
void CRecordWriter::FlushLocked(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (m_unsynced && now - m_lastSync >= std::chrono::milliseconds(m_syncEveryMs.load())) {
        if (!SyncLocked()) EndFileOnWriteErrorLocked();
        return;
    }
    if (!m_unflushed || !m_flushToKernel) return;
    if (!force && now - m_lastFlush < 1s) return;
    m_lastFlush = now;
    m_unflushed = false;
    if (m_file) {
        if (Os_FileFlush(m_file) != 0) {
            CutContainerToWholeFramesLocked();
            EndFileOnWriteErrorLocked();
            return;
        }
        m_confirmedBytes = m_bytesWritten;
        m_confirmedDuration = m_duration;
        m_confirmedSpan = m_span;
        if (m_bytesWritten > sizeof(STREAM_FILE_HEADER) && m_writeFailing.exchange(false))
            m_host->OnRecordStateChanged(m_device, m_channel);
    } else if (m_avi) {
        if (AviWriter_Flush(m_avi) != 0) {
            EndFileOnWriteErrorLocked();
            return;
        }
        m_confirmedSpan = m_span;
        if (m_avi->chunkCount > 0 && m_writeFailing.exchange(false))
            m_host->OnRecordStateChanged(m_device, m_channel);
    }
}

// The frames queue up meanwhile: the producer never waits on the file lock.
bool CRecordWriter::SyncLocked() {
    m_lastSync = std::chrono::steady_clock::now();
    m_unflushed = false;
    if (m_file) {
        if (Os_FileFlush(m_file) != 0) {
            CutContainerToWholeFramesLocked();
            return false;
        }
        m_confirmedBytes = m_bytesWritten;
        m_confirmedDuration = m_duration;
        m_confirmedSpan = m_span;
        if (Os_FileSync(m_file) != 0 || (!m_folderSynced && Os_SyncFolder(m_folderFd) != 0)) {
            CutContainerToSyncedLocked();
            return false;
        }
        m_folderSynced = true;
        m_syncedBytes = m_bytesWritten;
        m_syncedDuration = m_duration;
    } else if (m_avi) {
        // A failure takes back the chunks since the last confirmation (AviWriter_Sync).
        if (AviWriter_Sync(m_avi) != 0) {
            CutSpanLocked(m_avi->videoFrames,
                          static_cast<uint32_t>(m_avi->firstVideoTime + m_avi->videoDuration));
            return false;
        }
        m_confirmedSpan = m_span;
    }
    m_syncedSpan = m_span;
    m_unsynced = false;
    if (m_writeFailing.exchange(false)) m_host->OnRecordStateChanged(m_device, m_channel);
    return true;
}

uint64_t CRecordWriter::OpenFileBytes() const {
    if (m_file) return m_bytesWritten + kIndexTrailerBytes;
    if (m_avi) return uint64_t{m_avi->fileLength} + 8 + 16ull * m_avi->indexCount;
    return 0;
}

bool CRecordWriter::WriteContainerFrame(const uint8_t* frame, uint32_t length, const FRAME_HEADER& h) {
    if (IsVideo(h)) {
        m_duration = h.timestamp - m_firstTimestamp;
        // Key frames past the index's capacity stay in the file, unindexed.
        if (h.keyFlag == 1 && m_indexCount < kMaxKeyFrames)
            m_index[m_indexCount++] = {static_cast<uint32_t>(m_bytesWritten), m_duration};
    }
    const bool whole = Os_FileWrite(frame, 1, length, m_file) == length;
    m_bytesWritten += length;
    if (!whole) CutContainerToWholeFramesLocked();
    return whole;
}

// After a failed write or flush the stream has dropped what it buffered (and may count bytes it never
// wrote), and what reached the file ends at any byte, also inside a frame, whose header readers would
// trust. The file is cut back to its last whole frame, found by walking the frames from the last flush
// that succeeded to the file's real end; the index forgets key frames at or past the cut, and the
// duration runs to the last video frame left.
void CRecordWriter::CutContainerToWholeFramesLocked() {
    const long end = Os_FileResyncEnd(m_file);
    uint64_t cut = m_confirmedBytes;
    uint32_t duration = m_confirmedDuration;
    uint32_t videoFrames = m_confirmedSpan.frames, lastStamp = m_confirmedSpan.lastStamp;
    if (end > 0 && static_cast<uint64_t>(end) > m_confirmedBytes) {
        const int fd = fileno(m_file);
        cut = WalkStreamFrames(
            [fd](uint64_t at, void* data, size_t n) {
                return pread(fd, data, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
            },
            m_confirmedBytes, static_cast<uint64_t>(end), UINT32_MAX,
            [&](uint64_t, const FRAME_HEADER& fh, bool video) {
                if (!video) return;
                duration = fh.timestamp - m_firstTimestamp;
                ++videoFrames;
                lastStamp = fh.timestamp;
            });
    }
    Os_FileCutAt(m_file, static_cast<long>(cut));
    m_bytesWritten = cut;
    m_duration = duration;
    CutSpanLocked(videoFrames, lastStamp);
    TrimIndexLocked(cut);
}

// A disk that failed to confirm may have lost anything since it last did (the kernel drops the pages it
// could not write); what the file is cut to here is what a power cut leaves, the cut itself as far as the
// disk still takes it.
void CRecordWriter::CutContainerToSyncedLocked() {
    Os_FileCutAt(m_file, static_cast<long>(m_syncedBytes));
    m_bytesWritten = m_confirmedBytes = m_syncedBytes;
    m_duration = m_confirmedDuration = m_syncedDuration;
    m_span = m_confirmedSpan = m_syncedSpan;
    TrimIndexLocked(m_syncedBytes);
}

void CRecordWriter::TrimIndexLocked(uint64_t cut) {
    while (m_indexCount > 0 && m_index[m_indexCount - 1].offset >= cut) m_index[--m_indexCount] = {};
}

bool CRecordWriter::WriteAviFrame(const uint8_t* frame, uint32_t length, const FRAME_HEADER& h) {
    const uint8_t* payload = frame + sizeof(FRAME_HEADER);
    const uint32_t payloadLength = length - sizeof(FRAME_HEADER);
    if (IsVideo(h))
        return AviWriter_WriteChunk(m_avi, payload, payloadLength,
                                    h.keyFlag == 1 ? kAviChunkKeyFrame : kAviChunkVideo, h.timestamp) == 0;
    if (payloadLength >= kAudioHeaderBytes)
        return AviWriter_WriteChunk(m_avi, payload + kAudioHeaderBytes, payloadLength - kAudioHeaderBytes,
                                    kAviChunkAudio, 0) == 0;
    return true;
}

void CRecordWriter::ReportWriteFailureLocked(const std::string& what) {
    if (m_writeFailing.exchange(true)) return;
    std::fprintf(stderr, "Recording: %s\n", what.c_str());
    m_host->OnRecordWriteError(m_device, m_channel);
    m_host->OnRecordStateChanged(m_device, m_channel);
}

// A write that failed ends the file there, in both formats: closed with the frames that reached it whole
// and listed, as after a roll-over (a file its close cannot finish goes to the host, which finishes and
// lists it once the drive takes writes again); the recording goes on in a new file from the next key frame.
void CRecordWriter::EndFileOnWriteErrorLocked() {
    ReportWriteFailureLocked("a write to " + m_open.path +
                             " failed; the file ends after its last whole frame and the recording goes on in "
                             "a new file");
    m_openCut = true;
    GoOnInANewFileLocked();
}

void CRecordWriter::GoOnInANewFileLocked() {
    // A split pending has its next file named already; else the next file is named, where it opens, for
    // its own time (PathForNow), never by this file's name.
    if (!m_splitPending) {
        m_requested.path = m_open.path;
        m_requested.kind = m_open.kind;
        m_triedPath = m_open.path;
        m_triedTaken = true;
    }
    m_startPending = true;
    CloseFileLocked();
}

bool CRecordWriter::OpenFileLocked(const FRAME_HEADER& first, const Arrival& arrived, std::string* why) {
    // A recording's folders (a later day's among them) are made here, on the writer's thread, a level at
    // a time below the drive's folder as this client holds it now: a disk mounted over the folder since
    // the drive was chosen is not this client's, and one that went leaves no folder to make them in.
    const std::string& stored = m_requested.path;
    std::string name;
    const int folder = OpenFolderOfStoredFile(
        stored, IsRecordingPath(stored), [this](char letter) { return m_host->DriveIsClaimed(letter); },
        &name);
    if (folder < 0) {
        const int e = errno;
        *why = e == EACCES && stored.size() > 2 && stored[1] == ':'
                   ? std::string("drive ") + stored[0] + ": is not this client's now"
                   : std::string("its folder cannot be made: ") + std::strerror(e);
        errno = e;
        return false;
    }
    // The first frame may have waited in the queue (pre-record frames, or a writer behind): the file
    // starts when it came.
    const int64_t now = EngineNowMs();
    int64_t startMs = StartMsOf(stored, now - AgeMs(arrived, now));
    // The camera's frames come late by more or less (a busy camera, network or machine), and each file's
    // row is placed by when its own first frame came: the file after another must not start before the
    // second the other's row ends in (and, named before midnight, still before midnight). The row moves
    // whole, keeping its own length. A start well before that end is a clock set back: the row keeps it.
    if (RowFolderOf(stored) == m_lastRowFolder) {
        const int64_t lastEndMs = int64_t{std::min(m_lastRowEnd, 86399)} * 1000;
        if (startMs < lastEndMs && startMs >= lastEndMs - kRowJoinMs) startMs = lastEndMs;
    }
    m_requested.start = static_cast<int>(startMs / 1000);
    errno = 0;
    const bool made = m_format == kRecordFormatStream ? OpenContainerLocked(folder, name, first)
                                                      : OpenAviLocked(folder, name);
    if (!made) {
        *why = errno == EEXIST ? "its name or its journal's is taken" : std::strerror(errno);
        return false;
    }
    m_open = m_requested;
    m_lastFlush = std::chrono::steady_clock::now();
    // The cameras' files open in the same second (the splits of all of them): each writer confirms its
    // file at a phase of its own, so that their syncs do not all meet on the disk at once.
    const int64_t every = std::max<int64_t>(m_syncEveryMs.load(), 1);
    m_lastSync = m_lastFlush - std::chrono::milliseconds((m_device * 64 + m_channel) * 397 % every);
    m_span = {};
    m_confirmedSpan = {};
    m_syncedSpan = {};
    m_folderSynced = false;
    m_unsynced = false;
    m_openStartMs = startMs;
    m_duration = 0;
    m_unflushed = false;
    SetOpenPath(m_open.path);
    m_fileOpen = true;
    return true;
}

// The file is made new: a name already taken (a file, a link, a pipe) is neither followed nor emptied.
// Its header reaches the kernel before any frame, so a failed write never cuts into it.
bool CRecordWriter::OpenContainerLocked(int folder, const std::string& name, const FRAME_HEADER& first) {
    // Made in its folder as it was opened, which the file's removal and its close keep to.
    FILE* f = Os_FileCreateNewAt(folder, name.c_str());
    if (f == nullptr) {
        const int e = errno;
        close(folder);
        errno = e;
        return false;
    }
    // Frames of a few dozen KB gather in one buffer and reach the kernel in a few large writes (and at
    // the key-frame flushes), not in one or two writes per frame.
    if (!m_fileBuffer) m_fileBuffer = std::make_unique<char[]>(kFileBufferBytes);
    std::setvbuf(f, m_fileBuffer.get(), _IOFBF, kFileBufferBytes);
    STREAM_FILE_HEADER fh{};
    SetMagic(fh.magic, kStreamFileMagic);
    fh.width = static_cast<uint32_t>(m_frameDesc.width);
    fh.height = static_cast<uint32_t>(m_frameDesc.height);
    fh.audioCodec = static_cast<uint32_t>(m_frameDesc.audioCodec);
    if (Os_FileWrite(&fh, 1, sizeof fh, f) != sizeof fh || Os_FileFlush(f) != 0) {
        const int e = errno;
        Os_RemoveOwnFileAt(fileno(f), folder, name.c_str());
        Os_FileClose(f);
        close(folder);
        errno = e;
        return false;
    }
    m_file = f;
    m_folderFd = folder;
    m_fileName = name;
    m_indexCount = 0;
    m_duration = 0;
    std::memset(m_index.get(), 0, kIndexBytes);
    m_bytesWritten = sizeof fh;
    m_confirmedBytes = m_syncedBytes = sizeof fh;
    m_confirmedDuration = m_syncedDuration = 0;
    m_firstTimestamp = first.timestamp;
    return true;
}

bool CRecordWriter::OpenAviLocked(int folder, const std::string& name) {
    AVI_AUDIO_PARAMS audio{};
    const bool g711 = m_frameDesc.audioCodec == kAudioG711, g726 = m_frameDesc.audioCodec == kAudioG726;
    if (g711)
        audio = {0, 1, 8000, 8000, 1, 8};
    else if (g726)
        audio = {1, 1, 8000, 2000, 1, 2};
    AVI_WRITER* avi = nullptr;
    if (m_avi != nullptr || (!g711 && !g726) || AviWriter_Create(&avi, name.c_str()) != 0) {
        const int e = g711 || g726 ? errno : EINVAL;
        close(folder);
        errno = e;
        return false;
    }
    AviWriter_SetFolder(avi, folder);
    const AVI_VIDEO_PARAMS video{0, 25, m_frameDesc.width, m_frameDesc.height};
    // A header that cannot be written leaves no file and no row (the writer removes what it made).
    if (AviWriter_SetVideoParams(avi, &video) != 0 || AviWriter_SetAudioParams(avi, &audio) != 0 ||
        AviWriter_WriteHeader(avi) != 0) {
        const int e = errno;
        AviWriter_Destroy(avi);
        errno = e;
        return false;
    }
    m_avi = avi;
    return true;
}

// A file that holds no frame (its first write failed) is removed rather than listed, as the start-up
// recovery removes such files; so is one none of whose frames the disk confirmed. A row lists only what
// the disk confirmed (the close has it confirm the rest). Its row spans its own frames from the second it
// opened, whatever the wall clock did meanwhile (EndSecondLocked); its size is the open file's, wherever its
// path leads by now.
void CRecordWriter::CloseFileLocked() {
    if (!m_recording) return;
    if (!m_startPending) m_recording = false;
    const bool wasOpen = m_file || m_avi;
    if (wasOpen) {
        bool framed = true, whole = true;
        int64_t bytes = -1;
        const bool ok =
            m_file ? CloseContainerLocked(&framed, &whole, &bytes) : CloseAviLocked(&framed, &whole, &bytes);
        m_fileOpen = false;
        SetOpenPath({});
        if (!ok)
            ReportWriteFailureLocked("the close of " + m_open.path +
                                     " failed; the file ends after its last whole frame");
        if (framed) {
            m_open.end = EndSecondLocked();
            m_lastRowFolder = RowFolderOf(m_open.path);
            m_lastRowEnd = m_open.end;
            // The host writes the row to its database: a database that is slow is not a disk that hangs.
            const NotDiskTime host(m_diskCallSince);
            if (whole) {
                m_open.sizeMb = bytes > 0 ? static_cast<float>(static_cast<double>(bytes) / 1048576.0) : 0;
                m_host->OnRecordFileClosed(m_open);
            } else {
                m_host->OnRecordFileUnfinished(m_open);
            }
            if (m_openCut || !ok) m_host->OnRecordFileCut(m_device, m_channel, m_open.path);
        }
    }
    m_openCut = false;
    m_open = RecordFileRow{};
    m_waitingKeyFrame = true;
    if (wasOpen || !m_startPending) m_host->OnRecordStateChanged(m_device, m_channel);
}

// The file's length is what its video frames' steps add up to (FrameStepMs): what its stamps span, unless
// the camera's clock jumped, forward or back, or stood still while it was written. The wall clock plays no
// part: set back or forward meanwhile, it would stretch the row over a part of the day the file does not
// hold. The last picture's own time counts (one frame at the stream's rate), and the end is the whole
// second the last frame's time ends in, counted from the first frame's millisecond; the next file's row
// starts no earlier (OpenFileLocked). At least a second, so the time bar shows it; never past midnight.
int CRecordWriter::EndSecondLocked() const {
    return RowEndSecond(m_openStartMs, static_cast<int64_t>(m_span.ms) + FrameIntervalMs(), m_open.start);
}

int CRecordWriter::FrameIntervalMs() const {
    const int rate = m_frameDesc.frameRate > 0 ? m_frameDesc.frameRate : m_frameRate;
    return 1000 / std::clamp(rate, 1, 1000);
}

void CRecordWriter::CountVideoFrameLocked(uint32_t timestamp, int64_t arrivedMs) {
    if (m_span.frames == 0) {
        m_span.firstStamp = timestamp;
    } else {
        m_span.ms += static_cast<uint64_t>(
            FrameStepMs(m_span.lastStamp, timestamp, arrivedMs - m_lastVideoArrivedMs, FrameIntervalMs()));
    }
    m_span.lastStamp = timestamp;
    ++m_span.frames;
    m_lastVideoArrivedMs = arrivedMs;
}

// The frames after the last flush (or confirmation) that succeeded count what their stamps span, at most
// what they counted when written (their steps are not known one by one any more).
void CRecordWriter::CutSpanLocked(uint32_t frames, uint32_t lastStamp) {
    if (frames >= m_span.frames) return;
    const FrameSpan base = frames >= m_confirmedSpan.frames ? m_confirmedSpan : m_syncedSpan;
    if (frames <= base.frames) {
        m_span = frames == 0 ? FrameSpan{} : base;
        return;
    }
    const uint32_t from = base.frames > 0 ? base.lastStamp : m_span.firstStamp;
    const int64_t tail = static_cast<int32_t>(lastStamp - from);
    const int64_t counted = static_cast<int64_t>(m_span.ms - base.ms);
    m_span.ms = base.ms + static_cast<uint64_t>(std::clamp<int64_t>(tail, 0, counted));
    m_span.frames = frames;
    m_span.lastStamp = lastStamp;
}

bool CRecordWriter::CloseContainerLocked(bool* framed, bool* whole, int64_t* bytes) {
    // Frames still buffered go first; those that do not reach the file whole are cut away.
    bool ok = Os_FileFlush(m_file) == 0;
    if (!ok) CutContainerToWholeFramesLocked();
    *framed = m_bytesWritten > sizeof(STREAM_FILE_HEADER);
    if (!*framed) {
        Os_RemoveOwnFileAt(fileno(m_file), m_folderFd, m_fileName.c_str());
    } else {
        INDEX_HEADER ih{};
        SetMagic(ih.magic, kIndexMagic);
        ih.indexSize = kIndexBytes;
        ih.duration = m_duration;
        const bool indexed = Os_FileWrite(&ih, 1, sizeof ih, m_file) == sizeof ih &&
                             Os_FileWrite(m_index.get(), 1, kIndexBytes, m_file) == kIndexBytes &&
                             Os_FileFlush(m_file) == 0;
        // Without its whole index the file ends after its last frame, which readers walk to, until the
        // host finishes it.
        if (!indexed) Os_FileCutAt(m_file, static_cast<long>(m_bytesWritten));
        // The disk confirms the frames, the index and the file's folder entry before the row lists them;
        // what it does not confirm is cut away and not listed.
        const bool synced = Os_FileSync(m_file) == 0 && (m_folderSynced || Os_SyncFolder(m_folderFd) == 0);
        if (!synced) CutContainerToSyncedLocked();
        *whole = indexed && synced;
        ok = ok && *whole;
        if (*whole) *bytes = Os_FileSize(m_file);
        *framed = m_bytesWritten > sizeof(STREAM_FILE_HEADER);
        if (!*framed) Os_RemoveOwnFileAt(fileno(m_file), m_folderFd, m_fileName.c_str());
    }
    ok = (Os_FileClose(m_file) == 0) && ok;
    m_file = nullptr;
    close(m_folderFd);
    m_folderFd = -1;
    return ok;
}

bool CRecordWriter::CloseAviLocked(bool* framed, bool* whole, int64_t* bytes) {
    // Chunks still buffered go first, so a file they all fail to reach is known to hold none.
    bool ok = AviWriter_Flush(m_avi) == 0;
    *framed = m_avi->damaged || m_avi->chunkCount > 0;
    if (*framed) {
        ok = AviWriter_Finish(m_avi) == 0 && ok;
        *whole = m_avi->finished;
        *bytes = m_avi->finishedBytes;
        // None of its chunks confirmed by the disk: nothing to list. What is left of it is the start-up
        // recovery's, as after a power cut.
        if (!*whole && m_avi->chunkCount == 0 && !m_avi->damaged) *framed = false;
        // The video chunks that reached the file, their stamps measured as a ".264" file's duration.
        m_duration = static_cast<uint32_t>(std::min<uint64_t>(m_avi->videoDuration, UINT32_MAX));
        CutSpanLocked(m_avi->videoFrames,
                      static_cast<uint32_t>(m_avi->firstVideoTime + m_avi->videoDuration));
    } else {
        AviWriter_Discard(m_avi);
    }
    AviWriter_Destroy(m_avi);
    m_avi = nullptr;
    return ok;
}

// Closes a file that nears the 32-bit limit and opens the next one at this key frame.
void CRecordWriter::RollOverLocked() {
    const std::string next = PathForNow(m_open.path, m_open.kind);
    if (next == m_open.path) return;
    m_requested.path = next;
    m_requested.kind = m_open.kind;
    m_startPending = true;
    CloseFileLocked();
}

// The file that follows `previous`, named for now: in the day folder of now when `previous` has the
// recording layout (OpenFileLocked makes that folder), else beside `previous`. In the same second that
// is `previous` itself.
std::string CRecordWriter::PathForNow(const std::string& previous, int kind, int aheadSeconds) const {
    const size_t slash = previous.rfind('\\');
    if (slash == std::string::npos) return previous;
    const time_t now = EngineNow() + aheadSeconds;
    std::string folder = previous.substr(0, slash);
    if (IsRecordingPath(previous)) {
        const std::vector<std::string> parts = SplitStoredPath(previous);
        folder = parts[0] + "\\" + parts[1] + "\\" + DayFolderName(LocalTime(now)) + "\\" + parts[3];
    }
    return folder + "\\" + BuildRecordFileName(kind, now, m_format);
}
