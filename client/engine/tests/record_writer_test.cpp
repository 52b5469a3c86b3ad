#include "client/engine/record_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>


#include <filesystem>
#include <mutex>

#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "platform/clock.h"
#include "platform/drive_table.h"
#include "test_support.h"
#include "whole_avi.h"

namespace {

class FakeHost : public IRecordWriterHost {
  public:
    void OnRecordFileClosed(const RecordFileRow& row) override {
        std::lock_guard<std::mutex> g(lock);
        rows.push_back(row);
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
    void OnRecordStateChanged(int, int) override { ++stateChanges; }
    int RecordLengthMinutes() override { return 5; }
    size_t RowCount() {
        std::lock_guard<std::mutex> g(lock);
        return rows.size();
    }
    std::mutex lock;
    std::vector<RecordFileRow> rows;
    std::atomic<int> errors{0}, stateChanges{0};
    std::atomic<bool> roomAfterError{false};
};

// 5 March 2024 at h:mi:s local time.
time_t At(int h, int mi, int s) {
    return LocalAt(2024, 3, 5, h, mi, s);
}

// A 25 fps stream with a key frame every 25 frames and one audio frame after every video frame.
class Stream {
  public:
    explicit Stream(CRecordWriter* w) : m_w(w) {}
    void Seconds(double s) {
        for (int i = 0; i < int(s * 25); ++i) Video();
    }
    void Video() {
        const bool key = m_n % 25 == 0;
        auto f = MakeFrame(true, m_ts, key, m_seq++);
        m_w->PushFrame(f.data(), f.size(), m_ts, true);
        auto a = MakeFrame(false, 0, false, m_seq++, 44);
        m_w->PushFrame(a.data(), a.size(), 0, false);
        ++m_n;
        m_ts += 40;
    }
    uint32_t Time() const { return m_ts; }
    uint64_t Seq() const { return m_seq; }

  private:
    CRecordWriter* m_w;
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
    EXPECT_EQ(row.end, 36007);
    const ReadFile f = ReadContainer(Local(row.path));
    ASSERT_TRUE(f.ok) << f.error;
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
    w.StartWriter(false, 1);
    w.SetStreamInfo(320, 240, 0);
    w.SetDriveIndex(1);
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
    w.StartWriter(false, 1);
    w.SetStreamInfo(320, 240, 0);
    w.SetDriveIndex(1);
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

TEST_F(RecordWriterTest, AFileThatCannotBeCreatedIsRetriedAtTheNextKeyFrame) {
    CRecordWriter w(0, 0, &host);
    w.StartWriter(false, 1);
    w.SetStreamInfo(320, 240, 0);
    w.SetDriveIndex(1);
    Stream s(&w);
    const std::string path = folder + "\\later\\RecordNt_x.264";
    ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, kRecordFormatStream), 0);
    s.Seconds(1.5);
    Drain(w);
    EXPECT_FALSE(w.IsFileOpen());
    std::filesystem::create_directories(localFolder + "/later");
    s.Seconds(1.5);
    Drain(w);
    EXPECT_TRUE(w.IsFileOpen());
    w.StopRecord();
    ASSERT_EQ(host.RowCount(), 1u);
    const ReadFile f = ReadContainer(Local(path));
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.frames.front().ts, 100000u + 2000u);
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

TEST_F(RecordWriterTest, EndSecondOfAFileRunningOverMidnight) {
    struct Case {
        int closeH, closeM, closeS;
        int end;
    } cases[] = {{0, 0, 20, 86400}, {0, 0, 0, 86400}, {23, 59, 59, 86399}};
    for (const Case& c : cases) {
        FakeHost h;
        CRecordWriter w(0, 0, &h);
        w.StartWriter(false, 1);
        w.SetStreamInfo(320, 240, 0);
        w.SetDriveIndex(1);
        g_CurrentTime.Set(At(23, 58, 0));
        Stream s(&w);
        ASSERT_EQ(w.StartRecord(Path("RecordNt_m.264"), true, false, 1, 25, kRecordFormatStream), 0);
        s.Seconds(1.2);
        Drain(w);
        g_CurrentTime.Set(At(c.closeH, c.closeM, c.closeS));
        w.StopRecord();
        ASSERT_EQ(h.RowCount(), 1u);
        EXPECT_EQ(h.rows[0].start, 23 * 3600 + 58 * 60);
        EXPECT_EQ(h.rows[0].end, c.end) << c.closeH << ":" << c.closeM;
    }
}

TEST_F(RecordWriterTest, AFullQueueEndsTheRecordingAndListsTheFile) {
    CRecordWriter w(0, 0, &host);
    w.StartWriter(false, 1);
    w.SetStreamInfo(320, 240, 0);
    w.SetDriveIndex(1);
    Stream s(&w);
    ASSERT_EQ(w.StartRecord(Path("RecordNt_q.264"), true, false, 1, 25, kRecordFormatStream), 0);
    s.Seconds(1.2);
    Drain(w);
    ASSERT_TRUE(w.IsFileOpen());
    // One frame larger than the whole queue.
    auto big = MakeFrame(true, s.Time(), false, 999, 3200000);
    w.PushFrame(big.data(), big.size(), s.Time(), true);
    // The writer thread ends the recording; the producer only marks the overflow and goes on.
    EXPECT_TRUE(WaitUntil([&] { return !w.IsRecording(); }));
    EXPECT_FALSE(w.IsFileOpen());
    EXPECT_EQ(host.RowCount(), 1u);
    EXPECT_EQ(w.DroppedFrames(), 1u);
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
        w.StartWriter(false, 1);
        w.SetStreamInfo(320, 240, 0);
        w.SetDriveIndex(1);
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
        w.StartWriter(false, 1);
        w.SetStreamInfo(320, 240, 0);
        w.SetDriveIndex(1);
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
    w.StartWriter(false, 1);
    w.SetStreamInfo(320, 240, 0);
    w.SetDriveIndex(1);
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
    w.StartWriter(false, 1);
    w.SetStreamInfo(320, 240, 0);
    w.SetDriveIndex(1);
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
    ASSERT_TRUE(WaitUntil([&] { return host.RowCount() == 1; }));
    EXPECT_TRUE(w.IsRecording());
    // Within the failed file's second no file opens: it would bear that file's name.
    s.Seconds(2);
    Drain(w);
    EXPECT_FALSE(w.IsFileOpen());
    g_CurrentTime.Set(At(10, 0, 1));
    s.Seconds(2);
    Drain(w);
    EXPECT_TRUE(w.IsFileOpen());
    w.StopRecord();

    EXPECT_EQ(host.errors, 1);
    ASSERT_EQ(host.RowCount(), 2u);
    EXPECT_EQ(host.rows[0].path, first);
    EXPECT_EQ(host.rows[1].path, Path("RecordNt_24_03_05_10_00_01.avi"));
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

// A ".264" flush that fails loses what the stream buffered: it is reported, the frames go on from the
// file's real end, and the key frames indexed past it are forgotten, so every entry of the closed file's
// index is on a key frame. Before, the index kept entries where the lost frames were counted.
TEST_F(RecordWriterTest, AContainerFlushThatFailsLeavesEveryIndexEntryOnAKeyFrame) {
    CRecordWriter w(0, 0, &host);
    w.StartWriter(false, 1);
    w.SetStreamInfo(320, 240, 0);
    w.SetDriveIndex(1);
    Stream s(&w);
    const std::string path = Path("RecordNt_f.264");
    ASSERT_EQ(w.StartRecord(path, true, false, 1, 25, kRecordFormatStream), 0);
    s.Seconds(1);
    Drain(w);
    ASSERT_TRUE(w.IsFileOpen());
    host.roomAfterError = true;
    {
        // Not a byte more: the next key frame, first of the next batch, is lost whole.
        CFileSizeLimit limit(std::filesystem::file_size(Local(path)));
        ASSERT_TRUE(limit.Set());
        s.Seconds(1);
        ASSERT_TRUE(WaitUntil([&] { return host.errors > 0; }));
    }
    s.Seconds(2);
    Drain(w);
    w.StopRecord();

    ASSERT_EQ(host.RowCount(), 1u);
    const std::vector<uint8_t> b = Slurp(Local(path));
    ASSERT_GT(b.size(), 16u + kIndexTrailerBytes);
    const size_t index = b.size() - kIndexBytes;
    uint32_t entries = 0;
    for (; entries < kMaxKeyFrames && U32(b, index + 8 * entries) != 0; ++entries) {
        const uint32_t at = U32(b, index + 8 * entries);
        ASSERT_LT(at + sizeof(FRAME_HEADER), index) << entries;
        FRAME_HEADER h;
        std::memcpy(&h, b.data() + at, sizeof h);
        EXPECT_TRUE(HasMagic(h.magic, kVideoFrameMagic) && h.keyFlag == 1) << "entry " << entries;
    }
    EXPECT_GE(entries, 2u);  // the first second's key frame and one after the failure at least
}
