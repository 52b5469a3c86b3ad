#include "client/engine/record_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "client/engine/unfinished_recordings.h"
#include "media/stream_file_walk.h"
#include "platform/clock.h"
#include "platform/drive_table.h"
#include "platform/tests/disk_freeze.h"
#include "frames_on_disk.h"
#include "sync_ledger.h"
#include "test_support.h"
#include "whole_avi.h"

namespace {

class FakeHost : public IRecordWriterHost {
  public:
    void OnRecordFileClosed(const RecordFileRow& row) override {
        std::lock_guard<std::mutex> g(lock);
        rows.push_back(row);
    }
    // Left unfinished: finished and listed as the client does, by the tests' own calls of FinishDue.
    void OnRecordFileUnfinished(const RecordFileRow& row) override {
        {
            std::lock_guard<std::mutex> g(lock);
            unfinishedRows.push_back(row);
        }
        unfinished.Add(row, CUnfinishedRecordings::Clock::time_point{});
    }
    void OnRecordFileCut(int, int, const std::string& path) override {
        std::lock_guard<std::mutex> g(lock);
        cut.push_back(path);
    }
    // Tries every unfinished file, each call a minute after the last on a clock of its own, so each is due;
    // how many remain.
    size_t FinishUnfinished() {
        finishClock += std::chrono::minutes(1);
        return unfinished.FinishDue([](char) { return true; },
                                    [this](const RecordFileRow& row) { OnRecordFileClosed(row); },
                                    finishClock);
    }
    void OnRecordWriteError(int, int) override {
        ++errors;
        // A failure that passes: the room is back before the writer goes on.
        if (roomAfterError) {
            struct rlimit r {};
            getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = r.rlim_max;
            setrlimit(RLIMIT_FSIZE, &r);
        }
    }
    void OnRecordFramesDropped(int, int, const std::string& path, uint64_t frames, int seconds) override {
        std::lock_guard<std::mutex> g(lock);
        drops.push_back({path, frames, seconds});
    }
    void OnRecordStateChanged(int, int) override { ++stateChanges; }
    bool DriveIsClaimed(char) override { return claimed; }
    size_t RowCount() {
        std::lock_guard<std::mutex> g(lock);
        return rows.size();
    }
    size_t DropCount() {
        std::lock_guard<std::mutex> g(lock);
        return drops.size();
    }
    std::mutex lock;
    std::vector<RecordFileRow> rows;
    std::vector<RecordFileRow> unfinishedRows;  // as handed over, whether finished since or not
    std::vector<std::string> cut;
    struct Drop {
        std::string path;
        uint64_t frames;
        int seconds;
    };
    std::vector<Drop> drops;
    CUnfinishedRecordings unfinished;
    CUnfinishedRecordings::Clock::time_point finishClock{};
    std::atomic<int> errors{0}, stateChanges{0};
    std::atomic<bool> roomAfterError{false};
    std::atomic<bool> claimed{true};
};

// A closed ".264" file as readers find it: whole when its frame walk ends exactly where its index trailer
// begins, and its index lists exactly the key frames walked, with the duration of its video frames.
struct ClosedContainer {
    std::string error;           // empty when whole
    std::vector<uint64_t> seqs;  // of its frames, in file order
    bool startsAtKeyFrame = false;
};

// indexed false: a file whose index found no room, which must end after its last whole frame instead.
ClosedContainer CheckClosedContainer(const std::string& local, bool indexed = true) {
    ClosedContainer c;
    const std::vector<uint8_t> b = Slurp(local);
    if (b.size() < sizeof(STREAM_FILE_HEADER) + (indexed ? kIndexTrailerBytes : 0)) {
        c.error = "shorter than a header and an index";
        return c;
    }
    const size_t trailer = indexed ? b.size() - kIndexTrailerBytes : b.size();
    INDEX_HEADER ih{};
    if (indexed) std::memcpy(&ih, b.data() + trailer, sizeof ih);
    if (indexed && !HasMagic(ih.magic, kIndexMagic)) {
        c.error = "no index trailer";
        return c;
    }
    auto readAt = [&b](uint64_t at, void* data, size_t n) {
        if (at + n > b.size()) return false;
        std::memcpy(data, b.data() + at, n);
        return true;
    };
    uint64_t end = sizeof(STREAM_FILE_HEADER);
    std::vector<std::pair<uint32_t, uint32_t>> keys;  // offset, timestamp
    uint32_t first = 0, last = 0;
    WalkStreamFileFrames(readAt, b.size(), UINT32_MAX, [&](uint64_t at, const FRAME_HEADER& h, bool video) {
        end = at + sizeof h + h.length;
        if (c.seqs.empty()) {
            c.startsAtKeyFrame = video && h.keyFlag == 1;
            first = h.timestamp;
        }
        uint64_t seq = 0;
        for (int i = 0; i < 8; ++i) seq = seq << 8 | b[at + sizeof h + i];
        c.seqs.push_back(seq);
        if (!video) return;
        last = h.timestamp;
        if (h.keyFlag == 1) keys.emplace_back(static_cast<uint32_t>(at), h.timestamp);
    });
    if (end != trailer) {
        c.error = "the frame walk ends at byte " + std::to_string(end) + ", the " +
                  (indexed ? "index begins" : "file ends") + " at " + std::to_string(trailer);
        return c;
    }
    if (!indexed) return c;
    for (size_t i = 0; i < kMaxKeyFrames; ++i) {
        const uint32_t offset = U32(b, trailer + sizeof ih + 8 * i),
                       time = U32(b, trailer + sizeof ih + 8 * i + 4);
        const bool listed = i < keys.size();
        if (offset != (listed ? keys[i].first : 0u) || time != (listed ? keys[i].second - first : 0u)) {
            c.error =
                "index entry " + std::to_string(i) + " is not the file's key frame " + std::to_string(i);
            return c;
        }
    }
    if (ih.duration != last - first) c.error = "duration " + std::to_string(ih.duration);
    return c;
}

// The recording files in a local folder and below it, journals included.
std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        if (!e.is_directory()) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// 5 March 2024 at h:mi:s local time.
time_t At(int h, int mi, int s) {
    return LocalAt(2024, 3, 5, h, mi, s);
}

// The sequence numbers of an AVI file's video chunks, in file order (a video payload starts with it).
std::vector<uint64_t> AviVideoSeqs(const std::string& local, const std::vector<uint32_t>& offsets) {
    const std::vector<uint8_t> b = Slurp(local);
    std::vector<uint64_t> seqs;
    for (uint32_t at : offsets) {
        if (at + 16 > b.size() || std::memcmp(b.data() + at, kAviVideoChunkId, 4) != 0) continue;
        uint64_t seq = 0;
        for (int i = 0; i < 8; ++i) seq = seq << 8 | b[at + 8 + i];
        seqs.push_back(seq);
    }
    return seqs;
}

// The time zone for the length of a scope (the writers of the scope made after it, gone before it).
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz) {
        if (tz == nullptr) return;
        if (const char* old = std::getenv("TZ")) m_saved = old, m_had = true;
        setenv("TZ", tz, 1);
        tzset();
        m_set = true;
    }
    ~ScopedTimeZone() {
        if (!m_set) return;
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string m_saved;
    bool m_had = false, m_set = false;
};

// Both file formats, with the extension of their names.
const struct RecordFormat {
    int format;
    const char* ext;
} kBothFormats[] = {{kRecordFormatStream, ".264"}, {kRecordFormatAvi, ".avi"}};

// A writer armed with no alarm, `preRecordSeconds` of pre-record, a 320x240 stream and drive D: chosen.
void ReadyWriter(CRecordWriter& w, int preRecordSeconds = 1) {
    w.StartWriter(false, preRecordSeconds);
    w.SetStreamInfo(320, 240, 0);
    w.SetDriveIndex(1);
}

// A 25 fps stream with a key frame every 25 frames and one audio frame after every video frame.
class Stream {
  public:
    // videoPayload: the size of a video frame's payload.
    explicit Stream(CRecordWriter* w, uint32_t videoPayload = 200) : m_w(w), m_payload(videoPayload) {}
    void Seconds(double s) {
        for (int i = 0; i < int(s * 25); ++i) Video();
    }
    // payload: of this video frame, when not the stream's.
    void Video(uint32_t payload = 0) {
        const bool key = m_n % 25 == 0;
        auto f = MakeFrame(true, m_ts, key, m_seq++, payload != 0 ? payload : m_payload);
        m_w->PushFrame(f.data(), f.size(), m_ts, true);
        auto a = MakeFrame(false, 0, false, m_seq++, 44);
        m_w->PushFrame(a.data(), a.size(), 0, false);
        ++m_n;
        m_ts += 40;
    }
    uint32_t Time() const { return m_ts; }
    uint64_t Seq() const { return m_seq; }
    // The camera's clock jumps by `ms`.
    void Jump(int32_t ms) { m_ts += static_cast<uint32_t>(ms); }

  private:
    CRecordWriter* m_w;
    uint32_t m_payload;
    uint64_t m_n = 0, m_seq = 0;
    uint32_t m_ts = 100000;
};

class RecordWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_DriveTable.Clear();
        g_DriveTable.Set('D', dir.Path());
        g_CurrentTime.Set(At(10, 0, 0));
        folder = BuildRecordFolder(1, "cam", 80, 0, g_CurrentTime);
        std::string local;
        ASSERT_TRUE(LocalPathOf(folder, &local));
        localFolder = local;
        std::filesystem::create_directories(localFolder);
    }
    void TearDown() override {
        g_CurrentTime.Set(0);
        g_DriveTable.Clear();
    }
    std::string Path(const char* name) { return folder + "\\" + name; }
    std::string Local(const std::string& stored) {
        std::string l;
        LocalPathOf(stored, &l);
        return l;
    }
    void Drain(CRecordWriter& w) {
        ASSERT_TRUE(WaitUntil([&] { return w.QueuedFrames() == 0; }));
    }
    // After a write failed in `first` (made at 10:00:00) and the room came back: the file is listed, the
    // recording goes on, but no file opens within the failed file's second (it would bear that file's
    // name); the next second's file `next` does. Two rows, one write error.
    void ExpectNextFileOnlyInTheNextSecond(CRecordWriter& w, Stream& s, FakeHost& h, const std::string& first,
                                           const std::string& next) {
        ASSERT_TRUE(WaitUntil([&] { return h.RowCount() == 1; }));
        EXPECT_TRUE(w.IsRecording());
        s.Seconds(2);
        Drain(w);
        EXPECT_FALSE(w.IsFileOpen());
        g_CurrentTime.Set(At(10, 0, 1));
        s.Seconds(2);
        Drain(w);
        EXPECT_TRUE(w.IsFileOpen());
        w.StopRecord();

        EXPECT_EQ(h.errors, 1);
        ASSERT_EQ(h.RowCount(), 2u);
        EXPECT_EQ(h.rows[0].path, first);
        EXPECT_EQ(h.rows[1].path, next);
        EXPECT_EQ(h.cut, std::vector<std::string>{first});
    }

    CTempDir dir;
    std::string folder, localFolder;
    FakeHost host;
};

}  // namespace

TEST_F(RecordWriterTest, PreRecordPutsTheSecondsBeforeTheStartIntoTheFileFromAKeyFrame) {
    CRecordWriter w(0, 0, &host);
    w.StartWriter(false, 2);
    w.SetStreamInfo(704, 576, 1);
    w.SetDriveIndex(1);
    Stream s(&w);
    s.Seconds(5.5);
    // Let the writer trim the window to the last two seconds.
    ASSERT_TRUE(WaitUntil([&] { return w.QueuedFrames() <= 2 * 25 * 2 + 4; }));
    const uint32_t startTime = s.Time();
    ASSERT_EQ(w.StartRecordNow(Path("RecordNt_24_03_05_10_00_00.264"), 1, 25, kRecordFormatStream), 0);
    EXPECT_EQ(w.StartRecordNow(Path("other.264"), 1, 25, kRecordFormatStream), -1);
    s.Seconds(2);
    Drain(w);
    g_CurrentTime.Set(At(10, 0, 7));
    ASSERT_EQ(w.StopRecord(), 0);
    EXPECT_FALSE(w.IsRecording());

    ASSERT_EQ(host.RowCount(), 1u);
    const RecordFileRow row = host.rows[0];
    EXPECT_EQ(row.kind, 1);
    EXPECT_EQ(row.start, 36000);
    const ReadFile f = ReadContainer(Local(row.path));
    ASSERT_TRUE(f.ok) << f.error;
    // The row spans the file's own frames (the pre-record seconds and two more, the last frame's 40 ms
    // with them), not up to the close.
    EXPECT_EQ(row.end, row.start + static_cast<int>((f.duration + 40) / 1000));
    EXPECT_EQ(f.width, 704);
    EXPECT_EQ(f.codec, 1);
    EXPECT_NEAR(row.sizeMb * 1048576.0, std::filesystem::file_size(Local(row.path)), 1.0);
    // Begins at the key frame two seconds before the start (key frames every second).
    ASSERT_FALSE(f.frames.empty());
    EXPECT_GE(f.frames.front().ts, startTime - 2000);
    EXPECT_LT(f.frames.front().ts, startTime);
    // Nothing lost from there on: sequence numbers are consecutive up to the last frame pushed.
    for (size_t i = 1; i < f.frames.size(); ++i) ASSERT_EQ(f.frames[i].seq, f.frames[i - 1].seq + 1) << i;
    EXPECT_EQ(f.frames.back().seq, s.Seq() - 1);
    EXPECT_EQ(f.keyFrames, 4);
    EXPECT_EQ(f.duration, s.Time() - 40 - f.frames.front().ts);
}

TEST_F(RecordWriterTest, SplitClosesAtAKeyFrameAndLosesNoFrame) {
    CRecordWriter w(0, 0, &host);
    ReadyWriter(w);
    Stream s(&w);
    ASSERT_EQ(w.StartRecord(Path("RecordPt_a.264"), true, false, 3, 25, kRecordFormatStream), 0);
    s.Seconds(2.5);
    Drain(w);
    ASSERT_EQ(w.StartRecord(Path("RecordAt_b.264"), true, true, 2, 25, kRecordFormatStream), 0);
    s.Seconds(2);
    Drain(w);
    w.StopRecord();
    ASSERT_EQ(host.RowCount(), 2u);
    EXPECT_EQ(host.rows[0].kind, 3);
    EXPECT_EQ(host.rows[1].kind, 2);
    const ReadFile a = ReadContainer(Local(host.rows[0].path));
    const ReadFile b = ReadContainer(Local(host.rows[1].path));
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(a.frames.front().seq, 0u);
    EXPECT_EQ(b.frames.front().seq, a.frames.back().seq + 1);
    EXPECT_EQ(b.frames.back().seq, s.Seq() - 1);
}

// A split refused for want of a drive leaves the running file and its recording as they were.
TEST_F(RecordWriterTest, ARefusedSplitLeavesTheRunningFileAlone) {
    CRecordWriter w(0, 0, &host);
    ReadyWriter(w);
    Stream s(&w);
    ASSERT_EQ(w.StartRecord(Path("RecordPt_a.264"), true, false, 3, 25, kRecordFormatStream), 0);
    s.Seconds(1.5);
    Drain(w);
    w.SetDriveIndex(-1);
    EXPECT_EQ(w.StartRecord(Path("RecordPt_b.264"), true, true, 3, 25, kRecordFormatStream), -1);
    s.Seconds(2.5);  // two more key frames
    Drain(w);
    EXPECT_TRUE(w.IsRecording());
    EXPECT_TRUE(w.IsFileOpen());
    EXPECT_EQ(host.RowCount(), 0u);
    w.StopRecord();
    ASSERT_EQ(host.RowCount(), 1u);
    const ReadFile a = ReadContainer(Local(Path("RecordPt_a.264")));
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.frames.back().seq, s.Seq() - 1);
    EXPECT_FALSE(std::filesystem::exists(Local(Path("RecordPt_b.264"))));
}

TEST_F(RecordWriterTest, AviRecordingWithAFailedHeaderListsNothing) {
    CRecordWriter w(0, 0, &host);
    w.StartWriter(false, 1);
    w.SetStreamInfo(320, 240, 1);
    w.SetDriveIndex(1);
    Stream s(&w);
    {
        // A file size limit below the header's 326 bytes: the file opens but its header write fails.
        CFileSizeLimit limit(100);
        ASSERT_TRUE(limit.Set());
        ASSERT_EQ(w.StartRecord(Path("RecordNt_bad.avi"), true, false, 1, 25, kRecordFormatAvi), 0);
        s.Seconds(1.2);
        Drain(w);
        const bool open = w.IsFileOpen();
        limit.Lift();
        EXPECT_FALSE(open);
        ASSERT_EQ(w.StartRecord(Path("RecordNt_bad.avi"), false, false, 1, 25, kRecordFormatAvi), 0);
        EXPECT_EQ(host.RowCount(), 0u);
        EXPECT_FALSE(std::filesystem::exists(Local(Path("RecordNt_bad.avi"))));
    }
    ASSERT_EQ(w.StartRecord(Path("RecordNt_c.avi"), true, false, 1, 25, kRecordFormatAvi), 0);
    s.Seconds(2);
    Drain(w);
    w.StopRecord();
    ASSERT_EQ(host.RowCount(), 1u);
    EXPECT_GT(host.rows[0].sizeMb, 0.0f);
}

TEST_F(RecordWriterTest, RefusesFramesWhoseHeaderDoesNotMatch) {
    CRecordWriter w(0, 0, &host);
    w.StartWriter(false, 1);
    auto f = MakeFrame(true, 100, true, 1);
    EXPECT_EQ(w.PushFrame(f.data(), f.size(), 100, true), -1);  // no stream description yet
    w.SetStreamInfo(320, 240, 0);
    EXPECT_EQ(w.PushFrame(f.data(), f.size(), 100, true), 0);
    EXPECT_EQ(w.PushFrame(f.data(), 15, 100, true), -1);
    EXPECT_EQ(w.PushFrame(f.data(), f.size() - 1, 100, true), -1);
    EXPECT_EQ(w.PushFrame(f.data(), f.size(), 100, false), -1);
    f[0] = 'X';
    EXPECT_EQ(w.PushFrame(f.data(), f.size(), 100, true), -1);
    EXPECT_EQ(w.QueuedFrames(), 1u);
}

// A row spans its file's own frames from the second the file opened, whatever the clock did while it was
// open: set back by a time sync (also just after midnight), forward, over the change to summer time, or
// moved on while the stream stalled. Before, the row ended at the clock's second at the close (86400 at
// midnight), or at start + RECLEN when that lay before the start: a 46 s file got the row 00:00:22 to
// 23:59:02, a 54 s one 300 s, an 82 s one over the change to summer time 61 min, and a file of 38 frames
// closed in the second it opened none (start == end, which the time bar skips). A file named just before
// midnight and opened after it lies in the folder of the day it is named for: its row starts at its name's
// time, not at the first seconds of a day its folder is not. A camera whose clock jumps back within a file
// gives stamps that cannot be its length: the step back counts as one frame.
TEST_F(RecordWriterTest, ARowSpansItsOwnFramesWhateverTheClockDidWhileTheFileWasOpen) {
    struct Case {
        const char* what;
        const char* tz;            // nullptr: the test's own
        int y, mo, d, h, mi, sec;  // the clock when the file opens
        double before;             // seconds of frames before the clock moves
        int clockAfter;            // the clock then, in seconds after the open
        double after;              // seconds of frames after (the clock moves on by as many)
        int span;                  // the row's end - start: the frames' own length, at least 1 s
        int namedBefore = 0;       // the file was named this many seconds before it opened
        int start = -1;            // the row's start, when not the second it opened
        int cameraJumpMs = 0;      // the camera's clock jumps by as much where the clock moves
    } cases[] = {
        {"the clock goes on with the frames", nullptr, 2024, 3, 5, 10, 0, 0, 3, 3, 0, 3},
        {"closed at 00:00:20 after a stalled stream", nullptr, 2024, 3, 5, 23, 58, 0, 1.2, 140, 0, 1},
        {"closed at midnight after a stalled stream", nullptr, 2024, 3, 5, 23, 58, 0, 1.2, 120, 0, 1},
        {"closed at 23:59:59 after a stalled stream", nullptr, 2024, 3, 5, 23, 58, 0, 1.2, 119, 0, 1},
        {"set back 2 min 5 s just after midnight", nullptr, 2024, 3, 6, 0, 0, 22, 20, 20 - 125, 26, 46},
        {"set back 10 min", nullptr, 2024, 3, 5, 10, 0, 0, 20, 20 - 600, 34, 54},
        {"set forward 1 h", nullptr, 2024, 3, 5, 10, 0, 0, 1.6, 2 + 3600, 1.6, 3},
        {"38 frames closed in the second they opened", nullptr, 2024, 3, 5, 10, 0, 0, 1.52, 0, 0, 1},
        {"over the change to summer time", "Europe/Berlin", 2024, 3, 31, 1, 59, 30, 30, 30, 52, 82},
        {"named before midnight, opened after", nullptr, 2024, 3, 6, 0, 0, 1, 1.2, 1, 0, 1, 2, 86399},
        {"the camera's clock jumps back", nullptr, 2024, 3, 5, 10, 0, 0, 2, 4, 2, 4, 0, -1, -60000},
    };
    auto row = [&](const Case& c, int format) {
        SCOPED_TRACE(std::string(c.what) + (format == kRecordFormatAvi ? ", AVI" : ", .264"));
        ScopedTimeZone tz(c.tz);
        CTempDir scratch;
        g_DriveTable.Set('D', scratch.Path());
        const time_t opened = LocalAt(c.y, c.mo, c.d, c.h, c.mi, c.sec);
        const time_t named = opened - c.namedBefore;
        const std::string path =
            BuildRecordFolder(1, "cam", 80, 0, named) + "\\" + BuildRecordFileName(1, named, format);
        g_CurrentTime.Set(opened);
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        ReadyWriter(w);
        Stream s(&w);
        ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, format), 0);
        s.Seconds(c.before);
        Drain(w);
        ASSERT_TRUE(w.IsFileOpen());
        g_CurrentTime.Set(opened + c.clockAfter);
        s.Jump(c.cameraJumpMs);
        s.Seconds(c.after);
        Drain(w);
        g_CurrentTime.Set(opened + c.clockAfter + static_cast<int>(std::ceil(c.after)));
        w.StopRecord();
        ASSERT_EQ(h.RowCount(), 1u);
        // The file starts when its first key frame came: as the file opened, unless a busy machine held the
        // writer thread back, for which the steady clock puts it a second or two earlier (this clock only
        // moves by whole seconds). A file placed by its name is not moved.
        const int start = c.start >= 0 ? c.start : SecondOfDay(opened);
        EXPECT_LE(h.rows[0].start, start);
        EXPECT_GE(h.rows[0].start, c.start >= 0 ? start : start - 2);
        EXPECT_EQ(h.rows[0].end, std::min(h.rows[0].start + c.span, 86400));
    };
    for (const RecordFormat& fmt : kBothFormats)
        for (const Case& c : cases) row(c, fmt.format);
}

// The camera's clock is stepped while a file is written (the client's daily time sync sets every
// camera's clock): forward by less than ten minutes, or back by a few seconds. The file's row spans its
// frames' real length, the step counting as the frame interval it was, or forward at most as long as the
// writer took between those two frames. Before, a step forward stretched the row by as much, over the
// next file's, which the time bar then hid for that span.
TEST_F(RecordWriterTest, ACameraClockStepInsideAFileDoesNotStretchItsRow) {
    const struct {
        const char* what;
        int32_t stepMs;
    } cases[] = {
        {"forward 30 s", 30000}, {"forward 5 min", 300000}, {"forward 9 min", 540000}, {"back 3 s", -3000}};
    for (const RecordFormat& fmt : kBothFormats)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + fmt.ext);
            CTempDir scratch;
            g_DriveTable.Set('D', scratch.Path());
            g_CurrentTime.Set(At(10, 0, 0));
            FakeHost h;
            CRecordWriter w(0, 0, &h);
            ReadyWriter(w);
            Stream s(&w);
            const std::string path = BuildRecordPath(1, "cam", 80, 0, 1, At(10, 0, 0), fmt.format);
            ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, fmt.format), 0);
            const auto began = std::chrono::steady_clock::now();
            s.Seconds(2);
            s.Jump(c.stepMs);
            s.Seconds(2);
            Drain(w);
            const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - began)
                                    .count();
            w.StopRecord();
            ASSERT_EQ(h.RowCount(), 1u);
            // 100 frames at 25 fps: 4 s from the second the file opened; a busy machine may have taken longer
            // to write the two frames around the step than the camera took to send them.
            const int span = h.rows[0].end - h.rows[0].start;
            EXPECT_GE(span, 4);
            EXPECT_LE(span, static_cast<int>((3960 + std::max<int64_t>(tookMs, 40)) / 1000))
                << "written in " << tookMs << " ms";
        }
}

// A file's row is placed by when its first frame came, which a busy camera, network or machine makes late
// by more for one file than for the next. The file after another in the same day's folder, on any drive,
// starts no earlier than the second the other's row ends in; a file in the next day's folder starts where
// its own frames do. Before, a row could begin in the second before the row before it ended, which the
// time bar then hid.
TEST_F(RecordWriterTest, ARowNeverStartsBeforeTheRowBeforeItEnds) {
    enum class Next { kSplit, kStreamChange };
    const struct Case {
        const char* what;
        time_t opened;
        Next next;
        int driveIndex;   // of the next file
        time_t nextCame;  // the clock when the next file's first frame comes: before the first file's end
        bool sameDay;
    } cases[] = {
        {"a split", At(10, 0, 0), Next::kSplit, 1, At(10, 0, 2), true},
        {"a change of the stream", At(10, 0, 0), Next::kStreamChange, 1, At(10, 0, 2), true},
        {"a split onto another drive", At(10, 0, 0), Next::kSplit, 2, At(10, 0, 2), true},
        {"a split into the next day's folder", At(23, 59, 57), Next::kSplit, 1, LocalAt(2024, 3, 6, 0, 0, 0),
         false},
    };
    for (const RecordFormat& fmt : kBothFormats)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + fmt.ext);
            CTempDir driveD, driveE;
            g_DriveTable.Set('D', driveD.Path());
            g_DriveTable.Set('E', driveE.Path());
            g_CurrentTime.Set(c.opened);
            FakeHost h;
            CRecordWriter w(0, 0, &h);
            ReadyWriter(w);
            Stream s(&w);
            const std::string first = BuildRecordPath(1, "cam", 80, 0, 1, c.opened, fmt.format);
            ASSERT_EQ(w.StartRecord(first, true, false, 1, 25, fmt.format), 0);
            s.Seconds(3);  // three key frames; the next frame is the fourth
            Drain(w);
            g_CurrentTime.Set(c.nextCame);
            if (c.next == Next::kSplit) {
                const std::string next =
                    BuildRecordPath(c.driveIndex, "cam", 80, 0, 1, c.nextCame, fmt.format);
                ASSERT_EQ(w.StartRecord(next, true, true, 1, 25, fmt.format), 0);
            } else {
                w.SetStreamInfo(704, 576, 0);
            }
            s.Seconds(1);
            Drain(w);
            w.StopRecord();
            ASSERT_EQ(h.RowCount(), 2u);
            const RecordFileRow &a = h.rows[0], &b = h.rows[1];
            EXPECT_EQ(b.path.substr(0, 1), std::string(1, static_cast<char>('C' + c.driveIndex)));
            // Each row spans its own frames (the second one's at least a second), whenever it starts.
            EXPECT_EQ(a.end, std::min(a.start + 3, 86400));
            EXPECT_EQ(b.end, b.start + 1);
            if (c.sameDay) {
                // Its own start lies before the first row's end (a busy machine may put either a second or
                // two earlier): it starts there, no later.
                EXPECT_GE(b.start, a.end);
                EXPECT_LE(b.start, SecondOfDay(c.nextCame) + 1);
            } else {
                EXPECT_EQ(b.start, 0);
            }
        }
}

// A recording that begins with its pre-record frames starts when the first of them was taken, and its row
// ends where its frames do. Before, the row started at the open's second and ran the pre-record's length
// past the last frame (a soak found rows 5 s late at both ends after a drive that filled).
TEST_F(RecordWriterTest, ARowWithPreRecordFramesStartsAtTheFirstOfThem) {
    for (const RecordFormat& fmt : kBothFormats) {
        SCOPED_TRACE(fmt.format == kRecordFormatAvi ? "AVI" : ".264");
        const time_t opened = At(10, 0, 10);
        g_CurrentTime.Set(opened);
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        ReadyWriter(w, 5);
        Stream s(&w);
        // Frames from two key frames 2 s before the start; the clock moves on with the time.
        g_CurrentTime.Set(opened - 2);
        s.Seconds(2);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        g_CurrentTime.Set(opened);
        const std::string path =
            BuildRecordFolder(1, "cam", 80, 0, opened) + "\\" + BuildRecordFileName(1, opened, fmt.format);
        ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, fmt.format), 0);
        Drain(w);
        ASSERT_TRUE(w.IsFileOpen());
        s.Seconds(2);  // 4 s of frames in all
        Drain(w);
        w.StopRecord();
        ASSERT_EQ(h.RowCount(), 1u);
        EXPECT_EQ(h.rows[0].start, SecondOfDay(opened) - 2);
        EXPECT_EQ(h.rows[0].end, SecondOfDay(opened) + 2);
    }
}

// The scheduler's copy of the clock may stand a minute behind while the scheduler waits on a writer held
// by a hung disk: a file another writer opens meanwhile starts at the clock's own time, not that copy's.
TEST_F(RecordWriterTest, ARowStartsAtTheClocksTimeWhileTheSchedulersCopyStandsBehind) {
    const time_t before = std::time(nullptr);
    g_CurrentTime.Set(before - 60);
    const std::string path = Path("RecordNt_x.264");
    CRecordWriter w(0, 0, &host);
    ReadyWriter(w);
    Stream s(&w);
    ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, kRecordFormatStream), 0);
    s.Seconds(1.2);
    Drain(w);
    ASSERT_TRUE(w.IsFileOpen());
    const time_t after = std::time(nullptr);
    w.StopRecord();
    ASSERT_EQ(host.RowCount(), 1u);
    EXPECT_GE(host.rows[0].start, SecondOfDay(before));
    EXPECT_LE(host.rows[0].start, SecondOfDay(after));
}

// A frame larger than the whole queue finds no room: the file ends whole and listed after the frames
// before it, and the recording goes on by itself in a new file from the next key frame. Before, the full
// queue ended the recording until the scheduler's next split.
TEST_F(RecordWriterTest, AFrameLargerThanTheQueueEndsTheFileAndTheRecordingGoesOn) {
    CRecordWriter w(0, 0, &host);
    ReadyWriter(w);
    Stream s(&w);
    const std::string first = Path("RecordNt_24_03_05_10_00_00.264");
    ASSERT_EQ(w.StartRecord(first, true, false, 1, 25, kRecordFormatStream), 0);
    s.Seconds(1.2);
    Drain(w);
    ASSERT_TRUE(w.IsFileOpen());
    // One frame larger than the whole queue.
    auto big = MakeFrame(true, s.Time(), false, 999, 3200000);
    w.PushFrame(big.data(), big.size(), s.Time(), true);
    // The writer thread ends the file; the producer only marks the overflow and goes on. The stall is
    // reported once it is over: frames from then on are taken again.
    ASSERT_TRUE(WaitUntil([&] { return host.RowCount() == 1 && host.DropCount() == 1; }));
    EXPECT_TRUE(w.IsRecording());
    EXPECT_EQ(w.DroppedFrames(), 1u);
    ASSERT_EQ(host.drops.size(), 1u);
    EXPECT_EQ(host.drops[0].path, first);
    EXPECT_EQ(host.drops[0].frames, 1u);
    g_CurrentTime.Set(At(10, 0, 1));
    s.Seconds(1.2);
    Drain(w);
    EXPECT_TRUE(WaitUntil([&] { return w.IsWriting(); }));
    w.StopRecord();
    ASSERT_EQ(host.RowCount(), 2u);
    EXPECT_EQ(host.rows[1].path, Path("RecordNt_24_03_05_10_00_01.264"));
}

// A disk that stops answering for a minute holds the writer thread inside a write, with its file lock;
// the queue fills and runs out of room. The record mark goes out at once, and what others ask of the
// writer (its open file) is answered meanwhile. Once the disk answers, the file is written up to the last
// frame queued before the gap and ends there, whole and listed; the stall is said once (a host row, a
// line); and the recording goes on by itself, of its kind, in a new file named for its own time, from the
// first key frame after the gap, in both formats. Before, the full queue ended the recording, silently,
// until the scheduler's next RECLEN split (up to 30 minutes lost), with the record mark on all along, and
// the open file's path could not be asked while the disk hung.
TEST_F(RecordWriterTest, ADiskThatStopsAnsweringEndsTheFileAtTheGapAndRecordingGoesOnInANewOne) {
    struct Case {
        int format;
        const char* first;
        const char* next;
    } cases[] = {{kRecordFormatStream, "RecordNt_24_03_05_10_00_00.264", "RecordNt_24_03_05_10_01_00.264"},
                 {kRecordFormatAvi, "RecordNt_24_03_05_10_00_00.avi", "RecordNt_24_03_05_10_01_00.avi"}};
    auto row = [&](const Case& c) {
        SCOPED_TRACE(c.first);
        g_CurrentTime.Set(At(10, 0, 0));
        CDiskFreeze disk;
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        w.StartWriter(false, 1);  // a queue of 3 MB
        w.SetStreamInfo(320, 240, 0);
        w.SetDriveIndex(1);
        Stream s(&w, 20000);  // 20 KB pictures: the queue holds some six seconds
        const std::string first = Path(c.first);
        ASSERT_EQ(w.StartRecord(first, true, false, 1, 25, c.format), 0);
        s.Seconds(1);
        Drain(w);
        ASSERT_TRUE(w.IsWriting());

        CStderrCapture said;
        disk.Freeze();
        s.Seconds(0.5);
        ASSERT_TRUE(disk.WaitHeld());
        // The file lock is held by a write the disk does not answer.
        auto asked = std::async(std::launch::async, [&w] { return w.OpenFilePath(); });
        const bool answered = asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(answered) << "the open file's path waits for the disk";
        const int shown = h.stateChanges;
        s.Seconds(10);  // more than the queue holds
        const uint64_t dropped = w.DroppedFrames();
        ASSERT_GT(dropped, 0u);
        const uint64_t firstDropped = s.Seq() - dropped;
        EXPECT_FALSE(w.IsWriting());
        EXPECT_GT(h.stateChanges, shown);  // the mark goes out while the disk still hangs
        g_CurrentTime.Set(At(10, 1, 0));
        disk.Thaw();
        EXPECT_EQ(asked.get(), first);

        // The stall is reported once it is over: frames from then on are taken again.
        ASSERT_TRUE(WaitUntil([&] { return h.RowCount() == 1 && h.DropCount() == 1; }));
        EXPECT_TRUE(w.IsRecording());
        s.Seconds(2);
        Drain(w);
        EXPECT_TRUE(WaitUntil([&] { return w.IsWriting(); }));
        w.StopRecord();
        const std::string text = said.Stop();

        ASSERT_EQ(h.RowCount(), 2u);
        EXPECT_EQ(h.rows[0].path, first);
        EXPECT_EQ(h.rows[1].path, Path(c.next));
        EXPECT_EQ(h.rows[1].kind, 1);
        ASSERT_EQ(h.drops.size(), 1u);
        EXPECT_EQ(h.drops[0].path, first);
        EXPECT_EQ(h.drops[0].frames, dropped);
        EXPECT_GE(h.drops[0].seconds, 1);
        size_t lines = 0;
        for (size_t at = text.find("had no room"); at != std::string::npos;
             at = text.find("had no room", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << text;
        EXPECT_TRUE(h.cut.empty());
        EXPECT_EQ(h.errors, 0);

        // The first file holds every frame up to the gap; the next begins at a key frame after it.
        std::vector<std::vector<uint64_t>> seqs;
        for (const RecordFileRow& r : h.rows) {
            SCOPED_TRACE(r.path);
            const std::string local = Local(r.path);
            EXPECT_NEAR(r.sizeMb * 1048576.0, std::filesystem::file_size(local), 1.0);
            if (c.format == kRecordFormatStream) {
                const ClosedContainer f = CheckClosedContainer(local);
                EXPECT_EQ(f.error, "");
                seqs.push_back(f.seqs);
            } else {
                const WholeAvi avi = CheckWholeAvi(local);
                EXPECT_EQ(avi.error, "");
                EXPECT_FALSE(std::filesystem::exists(AviJournalPath(local)));
                seqs.push_back(AviVideoSeqs(local, avi.offsets));
            }
            ASSERT_FALSE(seqs.back().empty());
            EXPECT_EQ(seqs.back().front() % 50, 0u);  // a key frame
        }
        EXPECT_EQ(seqs[0].front(), 0u);
        EXPECT_GE(seqs[0].back() + 2, firstDropped);  // the last frame (of video, for AVI) before the gap
        EXPECT_LT(seqs[0].back(), firstDropped);
        EXPECT_GE(seqs[1].front(), firstDropped + dropped);
    };
    for (const Case& c : cases) row(c);
}

// A disk unmounted lazily (or the folder renamed) while a file is open: the open file goes on where it
// was made, and its path now leads nowhere, to an empty folder (the bare mount point) or to other files of
// the same names. Its row takes the size of the file itself, and the AVI journal beside it is removed
// there; what the path leads to is left alone. Before, the size was read by path (0, or another file's)
// and the journal was left beside the finished file.
TEST_F(RecordWriterTest, AFileWhoseFolderMovesAwayIsListedWithItsOwnSizeAndLeavesNoJournal) {
    enum Left { kNothing, kEmptyFolder, kSameNames };
    struct Case {
        const char* what;
        Left left;
    } cases[] = {{"nothing at the path", kNothing},
                 {"an empty folder at the path", kEmptyFolder},
                 {"files of the same names at the path", kSameNames}};
    auto row = [&](const Case& c, int format, const char* ext) {
        SCOPED_TRACE(std::string(c.what) + ", " + ext);
        CTempDir scratch;
        g_DriveTable.Set('D', scratch.Path());
        const std::string channelFolder = Local(folder), moved = channelFolder + ".moved";
        std::filesystem::create_directories(channelFolder);
        g_CurrentTime.Set(At(10, 0, 0));
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        ReadyWriter(w);
        Stream s(&w);
        const std::string name = std::string("RecordNt_24_03_05_10_00_00") + ext;
        ASSERT_EQ(w.StartRecord(Path(name.c_str()), true, false, 1, 25, format), 0);
        s.Seconds(1);
        Drain(w);
        ASSERT_TRUE(w.IsFileOpen());
        std::filesystem::rename(channelFolder, moved);
        const std::vector<std::string> decoys = {name, AviJournalPath(name)};
        if (c.left != kNothing) std::filesystem::create_directories(channelFolder);
        if (c.left == kSameNames)
            for (const std::string& d : decoys) std::ofstream(channelFolder + "/" + d) << "decoy";
        s.Seconds(1);
        Drain(w);
        w.StopRecord();

        ASSERT_EQ(h.RowCount(), 1u);
        const std::string real = moved + "/" + name;
        EXPECT_NEAR(h.rows[0].sizeMb * 1048576.0, std::filesystem::file_size(real), 1.0);
        EXPECT_EQ(FilesUnder(moved), std::vector<std::string>{name});
        if (format == kRecordFormatAvi)
            EXPECT_EQ(CheckWholeAvi(real).error, "");
        else
            EXPECT_EQ(CheckClosedContainer(real).error, "");
        if (c.left == kSameNames) {
            for (const std::string& d : decoys)
                EXPECT_EQ(std::filesystem::file_size(channelFolder + "/" + d), 5u);
        } else if (c.left == kEmptyFolder) {
            EXPECT_TRUE(FilesUnder(channelFolder).empty());
        }
    };
    for (const RecordFormat& fmt : kBothFormats)
        for (const Case& c : cases) row(c, fmt.format, fmt.ext);
}

// Both formats carry 32-bit offsets, so a file nearing the limit is closed at a key frame and the next
// one opened there; with the limits shrunk, the roll-over must lose no frame and keep every file whole.
TEST_F(RecordWriterTest, AFileNearingTheSizeLimitRollsOverAtAKeyFrameAndLosesNoFrame) {
    // One GOP is 25 video frames of 200 payload bytes and 25 audio frames of 44: about 7 KB in either
    // format, so both roll over every second GOP (the container counts its 200,016-byte index too).
    struct Case {
        int format;
        const char* first;
        uint64_t rollOver, max;
    } cases[] = {{kRecordFormatStream, "RecordNt_24_03_05_10_00_00.264", 200016 + 8000, 200016 + 20000},
                 {kRecordFormatAvi, "RecordNt_24_03_05_10_00_00.avi", 326 + 8000, 326 + 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        g_CurrentTime.Set(At(10, 0, 0));
        host.rows.clear();
        CRecordWriter w(0, 0, &host);
        ReadyWriter(w);
        w.SetFileLimits(c.rollOver, c.max);
        Stream s(&w);
        ASSERT_EQ(w.StartRecord(Path(c.first), true, false, 1, 25, c.format), 0);
        for (int gop = 0; gop < 6; ++gop) {
            s.Seconds(1);
            Drain(w);
            // Each file takes its name from the time it opens; the clock moves so the names differ.
            g_CurrentTime.Set(g_CurrentTime.Get() + 1);
        }
        w.StopRecord();
        ASSERT_GE(host.RowCount(), 3u);
        uint64_t next = 0, videoFrames = 0;
        for (const RecordFileRow& row : host.rows) {
            EXPECT_EQ(row.kind, 1);
            const std::vector<uint8_t> bytes = Slurp(Local(row.path));
            EXPECT_LE(bytes.size(), c.max) << row.path;
            if (c.format == kRecordFormatAvi) {
                ASSERT_GT(bytes.size(), 326u + 8 + 10);
                // The first chunk is a key frame: a video frame whose number is a multiple of 50.
                uint64_t seq = 0;
                for (int i = 0; i < 8; ++i) seq = seq << 8 | bytes[326 + 8 + i];
                EXPECT_EQ(seq % 50, 0u) << row.path;
                videoFrames += U32(bytes, kAviTotalFramesOffset);
                continue;
            }
            const ReadFile f = ReadContainer(Local(row.path));
            ASSERT_TRUE(f.ok) << row.path << ": " << f.error;
            ASSERT_FALSE(f.frames.empty());
            EXPECT_TRUE(f.frames.front().video && f.frames.front().key == 1) << row.path;
            EXPECT_EQ(f.frames.front().seq, next) << row.path;
            next = f.frames.back().seq + 1;
        }
        if (c.format == kRecordFormatAvi)
            EXPECT_EQ(videoFrames, s.Seq() / 2);
        else
            EXPECT_EQ(next, s.Seq());
    }
}

// A killed program loses only what was still queued: once the writer has taken the last frame from the
// queue, every written byte is in the kernel, in both formats. Before, a ".264" file kept up to a second
// (its 128 KB stream buffer) in the process while AVI went out nearly chunk by chunk.
TEST_F(RecordWriterTest, WrittenBytesReachTheKernelAsSoonAsTheQueueIsWritten) {
    // 26 video frames (the 26th a key frame), each followed by an audio frame.
    struct Case {
        int format;
        const char* name;
        uint64_t all;
    } cases[] = {{kRecordFormatStream, "RecordNt_k.264", 16 + 26 * 276},
                 {kRecordFormatAvi, "RecordNt_k.avi", 326 + 26 * 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordWriter w(0, 0, &host);
        ReadyWriter(w);
        Stream s(&w);
        ASSERT_EQ(w.StartRecord(Path(c.name), true, false, 1, 25, c.format), 0);
        for (int i = 0; i < 26; ++i) s.Video();
        Drain(w);
        // The file lock is held from taking a frame to handing it over: once it is free again, the
        // last frame is in the file.
        ASSERT_TRUE(w.IsFileOpen());
        struct stat st {};
        ASSERT_EQ(stat(Local(Path(c.name)).c_str(), &st), 0);
        EXPECT_EQ(static_cast<uint64_t>(st.st_size), c.all);
        w.StopRecord();
    }
}

// Once shut down by its owner, a writer that someone still holds refuses frames and requests.
TEST_F(RecordWriterTest, AShutDownWriterClosesItsFileAndRefusesEverything) {
    CRecordWriter w(0, 0, &host);
    ReadyWriter(w);
    Stream s(&w);
    ASSERT_EQ(w.StartRecord(Path("RecordNt_s.264"), true, false, 1, 25, kRecordFormatStream), 0);
    s.Seconds(1.2);
    Drain(w);
    ASSERT_TRUE(w.IsFileOpen());
    w.Shutdown();
    EXPECT_FALSE(w.IsFileOpen());
    EXPECT_EQ(host.RowCount(), 1u);
    auto f = MakeFrame(true, s.Time(), true, 1);
    EXPECT_EQ(w.PushFrame(f.data(), f.size(), s.Time(), true), -1);
    EXPECT_EQ(w.StartRecord(Path("RecordNt_t.264"), true, false, 1, 25, kRecordFormatStream), -1);
    EXPECT_EQ(w.StartRecordNow(Path("RecordNt_t.264"), 1, 25, kRecordFormatStream), -1);
    w.StartWriter(false, 1);
    EXPECT_EQ(w.PushFrame(f.data(), f.size(), s.Time(), true), -1);
}

// A write that fails part-way (the file size limit here; a full disk, a quota or an I/O error alike) ends
// an AVI file where it failed: it is reported, closed whole with the chunks that reached it (the room is
// back by then) and listed, and the recording goes on in a new file from a key frame, never under the
// failed file's name. Before, the failure went unseen: the file went on with chunks indexed past its end.
TEST_F(RecordWriterTest, AnAviWriteThatFailsEndsTheFileWholeAndRecordingGoesOnInANewOne) {
    CRecordWriter w(0, 0, &host);
    ReadyWriter(w);
    Stream s(&w);
    const std::string first = Path("RecordNt_24_03_05_10_00_00.avi");
    ASSERT_EQ(w.StartRecord(first, true, false, 1, 25, kRecordFormatAvi), 0);
    s.Seconds(1);
    Drain(w);
    ASSERT_TRUE(w.IsFileOpen());  // the last frame is written
    host.roomAfterError = true;
    {
        CFileSizeLimit limit(std::filesystem::file_size(Local(first)) + 1000);
        ASSERT_TRUE(limit.Set());
        s.Seconds(1);
        ASSERT_TRUE(WaitUntil([&] { return host.errors > 0; }));
    }
    ASSERT_NO_FATAL_FAILURE(
        ExpectNextFileOnlyInTheNextSecond(w, s, host, first, Path("RecordNt_24_03_05_10_00_01.avi")));
    for (const RecordFileRow& row : host.rows) {
        SCOPED_TRACE(row.path);
        const std::string local = Local(row.path);
        const WholeAvi avi = CheckWholeAvi(local);
        EXPECT_EQ(avi.error, "");
        EXPECT_GT(avi.chunks, 0u);
        EXPECT_FALSE(std::filesystem::exists(AviJournalPath(local)));
        // Each file begins at a key frame: a video frame whose number is a multiple of 50.
        const std::vector<uint8_t> bytes = Slurp(local);
        ASSERT_GT(bytes.size(), kAviFirstChunkOffset + 16u);
        uint64_t seq = 0;
        for (int i = 0; i < 8; ++i) seq = seq << 8 | bytes[kAviFirstChunkOffset + 8 + i];
        EXPECT_EQ(seq % 50, 0u);
    }
}

// A drive full for a moment: the write fails and so does the close, which has no room for the index
// either. The file is left unfinished and unlisted, tried again while the room stays gone, and once writes
// succeed again it is finished whole as the start's recovery would finish it: its journal gone, listed
// once with its size as finished, and one cut reported. Before, such a file stayed unfinished (no sizes,
// a cut index, its journal beside it) until the client's next start, and was listed at once with the size
// it had then.
TEST_F(RecordWriterTest, AnAviFileWhoseWriteAndCloseFailForWantOfRoomIsWholeOnceWritesSucceedAgain) {
    CRecordWriter w(0, 0, &host);
    ReadyWriter(w);
    Stream s(&w);
    const std::string path = Path("RecordNt_24_03_05_10_00_00.avi");
    const std::string local = Local(path);
    ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, kRecordFormatAvi), 0);
    s.Seconds(2);
    Drain(w);
    ASSERT_TRUE(w.IsFileOpen());
    CFileSizeLimit limit(std::filesystem::file_size(local) + 1000);
    ASSERT_TRUE(limit.Set());
    s.Seconds(1);
    ASSERT_TRUE(WaitUntil([&] { return host.unfinished.Count() == 1; }));
    w.StopRecord();
    EXPECT_EQ(host.RowCount(), 0u);
    EXPECT_EQ(host.cut, std::vector<std::string>{path});
    EXPECT_TRUE(std::filesystem::exists(AviJournalPath(local)));
    EXPECT_EQ(U32(Slurp(local), kAviMoviSizeOffset), 0u);

    // The room is still gone: nothing is lost, the file waits.
    EXPECT_EQ(host.FinishUnfinished(), 1u);
    EXPECT_EQ(host.RowCount(), 0u);
    EXPECT_TRUE(std::filesystem::exists(AviJournalPath(local)));

    limit.Lift();
    EXPECT_EQ(host.FinishUnfinished(), 0u);
    ASSERT_EQ(host.RowCount(), 1u);
    const WholeAvi avi = CheckWholeAvi(local);
    EXPECT_EQ(avi.error, "");
    EXPECT_GE(avi.chunks, 100u);  // the two seconds that reached the disk, video and sound
    EXPECT_FALSE(std::filesystem::exists(AviJournalPath(local)));
    EXPECT_EQ(host.rows[0].path, path);
    EXPECT_EQ(host.rows[0].kind, 1);
    EXPECT_NEAR(host.rows[0].sizeMb * 1048576.0, std::filesystem::file_size(local), 1.0);
    EXPECT_EQ(host.cut.size(), 1u);
}

// A ".264" write or flush that fails part-way (the file size limit here; a full disk, a quota or an I/O
// error alike) ends the file as an AVI one ends: cut back to its last whole frame, its index without the
// key frames at or past the cut, reported once, closed and listed, and the recording goes on in a new
// file from a key frame, never under the failed file's name. Before, the file went on from its real end
// behind the frame the failure cut, whose header readers trust: their walk stopped there, and everything
// written after the failure could not be played; the cut key frame stayed in the index. The close's own
// flush is cut the same way; with no room left for the index either, the file ends after its last whole
// frame, which readers walk to, and is finished with its index once the room is back.
TEST_F(RecordWriterTest, AContainerWriteThatFailsEndsTheFileAtItsLastWholeFrameAndGoesOnInANewOne) {
    struct Case {
        const char* name;
        uint64_t room;         // bytes the limit leaves past the file's size
        uint32_t nextPayload;  // of the next video frame; a large one is written past the stream's buffer
        bool atClose = false;  // a second of frames stays buffered until the close, whose flush fails
    } cases[] = {{"a flush with no room, losing whole frames", 0, 200},
                 {"a flush cut inside a frame", 100, 200},
                 {"a frame larger than the stream's buffer, cut inside", 100, 300000},
                 {"the close's flush cut inside a frame", 1000, 200, true}};
    // A row that fails ends there; the others still run.
    auto row = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        CTempDir scratch;
        g_DriveTable.Set('D', scratch.Path());
        std::filesystem::create_directories(Local(folder));
        g_CurrentTime.Set(At(10, 0, 0));
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        ReadyWriter(w);
        Stream s(&w);
        const std::string first = Path("RecordNt_24_03_05_10_00_00.264");
        ASSERT_EQ(w.StartRecord(first, true, false, 1, 25, kRecordFormatStream), 0);
        s.Seconds(1);
        Drain(w);
        ASSERT_TRUE(w.IsFileOpen());  // the last frame is in the kernel
        h.roomAfterError = true;
        if (c.atClose) {
            const uint64_t inKernel = s.Seq();
            w.SetFlushToKernel(false);
            s.Seconds(1);
            Drain(w);
            {
                CFileSizeLimit limit(std::filesystem::file_size(Local(first)) + c.room);
                ASSERT_TRUE(limit.Set());
                w.StopRecord();
            }
            EXPECT_EQ(h.errors, 1);
            // Without room for its index the file is left unfinished, unlisted, until the room is back:
            // then it is finished whole and listed with its size as finished.
            EXPECT_EQ(h.RowCount(), 0u);
            EXPECT_EQ(CheckClosedContainer(Local(first), false).error, "");
            EXPECT_EQ(h.FinishUnfinished(), 0u);
            ASSERT_EQ(h.RowCount(), 1u);
            EXPECT_EQ(h.cut, std::vector<std::string>{first});
            const ClosedContainer f = CheckClosedContainer(Local(first));
            EXPECT_EQ(f.error, "");
            ASSERT_FALSE(f.seqs.empty());
            EXPECT_TRUE(f.startsAtKeyFrame);
            for (size_t i = 1; i < f.seqs.size(); ++i) ASSERT_EQ(f.seqs[i], f.seqs[i - 1] + 1) << i;
            // Buffered frames up to the cut are kept, the rest is lost.
            EXPECT_GE(f.seqs.back(), inKernel);
            EXPECT_LT(f.seqs.back(), s.Seq() - 1);
            // The row spans the video frames kept (a video frame and its sound have two numbers), 40 ms
            // each, from the second the file opened; not those lost.
            const uint64_t videoFrames = f.seqs.back() / 2 - f.seqs.front() / 2 + 1;
            EXPECT_EQ(h.rows[0].end, h.rows[0].start + static_cast<int>(videoFrames * 40 / 1000));
            EXPECT_NEAR(h.rows[0].sizeMb * 1048576.0, std::filesystem::file_size(Local(first)), 1.0);
            return;
        }
        {
            CFileSizeLimit limit(std::filesystem::file_size(Local(first)) + c.room);
            ASSERT_TRUE(limit.Set());
            s.Video(c.nextPayload);
            s.Seconds(1);
            ASSERT_TRUE(WaitUntil([&] { return h.errors > 0; }));
        }
        ASSERT_NO_FATAL_FAILURE(
            ExpectNextFileOnlyInTheNextSecond(w, s, h, first, Path("RecordNt_24_03_05_10_00_01.264")));
        uint64_t next = 0;
        for (const RecordFileRow& row : h.rows) {
            SCOPED_TRACE(row.path);
            const ClosedContainer f = CheckClosedContainer(Local(row.path));
            EXPECT_EQ(f.error, "");
            ASSERT_FALSE(f.seqs.empty());
            EXPECT_TRUE(f.startsAtKeyFrame);
            // Whole frames in order: the failed file's from the first on, the next file's after them.
            EXPECT_GE(f.seqs.front(), next);
            for (size_t i = 1; i < f.seqs.size(); ++i) ASSERT_EQ(f.seqs[i], f.seqs[i - 1] + 1) << i;
            next = f.seqs.back() + 1;
        }
        EXPECT_NEAR(h.rows[0].sizeMb * 1048576.0, std::filesystem::file_size(Local(first)), 1.0);
        EXPECT_EQ(CheckClosedContainer(Local(h.rows[1].path)).seqs.back(), s.Seq() - 1);
    };
    for (const auto& c : cases) row(c);
}

// Frames the AVI writer had accepted but not yet handed to the kernel are lost when the close's own flush
// fails. The file is still finished whole with the chunks that reached it, and the loss is reported as
// every other failed write is (event and line); before, the close reported success.
TEST_F(RecordWriterTest, AnAviCloseThatLosesBufferedFramesIsReported) {
    CRecordWriter w(0, 0, &host);
    w.SetFlushToKernel(false);  // what the stream buffers stays there until the close
    ReadyWriter(w);
    Stream s(&w, 1000);
    const std::string path = Path("RecordNt_24_03_05_10_00_00.avi");
    ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, kRecordFormatAvi), 0);
    s.Seconds(1);
    Drain(w);
    ASSERT_TRUE(w.IsFileOpen());
    // Chunks alternate: video 1008 bytes, audio 48. The limit cuts the first video chunk that reaches past
    // what is in the kernel, and leaves room there for the idx1 of the chunks before it.
    const uint64_t inKernel = std::filesystem::file_size(Local(path));
    uint64_t at = kAviFirstChunkOffset;
    uint32_t kept = 0;
    while (at + 1000 <= inKernel) at += kept++ % 2 == 0 ? 1008 : 48;
    if (kept % 2 != 0) at += 48, ++kept;
    ASSERT_LE(at + 1056, kAviFirstChunkOffset + 25 * 1056u) << "every chunk is in the kernel";
    CStderrCapture said;
    {
        CFileSizeLimit limit(at + 1000);
        ASSERT_TRUE(limit.Set());
        w.StopRecord();
    }
    const std::string lines = said.Stop();
    EXPECT_EQ(host.errors, 1);
    EXPECT_NE(lines.find("Recording: the close of " + path + " failed"), std::string::npos) << lines;
    ASSERT_EQ(host.RowCount(), 1u);
    const WholeAvi avi = CheckWholeAvi(Local(path));
    EXPECT_EQ(avi.error, "");
    EXPECT_EQ(avi.chunks, kept);
    EXPECT_FALSE(std::filesystem::exists(AviJournalPath(Local(path))));
}

// Recording names are foreseeable, so anyone who may write the folder can put something at the next one:
// a link to another file, a file of the same name (another writer's recording of the same second, a
// client restarted within it), a pipe; for AVI also at its journal's name. None of them is followed,
// opened, emptied or written: the file is made new only, and a taken name gives the next second's name.
// Before, a link was followed and its target emptied, a same-named file emptied and written by two, a pipe
// written; a journal's name that was taken refused the recording at every key frame until its next split.
TEST_F(RecordWriterTest, ANameThatIsTakenIsNeverFollowedOrEmptiedAndTheNextSecondsNameIsUsed) {
    enum Kind { kLink, kFile, kPipe };
    struct Case {
        const char* name;
        int format;
        bool journal;  // planted at the AVI journal's name, else at the file's
        Kind kind;
    } cases[] = {{".264, a link to another file", kRecordFormatStream, false, kLink},
                 {".264, a file of the same name", kRecordFormatStream, false, kFile},
                 {".264, a pipe", kRecordFormatStream, false, kPipe},
                 {".avi, a link to another file", kRecordFormatAvi, false, kLink},
                 {".avi, a file of the same name", kRecordFormatAvi, false, kFile},
                 {".avi, a pipe", kRecordFormatAvi, false, kPipe},
                 {".avi journal, a link to another file", kRecordFormatAvi, true, kLink},
                 {".avi journal, a file of the same name", kRecordFormatAvi, true, kFile},
                 {".avi journal, a pipe", kRecordFormatAvi, true, kPipe}};
    // A row that fails ends there; the others still run.
    auto row = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        CTempDir scratch;
        g_DriveTable.Set('D', scratch.Path());
        std::filesystem::create_directories(Local(folder));
        g_CurrentTime.Set(At(10, 0, 0));
        const char* ext = c.format == kRecordFormatAvi ? ".avi" : ".264";
        const std::string taken = Path((std::string("RecordNt_24_03_05_10_00_00") + ext).c_str());
        const std::string planted = c.journal ? AviJournalPath(Local(taken)) : Local(taken);
        const std::string other = scratch.Path() + "/other";
        std::ofstream(other) << "another file";
        int reader = -1;
        if (c.kind == kLink) {
            std::filesystem::create_symlink(other, planted);
        } else if (c.kind == kFile) {
            std::ofstream(planted) << "another file";
        } else {
            ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
            reader = open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        FakeHost h;
        {
            CRecordWriter w(0, 0, &h);
            ReadyWriter(w);
            Stream s(&w);
            ASSERT_EQ(w.StartRecord(taken, true, false, 1, 25, c.format), 0);
            s.Seconds(2);
            Drain(w);
            EXPECT_FALSE(w.IsFileOpen());
            g_CurrentTime.Set(At(10, 0, 1));
            s.Seconds(2);
            Drain(w);
            EXPECT_TRUE(w.IsFileOpen());
            w.StopRecord();
        }
        ASSERT_EQ(h.RowCount(), 1u);
        EXPECT_EQ(h.rows[0].path, Path((std::string("RecordNt_24_03_05_10_00_01") + ext).c_str()));
        EXPECT_GT(h.rows[0].sizeMb, 0.0f);
        const auto left = Slurp(other);
        EXPECT_EQ(std::string(left.begin(), left.end()), "another file");
        struct stat st {};
        ASSERT_EQ(lstat(planted.c_str(), &st), 0);
        if (c.kind == kLink) {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        if (c.kind == kFile) {
            const auto same = Slurp(planted);
            EXPECT_EQ(std::string(same.begin(), same.end()), "another file");
        }
        if (reader >= 0) {
            char got[8];
            EXPECT_LE(read(reader, got, sizeof got), 0) << "written into the pipe";
            close(reader);
        }
        // A journal refused leaves no file of the name behind.
        if (c.journal) {
            EXPECT_FALSE(std::filesystem::exists(Local(taken)));
        }
    };
    for (const auto& c : cases) row(c);
}

// A per-file size limit smaller than one key frame (ulimit -f; a quota alike): every file fails at its
// first frame. No file without a frame is left or listed, and the failure is reported once, not once per
// file; once frames fit again, recording goes on and a later failure is reported again. Before, one empty
// file was listed every second, each with an event and a line.
TEST_F(RecordWriterTest, FilesWhoseFirstFrameFailsAreRemovedAndTheRepeatedFailureIsReportedOnce) {
    const struct {
        int format;
        const char* ext;
        uint64_t header;  // a file's bytes before its first frame
    } cases[] = {{kRecordFormatStream, ".264", sizeof(STREAM_FILE_HEADER)},
                 {kRecordFormatAvi, ".avi", kAviFirstChunkOffset}};
    // A row that fails ends there; the others still run.
    auto row = [&](const auto& c) {
        SCOPED_TRACE(c.ext);
        CTempDir scratch;
        g_DriveTable.Set('D', scratch.Path());
        std::filesystem::create_directories(Local(folder));
        g_CurrentTime.Set(At(10, 0, 0));
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        ReadyWriter(w);
        Stream s(&w);
        CStderrCapture said;
        {
            CFileSizeLimit limit(c.header + 100);
            ASSERT_TRUE(limit.Set());
            ASSERT_EQ(w.StartRecord(Path((std::string("RecordNt_24_03_05_10_00_00") + c.ext).c_str()), true,
                                    false, 1, 25, c.format),
                      0);
            for (int second = 1; second <= 5; ++second) {
                s.Seconds(1);
                Drain(w);
                EXPECT_FALSE(w.IsFileOpen());  // also waits for the last frame's write
                g_CurrentTime.Set(At(10, 0, second));
            }
        }
        s.Seconds(2);
        Drain(w);
        const std::string lines = said.Stop();
        EXPECT_EQ(h.errors, 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_EQ(h.RowCount(), 0u);
        // Only the file made once the limit is gone.
        EXPECT_EQ(FilesUnder(scratch.Path() + "/MediaRecord").size(), c.format == kRecordFormatAvi ? 2u : 1u);
        ASSERT_TRUE(w.IsFileOpen());
        w.StopRecord();
        ASSERT_EQ(h.RowCount(), 1u);
        EXPECT_EQ(h.rows[0].path, Path((std::string("RecordNt_24_03_05_10_00_05") + c.ext).c_str()));
        EXPECT_GT(h.rows[0].sizeMb, 0.0f);
        // The failure has ended: the next one is reported again.
        h.roomAfterError = true;
        g_CurrentTime.Set(At(10, 0, 6));
        const std::string sixth = Path((std::string("RecordNt_24_03_05_10_00_06") + c.ext).c_str());
        ASSERT_EQ(w.StartRecord(sixth, true, false, 1, 25, c.format), 0);
        s.Seconds(1);
        Drain(w);
        ASSERT_TRUE(w.IsFileOpen());
        {
            CFileSizeLimit limit(std::filesystem::file_size(Local(sixth)) + 100);
            ASSERT_TRUE(limit.Set());
            s.Seconds(1);
            EXPECT_TRUE(WaitUntil([&] { return h.errors == 2; }));
        }
        w.StopRecord();
    };
    for (const auto& c : cases) row(c);
}

// A file that cannot be made (a disk that stays full, a folder missing) is tried again at each key frame,
// each time under the name of its own time and, past midnight, in the new day's folder, which is made:
// the name of a file is the time it was made, as the start-up recovery takes it. Before, the file made at
// last bore the name of the first try, minutes old, in the previous day's folder.
TEST_F(RecordWriterTest, AFileMadeAfterFailedTriesIsNamedForTheTimeItIsMade) {
    struct Case {
        const char* name;
        int format;
        bool folderMissing;  // else the disk is full: no header fits
        time_t first, made;
        const char* expected;  // stored path of the file made, under the drive
    } cases[] = {
        {"a folder missing, .264", kRecordFormatStream, true, At(10, 0, 0), At(10, 0, 5),
         "D:\\MediaRecord\\2024_03_05\\cam-80-1\\later\\RecordNt_24_03_05_10_00_05.264"},
        {"a full disk over midnight, .264", kRecordFormatStream, false, At(23, 59, 59), At(23, 59, 59) + 4,
         "D:\\MediaRecord\\2024_03_06\\cam-80-1\\RecordNt_24_03_06_00_00_03.264"},
        {"a full disk over midnight, .avi", kRecordFormatAvi, false, At(23, 59, 59), At(23, 59, 59) + 4,
         "D:\\MediaRecord\\2024_03_06\\cam-80-1\\RecordNt_24_03_06_00_00_03.avi"}};
    // A row that fails ends there; the others still run.
    auto row = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        CTempDir scratch;
        g_DriveTable.Set('D', scratch.Path());
        std::filesystem::create_directories(Local(folder));
        g_CurrentTime.Set(c.first);
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        ReadyWriter(w);
        Stream s(&w);
        const std::string requested = c.folderMissing
                                          ? folder + "\\later\\RecordNt_x.264"
                                          : folder + "\\" + BuildRecordFileName(1, c.first, c.format);
        ASSERT_EQ(w.StartRecord(requested, true, false, 1, 25, c.format), 0);
        {
            CFileSizeLimit limit(c.folderMissing ? RLIM_INFINITY : 10);
            ASSERT_TRUE(limit.Set());
            s.Seconds(2);
            Drain(w);
            EXPECT_FALSE(w.IsFileOpen());
            g_CurrentTime.Set(c.made);
        }
        if (c.folderMissing) std::filesystem::create_directories(Local(folder) + "/later");
        s.Seconds(1.5);
        Drain(w);
        EXPECT_TRUE(w.IsFileOpen());
        w.StopRecord();
        ASSERT_EQ(h.RowCount(), 1u);
        EXPECT_EQ(h.rows[0].path, c.expected);
        EXPECT_EQ(h.rows[0].start, SecondOfDay(c.made));
        EXPECT_FALSE(std::filesystem::exists(Local(requested)));
        if (c.format == kRecordFormatStream) {
            const ClosedContainer f = CheckClosedContainer(Local(h.rows[0].path));
            EXPECT_EQ(f.error, "");
            EXPECT_TRUE(f.startsAtKeyFrame);
        } else {
            EXPECT_EQ(CheckWholeAvi(Local(h.rows[0].path)).error, "");
        }
    };
    for (const auto& c : cases) row(c);
}

namespace {

// A stream description as the camera announces it: width, height, audio codec.
struct Description {
    int width = 0, height = 0, codec = 0;
    bool operator==(const Description&) const = default;
};
void PrintTo(const Description& d, std::ostream* os) {
    *os << d.width << "x" << d.height << (d.codec == kAudioG726 ? " G.726" : " G.711");
}

// A camera's stream whose every frame carries the description it was made with, eight bytes into its
// payload (after an H.264 start code and NAL header, or after the device audio header and four bytes,
// which an AVI chunk leaves out): its sequence number, then width, height and audio codec. Audio frames
// are 20 ms of the codec: 164 bytes for G.711, 44 for G.726; video frames are timed at the frame rate
// last announced (25 fps before any). Each frame sent is noted, also one refused.
class DescribedStream {
  public:
    struct Sent {
        uint32_t seq;
        bool video, key;
        Description d;
        int rate;  // frames per second it was sent at
        bool accepted;
        bool afterBreak;  // the first accepted after the stream was lost or its announced rate changed
        time_t clock;     // the engine's clock when it was sent
        uint32_t ts;      // its timestamp (the camera's clock)
    };
    explicit DescribedStream(CRecordWriter* w) : m_w(w) {}

    void Describe(Description d) {
        m_w->SetStreamInfo(d.width, d.height, d.codec);
        if (d.width == 0 && m_d.width != 0) m_break = true;
        m_d = d;
    }
    void Rate(int fps) {
        m_w->SetFrameRate(fps);
        if (m_rate != 0 && fps != m_rate) m_break = true;
        m_rate = fps;
    }
    // `count` video frames of the description last given, each followed by an audio frame; the first is a
    // key frame when keyFirst, and every 25th after it.
    void Frames(int count, bool keyFirst) {
        for (int i = 0; i < count; ++i) {
            Send(true, keyFirst && i % 25 == 0);
            Send(false, false);
            m_ts += 1000 / Fps();
        }
    }
    const std::vector<Sent>& Log() const { return m_log; }

  private:
    void Send(bool video, bool key) {
        const uint32_t payload = video ? 200 : (m_d.codec == kAudioG726 ? 44 : 164);
        std::vector<uint8_t> f(sizeof(FRAME_HEADER) + payload, 0x5A);
        FRAME_HEADER h{};
        SetMagic(h.magic, video ? kVideoFrameMagic : kAudioFrameMagic);
        h.length = payload;
        h.timestamp = video ? m_ts : 0;
        h.keyFlag = key ? 1 : 0;
        std::memcpy(f.data(), &h, sizeof h);
        uint8_t* p = f.data() + sizeof h;
        const uint8_t lead[4] = {0, 0, 0, 1};
        if (video) {
            std::memcpy(p, lead, 4);
            p[4] = key ? 0x67 : 0x41;
        } else {
            const uint8_t audioHeader[4] = {0, 1, static_cast<uint8_t>((payload - 4) / 2), 0};
            std::memcpy(p, audioHeader, 4);
        }
        const uint32_t stamp[4] = {m_seq, static_cast<uint32_t>(m_d.width), static_cast<uint32_t>(m_d.height),
                                   static_cast<uint32_t>(m_d.codec)};
        std::memcpy(p + 8, stamp, sizeof stamp);
        const bool accepted =
            m_w->PushFrame(f.data(), static_cast<uint32_t>(f.size()), h.timestamp, video) == 0;
        m_log.push_back(
            {m_seq++, video, key, m_d, Fps(), accepted, accepted && m_break, g_CurrentTime.Get(), m_ts});
        if (accepted) m_break = false;
    }
    int Fps() const { return m_rate != 0 ? m_rate : 25; }

    CRecordWriter* m_w;
    Description m_d;
    int m_rate = 0;
    bool m_break = false;
    uint32_t m_seq = 0, m_ts = 100000;
    std::vector<Sent> m_log;
};

// A writer started at 10:00:00 on a drive of its own, with the record folder `folder` made there, and
// its stream described as `d`; nothing recorded yet.
struct DescribedWriter {
    DescribedWriter(const std::string& folder, const Description& d) {
        g_DriveTable.Set('D', scratch.Path());
        std::string local;
        LocalPathOf(folder, &local);
        std::filesystem::create_directories(local);
        g_CurrentTime.Set(At(10, 0, 0));
        writer.StartWriter(false, 1);
        writer.SetDriveIndex(1);
        stream.Describe(d);
    }
    CTempDir scratch;
    FakeHost host;
    CRecordWriter writer{0, 0, &host};
    DescribedStream stream{&writer};
};

// A recording file read back by the project's readers: its header's description, and each frame's
// sequence number and the description it was made with (DescribedStream's stamp).
struct StampedFile {
    std::string error;  // empty when the file is whole
    Description header;
    bool startsAtKeyFrame = false;
    std::vector<uint32_t> seqs;
    std::vector<Description> stamps;
};

StampedFile ReadStampedFile(const std::string& local, int format) {
    StampedFile f;
    auto stamp = [&f](const uint8_t* s) {
        uint32_t w[4];
        std::memcpy(w, s, sizeof w);
        f.seqs.push_back(w[0]);
        f.stamps.push_back({static_cast<int>(w[1]), static_cast<int>(w[2]), static_cast<int>(w[3])});
    };
    if (format == kRecordFormatStream) {
        f.error = CheckClosedContainer(local).error;
        const std::vector<uint8_t> b = Slurp(local);
        if (b.size() < sizeof(STREAM_FILE_HEADER)) return f.error = "no header", f;
        STREAM_FILE_HEADER fh;
        std::memcpy(&fh, b.data(), sizeof fh);
        if (!HasMagic(fh.magic, kStreamFileMagic)) f.error = "no ZBVS";
        f.header = {static_cast<int>(fh.width), static_cast<int>(fh.height), static_cast<int>(fh.audioCodec)};
        auto readAt = [&b](uint64_t at, void* data, size_t n) {
            if (at + n > b.size()) return false;
            std::memcpy(data, b.data() + at, n);
            return true;
        };
        WalkStreamFileFrames(readAt, b.size(), UINT32_MAX,
                             [&](uint64_t at, const FRAME_HEADER& h, bool video) {
                                 if (f.seqs.empty()) f.startsAtKeyFrame = video && h.keyFlag == 1;
                                 if (h.length >= 24) stamp(b.data() + at + sizeof h + 8);
                             });
        return f;
    }
    f.error = CheckWholeAvi(local).error;
    AVI_READER* reader = nullptr;
    if (AviReader_Open(&reader, local.c_str()) != 0) return f.error = "the AVI reader does not open it", f;
    AVI_INFO info{};
    AviReader_GetInfo(reader, &info);
    f.header = {info.width, info.height, info.audioCodec};
    AVI_FRAME frame{};
    while (AviReader_ReadFrame(reader, &frame) == 0) {
        // An audio chunk is the payload without the device audio header.
        const int at = frame.type == 1 ? 8 : 4;
        if (f.seqs.empty()) f.startsAtKeyFrame = frame.type == 1 && frame.keyFlag == 1;
        if (frame.length >= at + 16) stamp(frame.data + at);
    }
    AviReader_Close(reader);
    // The stream headers and formats agree with the main header: the frame size of the video format and
    // the audio format's tag (69 G.726, 6 G.711).
    const std::vector<uint8_t> b = Slurp(local);
    if (U32(b, 176) != static_cast<uint32_t>(info.width) || U32(b, 180) != static_cast<uint32_t>(info.height))
        f.error += " the video format's size is not the main header's";
    if ((b[kAviAudioFormatOffset] | b[kAviAudioFormatOffset + 1] << 8) != (info.audioCodec == 1 ? 69 : 6))
        f.error += " the audio format's tag is not the audio stream's";
    return f;
}

}  // namespace

// The camera's stream changes while a file is written: its sound from G.711 to G.726, its size from 720P
// to D1, or its frame rate, also across a lost connection (described as 0, 0, 0 meanwhile). The file ends
// at the change, closed whole and listed, and the recording goes on, of the same kind, in a file named for
// the time it opens, from the new stream's first key frame: each file's header says what its frames are,
// an AVI file's rate is the one its frames came at, and no frame is lost but the new stream's before that
// key frame, also those still queued for the writer at the change. A connection lost and back with the
// same description goes on in a new file too, so that no file hides the gap. A rate announced for the
// first time is the open file's own. Before, the file went on under its old header (G.726 sound played as
// G.711 noise, D1 pictures under 1280x720), a new frame rate went on into the file (which then played its
// video seconds away from its sound), and a description, also 0, 0, 0, emptied the writer's queue, losing
// the old stream's last frames.
TEST_F(RecordWriterTest, AStreamThatChangesEndsTheFileAndGoesOnInANewOneWhoseHeaderSaysWhatItHolds) {
    const Description hd{1280, 720, kAudioG711}, g726{1280, 720, kAudioG726}, d1{704, 576, kAudioG726},
        none{0, 0, 0};
    const int plan = 3;  // the recording's kind, which every file of it keeps
    struct Case {
        const char* name;
        // Each change: the descriptions given one after the other where the stream changes.
        std::vector<std::vector<Description>> changes;
        size_t files;
        // The frame rate announced at each change, after its descriptions (0: none).
        std::vector<int> rates = {};
    } cases[] = {{"the sound, G.711 to G.726, then the size, 720P to D1", {{g726}, {d1}}, 3},
                 {"the sound and the size at once", {{d1}}, 2},
                 {"lost, back with the same description", {{none, hd}}, 2},
                 {"lost, back with another size", {{none, d1}}, 2},
                 {"lost twice, back with the same description", {{none, hd}, {none, none, hd}}, 3},
                 {"the same description again", {{hd}}, 1},
                 {"a first rate, then 25 to 10 fps and back", {{}, {}, {}}, 3, {25, 10, 25}},
                 {"the same rate again", {{}, {}}, 1, {25, 25}},
                 {"the size and the rate at once", {{}, {d1}}, 2, {25, 10}},
                 {"lost, back at another rate", {{}, {none, hd}}, 2, {25, 10}}};
    // A row that fails ends there; the others still run.
    auto row = [&](const Case& c, int format, const char* ext) {
        SCOPED_TRACE(std::string(c.name) + ", " + ext);
        DescribedWriter dw(folder, hd);
        FakeHost& h = dw.host;
        CRecordWriter& w = dw.writer;
        DescribedStream& s = dw.stream;
        const std::string first = Path((std::string("RecordPt_24_03_05_10_00_00") + ext).c_str());
        ASSERT_EQ(w.StartRecord(first, true, false, plan, 25, format), 0);
        s.Frames(50, true);
        Drain(w);
        ASSERT_TRUE(w.IsFileOpen());
        for (size_t k = 0; k < c.changes.size(); ++k) {
            g_CurrentTime.Set(At(10, 0, 5 * static_cast<int>(k + 1)));
            // Frames of the old stream still queued for the writer when the stream changes; the new stream
            // changes in the middle of a group of pictures: its first frames come before its key frame.
            s.Frames(10, false);
            for (const Description& d : c.changes[k]) s.Describe(d);
            if (k < c.rates.size() && c.rates[k] != 0) s.Rate(c.rates[k]);
            s.Frames(5, false);
            s.Frames(50, true);
            Drain(w);
            EXPECT_TRUE(w.IsRecording());
            EXPECT_TRUE(w.IsFileOpen());
        }
        g_CurrentTime.Set(At(10, 0, 59));
        w.StopRecord();

        // What the files must hold: the frames from the first key frame on, each file from a key frame; a
        // new description ends the file and what comes before the next key frame has no file. A file is
        // named for the time it opens.
        struct Expected {
            std::vector<uint32_t> seqs;
            time_t opened;
            Description d;
            int rate;
            uint32_t firstTs = 0, lastVideoTs = 0;
        };
        std::vector<Expected> expected;
        bool open = false;
        for (const DescribedStream::Sent& f : s.Log()) {
            if (!f.accepted) continue;
            if (open && (f.d != expected.back().d || f.afterBreak)) open = false;
            if (!open && f.video && f.key) {
                expected.push_back({{}, f.clock, f.d, f.rate, f.ts});
                open = true;
            }
            if (open) expected.back().seqs.push_back(f.seq);
            if (open && f.video) expected.back().lastVideoTs = f.ts;
        }
        ASSERT_EQ(expected.size(), c.files);

        ASSERT_EQ(h.RowCount(), c.files);
        int previousEnd = 0;
        for (size_t i = 0; i < h.rows.size(); ++i) {
            const RecordFileRow& r = h.rows[i];
            SCOPED_TRACE(r.path);
            EXPECT_EQ(r.path, folder + "\\" + BuildRecordFileName(plan, expected[i].opened, format));
            EXPECT_EQ(r.kind, plan);
            // A file starts when it opened, but never before the row before it ends (the clock here moves
            // on by 5 s a change, the frames of a file at 10 fps by more).
            const int opened = SecondOfDay(expected[i].opened);
            const int start = std::max(opened, previousEnd);
            EXPECT_EQ(r.start, start);
            // The file's own length from its start: what its video's stamps span with its last frame's own
            // time, at least a second.
            const uint32_t length = expected[i].lastVideoTs - expected[i].firstTs + 1000 / expected[i].rate;
            const int end = std::max(start + static_cast<int>(length / 1000), start + 1);
            EXPECT_EQ(r.end, end);
            previousEnd = end;
            const std::string local = Local(r.path);
            EXPECT_NEAR(r.sizeMb * 1048576.0, std::filesystem::file_size(local), 1.0);
            const StampedFile f = ReadStampedFile(local, format);
            EXPECT_EQ(f.error, "");
            EXPECT_TRUE(f.startsAtKeyFrame);
            EXPECT_EQ(f.header, expected[i].d);
            for (size_t k = 0; k < f.stamps.size(); ++k)
                ASSERT_EQ(f.stamps[k], f.header) << "frame " << f.seqs[k] << " is not of the file's header";
            EXPECT_EQ(f.seqs, expected[i].seqs);
            if (format == kRecordFormatAvi)
                EXPECT_EQ(U32(Slurp(local), kAviVideoRateOffset), static_cast<uint32_t>(expected[i].rate));
        }
    };
    for (const RecordFormat& fmt : kBothFormats)
        for (const Case& c : cases) row(c, fmt.format, fmt.ext);
}

// The camera's defaults restored: its sound and its size change one after the other within a second, each
// new stream starting with a key frame. The file of the second stream was made in that same second, so
// the third stream's file cannot have its name: it takes the next second's name at once, from the third
// stream's first key frame, rather than losing that stream until a key frame in the next second.
TEST_F(RecordWriterTest, TwoChangesOfTheStreamWithinASecondLoseNoFrameToTheName) {
    const Description hd{1280, 720, kAudioG711}, g726{1280, 720, kAudioG726}, d1{704, 576, kAudioG726};
    for (const RecordFormat& fmt : kBothFormats) {
        SCOPED_TRACE(fmt.ext);
        DescribedWriter dw(folder, hd);
        FakeHost& h = dw.host;
        CRecordWriter& w = dw.writer;
        DescribedStream& s = dw.stream;
        const std::string ext = fmt.ext;
        ASSERT_EQ(
            w.StartRecord(Path(("RecordPt_24_03_05_10_00_00" + ext).c_str()), true, false, 3, 25, fmt.format),
            0);
        s.Frames(50, true);
        g_CurrentTime.Set(At(10, 0, 5));
        s.Describe(g726);
        s.Frames(3, true);
        s.Describe(d1);
        s.Frames(50, true);
        Drain(w);
        g_CurrentTime.Set(At(10, 0, 9));
        w.StopRecord();

        ASSERT_EQ(h.RowCount(), 3u);
        const char* names[] = {"RecordPt_24_03_05_10_00_00", "RecordPt_24_03_05_10_00_05",
                               "RecordPt_24_03_05_10_00_06"};
        const Description headers[] = {hd, g726, d1};
        std::vector<uint32_t> written;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(h.rows[i].path, Path((names[i] + ext).c_str()));
            const StampedFile f = ReadStampedFile(Local(h.rows[i].path), fmt.format);
            EXPECT_EQ(f.error, "");
            EXPECT_EQ(f.header, headers[i]);
            EXPECT_TRUE(f.startsAtKeyFrame);
            written.insert(written.end(), f.seqs.begin(), f.seqs.end());
        }
        // Every frame sent is in a file, in order.
        std::vector<uint32_t> sent;
        for (const DescribedStream::Sent& f : s.Log()) sent.push_back(f.seq);
        EXPECT_EQ(written, sent);
    }
}

// A power cut keeps only what the disk confirmed. A row is handed over only for frames the disk confirmed:
// at the close, and every few seconds while the file is written; a confirmation that fails (a disk that
// broke or turned read-only) ends the file after the frames confirmed before, and a file none of whose
// frames were confirmed gets no row. Before, a row was written as soon as the close returned, and a power
// cut within the kernel's write-back delay left rows that point at empty files.
TEST_F(RecordWriterTest, APowerCutLeavesEveryListedRowItsFramesAndNoFileUnconfirmedIsListed) {
    for (const RecordFormat& fmt : kBothFormats) {
        SCOPED_TRACE(fmt.ext);
        CTempDir scratch;
        g_DriveTable.Set('D', scratch.Path());
        g_CurrentTime.Set(At(10, 0, 0));
        CSyncLedger ledger;
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        w.SetSyncInterval(std::chrono::milliseconds(100));
        ReadyWriter(w);
        Stream s(&w);
        // Closed: confirmed whole.
        const std::string closed = BuildRecordPath(1, "cam", 80, 0, 1, At(10, 0, 0), fmt.format);
        ASSERT_EQ(w.StartRecord(closed, true, false, 1, 25, fmt.format), 0);
        s.Seconds(2);
        Drain(w);
        w.StopRecord();
        // Confirmed while written, then the disk fails: what was confirmed before stays, the rest not.
        g_CurrentTime.Set(At(10, 0, 5));
        const std::string broke = BuildRecordPath(1, "cam", 80, 0, 1, At(10, 0, 5), fmt.format);
        ASSERT_EQ(w.StartRecord(broke, true, false, 1, 25, fmt.format), 0);
        s.Seconds(2);
        Drain(w);
        ASSERT_TRUE(WaitUntil([&] { return ledger.Confirmed(Local(broke)); }));
        ledger.Fail(true);
        s.Seconds(2);
        Drain(w);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> g(h.lock);
            return !h.cut.empty();
        }));
        // Never confirmed at all.
        g_CurrentTime.Set(At(10, 0, 10));
        w.StopRecord();
        const std::string never = BuildRecordPath(1, "cam", 80, 0, 1, At(10, 0, 10), fmt.format);
        ASSERT_EQ(w.StartRecord(never, true, false, 1, 25, fmt.format), 0);
        s.Seconds(1);
        Drain(w);
        w.StopRecord();
        ledger.PowerCut(scratch.Path());

        std::lock_guard<std::mutex> g(h.lock);
        ASSERT_EQ(h.rows.size(), 1u);
        EXPECT_EQ(h.rows[0].path, closed);
        ASSERT_EQ(h.unfinishedRows.size(), 1u);
        EXPECT_EQ(h.unfinishedRows[0].path, broke);
        EXPECT_EQ(h.cut, std::vector<std::string>{broke});
        for (const RecordFileRow& r : {h.rows[0], h.unfinishedRows[0]}) {
            SCOPED_TRACE(r.path);
            const int frames = VideoFramesOnDisk(Local(r.path), fmt.format);
            // The broken file keeps what the last confirmation before the failure covered: some of its
            // frames, all of them on an idle machine, never none.
            EXPECT_GE(frames, r.path == closed ? 50 : 1);
            // 25 fps: the row's whole seconds are within a second of its frames' length.
            EXPECT_LE(r.end - r.start, frames * 40 / 1000 + 1);
        }
        EXPECT_EQ(VideoFramesOnDisk(Local(closed), fmt.format), 50);
        const std::string whole = fmt.format == kRecordFormatStream
                                      ? CheckClosedContainer(Local(closed)).error
                                      : CheckWholeAvi(Local(closed)).error;
        EXPECT_EQ(whole, "");
    }
}

// The clock is set back within the day between two files of a camera (by hand, or a time sync): the next
// file's row takes its own times and keeps its own length, also where it then lies before the row before.
// Only a start that lies a second or two before the previous row's end (the frames of a split came late by
// more or less) is moved to that end, the row keeping its length. Before, every file after a step back
// got the row [previous end, previous end + 1], whatever its length.
TEST_F(RecordWriterTest, AfterTheClockIsSetBackEachRowKeepsItsOwnLength) {
    const struct Case {
        const char* what;
        time_t secondOpened;  // the first file opens at 10:00:00 and holds 20 s
        int start, end;
    } cases[] = {
        {"set back 30 s", At(10, 0, 20) - 30, 36000 - 10, 36000 + 10},
        {"set back an hour", At(9, 0, 20), 32420, 32440},
        {"opened a second before the first row ends", At(10, 0, 19), 36020, 36040},
    };
    for (const RecordFormat& fmt : kBothFormats)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + fmt.ext);
            CTempDir scratch;
            g_DriveTable.Set('D', scratch.Path());
            g_CurrentTime.Set(At(10, 0, 0));
            FakeHost h;
            CRecordWriter w(0, 0, &h);
            ReadyWriter(w);
            Stream s(&w);
            ASSERT_EQ(w.StartRecord(BuildRecordPath(1, "cam", 80, 0, 1, At(10, 0, 0), fmt.format), true,
                                    false, 1, 25, fmt.format),
                      0);
            s.Seconds(20);
            Drain(w);
            w.StopRecord();
            g_CurrentTime.Set(c.secondOpened);
            ASSERT_EQ(w.StartRecord(BuildRecordPath(1, "cam", 80, 0, 1, c.secondOpened, fmt.format), true,
                                    false, 1, 25, fmt.format),
                      0);
            s.Seconds(20);
            Drain(w);
            w.StopRecord();
            ASSERT_EQ(h.RowCount(), 2u);
            EXPECT_EQ(h.rows[0].start, 36000);
            EXPECT_EQ(h.rows[0].end, 36020);
            EXPECT_EQ(h.rows[1].start, c.start);
            EXPECT_EQ(h.rows[1].end, c.end);
        }
}

// The host writes a row to its database while the writer is inside its close: a database that takes long
// (busy, locked by another program) is not the disk hanging. Before, it counted as the writer's disk time,
// and a database busy past the drive's bound marked a healthy drive as not answering.
TEST_F(RecordWriterTest, TheRowsDatabaseWriteIsNotDiskTime) {
    class SlowDatabaseHost : public FakeHost {
      public:
        void OnRecordFileClosed(const RecordFileRow& row) override {
            inside = true;
            WaitUntil([this] { return release.load(); });
            FakeHost::OnRecordFileClosed(row);
        }
        std::atomic<bool> inside{false}, release{false};
    };
    for (const RecordFormat& fmt : kBothFormats) {
        SCOPED_TRACE(fmt.ext);
        SlowDatabaseHost h;
        CRecordWriter w(0, 0, &h);
        ReadyWriter(w);
        Stream s(&w);
        ASSERT_EQ(w.StartRecord(BuildRecordPath(1, "cam", 80, 0, 1, At(10, 0, 0), fmt.format), true, false, 1,
                                25, fmt.format),
                  0);
        s.Seconds(1.2);
        Drain(w);
        auto stop = std::async(std::launch::async, [&] { return w.StopRecord(); });
        ASSERT_TRUE(WaitUntil([&] { return h.inside.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(w.DiskCallMs(), 0);
        h.release = true;
        stop.get();
        EXPECT_EQ(h.RowCount(), 1u);
    }
}

// A camera that sends nothing for a few seconds while the writer is behind (held by its disk, or by a busy
// machine): the frames before and after the gap are written in one burst, yet the row counts the gap as
// the time it lasted, by when the frames came. Before, it counted the writes' time, and the gap shrank
// to one frame's.
TEST_F(RecordWriterTest, AGapInTheStreamCountsByWhenTheFramesCameNotWhenTheyWereWritten) {
    for (const RecordFormat& fmt : kBothFormats) {
        SCOPED_TRACE(fmt.ext);
        CTempDir scratch;
        g_DriveTable.Set('D', scratch.Path());
        g_CurrentTime.Set(At(10, 0, 0));
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        ReadyWriter(w);
        Stream s(&w);
        ASSERT_EQ(w.StartRecord(BuildRecordPath(1, "cam", 80, 0, 1, At(10, 0, 0), fmt.format), true, false, 1,
                                25, fmt.format),
                  0);
        s.Seconds(1);
        Drain(w);
        {
            CDiskFreeze freeze;
            freeze.Freeze(scratch.Path());
            s.Seconds(1);
            ASSERT_TRUE(freeze.WaitHeld());
            // The camera sends nothing for 2.5 s; its clock moves on by as much.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            s.Jump(2500);
            s.Seconds(1);
        }
        Drain(w);
        w.StopRecord();
        ASSERT_EQ(h.RowCount(), 1u);
        // 3 s of frames and the 2.5 s gap.
        const int span = h.rows[0].end - h.rows[0].start;
        EXPECT_GE(span, 5);
        EXPECT_LE(span, 6);
    }
}

// A disk that stops answering may hold the writer in any call on it: the file's creation and its close as
// well as a write. Held there, the writer shows the time it has been held (what the owner replaces a held
// writer by), requests give up within their bound, and the frames queue on; once the disk answers, the file
// is made or closed and listed. Before, neither call passed the disk gate, so no test could hold them.
TEST_F(RecordWriterTest, AWriterHeldInItsFilesCreationOrCloseIsHeldAsInAWrite) {
    enum class Held { kCreation, kClose };
    for (const RecordFormat& fmt : kBothFormats)
        for (const Held held : {Held::kCreation, Held::kClose}) {
            SCOPED_TRACE(std::string(held == Held::kCreation ? "creation" : "close") + ", " + fmt.ext);
            CTempDir scratch;
            g_DriveTable.Set('D', scratch.Path());
            g_CurrentTime.Set(At(10, 0, 0));
            const std::string path = BuildRecordPath(1, "cam", 80, 0, 1, At(10, 0, 0), fmt.format);
            std::string local;
            ASSERT_TRUE(LocalPathOf(path, &local));
            std::filesystem::create_directories(std::filesystem::path(local).parent_path());
            FakeHost h;
            CRecordWriter w(0, 0, &h);
            ReadyWriter(w);
            Stream s(&w);
            CDiskFreeze disk;
            if (held == Held::kClose) {
                ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, fmt.format), 0);
                s.Seconds(1.2);
                Drain(w);
                ASSERT_TRUE(w.IsFileOpen());
                disk.Freeze(scratch.Path());
                EXPECT_EQ(w.StopRecord(), CRecordWriter::kWriterHeld);
            } else {
                disk.Freeze(scratch.Path());
                ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, fmt.format), 0);
                s.Seconds(0.2);
            }
            ASSERT_TRUE(disk.WaitHeld());
            EXPECT_FALSE(std::filesystem::exists(local) && held == Held::kCreation);
            ASSERT_TRUE(WaitUntil([&] { return w.DiskCallMs() >= 200; }));
            EXPECT_EQ(w.StopRecord(), CRecordWriter::kWriterHeld);
            s.Seconds(1);
            EXPECT_GT(w.QueuedFrames(), 0u);
            disk.Thaw();
            // A stop that gave up still closes the file once the disk answers.
            if (held == Held::kCreation) {
                Drain(w);
                EXPECT_EQ(w.StopRecord(), 0);
            }
            ASSERT_TRUE(WaitUntil([&] { return h.RowCount() == 1 && w.DiskCallMs() == 0; }));
            EXPECT_EQ(h.rows[0].path, path);
        }
}
