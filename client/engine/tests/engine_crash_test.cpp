// Recordings that a crash cut short: files left as a killed program leaves them are listed at the next
// start with their real end, an AVI file is finished as its close would have finished it (with the
// chunks that reached the disk), and a process recording from camsim and killed with SIGKILL leaves a file
// that plays, is listed and is streamed by the recording server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "cut_recording.h"
#include "media/avi_reader.h"
#include "media/avi_writer.h"
#include "platform/tests/free_port.h"
#include "platform/text_convert.h"
#include "program_folder.h"
#include "sdk/qvplayer/qvplayer.h"
#include "server/lib/rewindo.h"
#include "server/lib/viewer/viewer.h"
#include "tools/camsim/tests/sim_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ContainerBytes(int frames) {
    std::vector<uint8_t> b(sizeof(STREAM_FILE_HEADER));
    STREAM_FILE_HEADER h{};
    SetMagic(h.magic, kStreamFileMagic);
    h.width = 352;
    h.height = 288;
    std::memcpy(b.data(), &h, sizeof h);
    for (int i = 0; i < frames; ++i) {
        const auto f = MakeFrame(true, 5000 + 40 * i, i % 25 == 0, i);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

// What a killed recorder leaves of an AVI file: the header and `chunks` video chunks, no finish.
std::vector<uint8_t> UnfinishedAviBytes(const std::string& scratch, int chunks) {
    AVI_WRITER* avi = nullptr;
    EXPECT_EQ(AviWriter_Create(&avi, scratch.c_str()), 0u);
    EXPECT_EQ(AviWriter_WriteHeader(avi), 0u);
    for (int i = 0; i < chunks; ++i) {
        std::vector<uint8_t> data(300, 0x22);
        if (i % 25 == 0) {
            const uint8_t sps[5] = {0, 0, 0, 1, 0x67};
            std::memcpy(data.data(), sps, 5);
        }
        AviWriter_WriteChunk(avi, data.data(), 300, i % 25 == 0 ? kAviChunkKeyFrame : kAviChunkVideo, 40 * i);
    }
    AviWriter_Flush(avi);
    const std::vector<uint8_t> bytes = Slurp(scratch);
    AviWriter_Destroy(avi);
    return bytes;
}

// An AVI recording as the writer leaves it before its close (`unfinished`, every chunk handed to the
// kernel) and after it (`finished`): `video` video chunks at 25 fps, each followed by an audio chunk,
// the last one left out when `lastAudio` is false; audio chunks of `audioBytes`.
struct AviStates {
    std::vector<uint8_t> unfinished, finished;
};
AviStates WriteAvi(const std::string& scratch, int video, bool lastAudio, uint32_t audioBytes = 160) {
    AviStates s;
    AVI_WRITER* avi = nullptr;
    EXPECT_EQ(AviWriter_Create(&avi, scratch.c_str()), 0u);
    const AVI_VIDEO_PARAMS v{0, 25, 352, 288};
    const AVI_AUDIO_PARAMS a{0, 1, 8000, 8000, 1, 8};
    AviWriter_SetVideoParams(avi, &v);
    AviWriter_SetAudioParams(avi, &a);
    EXPECT_EQ(AviWriter_WriteHeader(avi), 0u);
    for (int i = 0; i < video; ++i) {
        std::vector<uint8_t> data(300, static_cast<uint8_t>(i));
        const bool key = i % 25 == 0;
        if (key) {
            const uint8_t sps[5] = {0, 0, 0, 1, 0x67};
            std::memcpy(data.data(), sps, 5);
        }
        AviWriter_WriteChunk(avi, data.data(), 300, key ? kAviChunkKeyFrame : kAviChunkVideo, 5000 + 40 * i);
        if (i + 1 < video || lastAudio) AviWriter_WriteChunk(avi, data.data(), audioBytes, kAviChunkAudio, 0);
    }
    AviWriter_Flush(avi);
    s.unfinished = Slurp(scratch);
    EXPECT_EQ(AviWriter_Finish(avi), 0u);
    s.finished = Slurp(scratch);
    AviWriter_Destroy(avi);
    return s;
}

// A ".264" recording as a kill before its close leaves it (`frames`) and as its close leaves it
// (`closed`: the index header and the key frames' index after the frames): `video` video frames 40 ms
// apart, a key frame every 25, each followed by an audio frame, the last one left out when `lastAudio`
// is false.
struct ContainerStates {
    std::vector<uint8_t> frames, closed;
};
ContainerStates WriteContainer(int video, bool lastAudio) {
    ContainerStates s;
    STREAM_FILE_HEADER h{};
    SetMagic(h.magic, kStreamFileMagic);
    h.width = 352;
    h.height = 288;
    s.frames.resize(sizeof h);
    std::memcpy(s.frames.data(), &h, sizeof h);
    std::vector<KEYFRAME_INDEX_ENTRY> index(kMaxKeyFrames);
    int keys = 0;
    for (int i = 0; i < video; ++i) {
        if (i % 25 == 0) index[keys++] = {static_cast<uint32_t>(s.frames.size()), 40u * i};
        const auto v = MakeFrame(true, 5000 + 40 * i, i % 25 == 0, 2 * i);
        s.frames.insert(s.frames.end(), v.begin(), v.end());
        if (i + 1 == video && !lastAudio) break;
        const auto a = MakeFrame(false, 5000 + 40 * i, false, 2 * i + 1, 44);
        s.frames.insert(s.frames.end(), a.begin(), a.end());
    }
    INDEX_HEADER ih{};
    SetMagic(ih.magic, kIndexMagic);
    ih.indexSize = kIndexBytes;
    ih.duration = 40u * (video - 1);
    s.closed = s.frames;
    const auto* p = reinterpret_cast<const uint8_t*>(&ih);
    s.closed.insert(s.closed.end(), p, p + sizeof ih);
    p = reinterpret_cast<const uint8_t*>(index.data());
    s.closed.insert(s.closed.end(), p, p + kIndexBytes);
    return s;
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& b, size_t n) {
    return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size()))};
}

}  // namespace

// Files as a crash leaves them: each is listed once, for its frames' length (2.4 s here) from the second
// its name gives, however long after that its last bytes reached the disk (before, that time was its end:
// a file finished a minute later was listed a minute long); an unfinished AVI file gets the counts and the
// index its close would have written, for the chunks that reached the disk whole (a chunk cut at the end
// is dropped); a file with a row already, or with no video, is not listed.
TEST(RecordRecovery, CutFilesAreListedForTheirFramesAndUnfinishedAviFilesFinished) {
    ProgramFolder pf;
    const time_t now = SameDayNow();
    const struct tm t = LocalTime(now);
    const std::string day = DayFolderName(t);
    const time_t started = now - 120, lastWrite = now - 60;
    auto stored = [&](const char* kind, time_t when, const char* ext) {
        const struct tm s = LocalTime(when);
        char name[64];
        std::snprintf(name, sizeof name, "Record%st_%02d_%02d_%02d_%02d_%02d_%02d.%s", kind, s.tm_year % 100,
                      s.tm_mon + 1, s.tm_mday, s.tm_hour, s.tm_min, s.tm_sec, ext);
        return "D:\\MediaRecord\\" + day + "\\cam-80-1\\" + name;
    };
    const std::vector<uint8_t> container = ContainerBytes(60);
    const std::vector<uint8_t> cleanAvi = UnfinishedAviBytes(pf.dir.Path() + "/a.avi", 60);
    std::vector<uint8_t> tornAvi = cleanAvi;
    tornAvi.resize(tornAvi.size() - 100);
    // A kill between a chunk's header and its data: the header alone is the cut chunk.
    std::vector<uint8_t> headerOnlyAvi = cleanAvi;
    headerOnlyAvi.insert(headerOnlyAvi.end(), {'0', '0', 'd', 'c', 0x88, 0x13, 0, 0});
    std::vector<uint8_t> tornContainer = container;
    tornContainer.resize(tornContainer.size() - 50);

    struct Case {
        std::string path;
        std::vector<uint8_t> bytes;
        bool listed;
        int kind;
        time_t start;
    };
    const Case cases[] = {
        {stored("N", started, "264"), tornContainer, true, kRecordManual, started},
        {stored("A", started + 10, "avi"), cleanAvi, true, kRecordAlarm, started + 10},
        {stored("P", started + 20, "avi"), tornAvi, true, kRecordPlan, started + 20},
        {stored("N", started + 30, "264"), std::vector<uint8_t>(container.begin(), container.begin() + 16),
         false, 0, started + 30},
        {stored("P", started + 50, "avi"), headerOnlyAvi, true, kRecordPlan, started + 50},
    };
    // One file has its row already (its recorder closed it, then the program died).
    const std::string closed = stored("N", started + 40, "264");
    {
        auto m = pf.Start();
        FILE_RECORD_INFO info;
        AnsiToWide(closed.c_str(), info.path, kPathChars);
        info.kind = 1;
        info.start = SecondOfDayOf(started + 40);
        info.end = info.start + 2;
        info.size = static_cast<float>(container.size() / 1048576.0);
        ASSERT_EQ(m->AddFileInfo(&info), 0);
    }
    ASSERT_EQ(pf.Rows().size(), 1u);
    Write(pf.Local(closed), container);
    for (const Case& c : cases) {
        Write(pf.Local(c.path), c.bytes);
        SetModified(pf.Local(c.path), lastWrite);
    }

    pf.Start();  // the next start lists what the crash left
    const std::vector<FileRow> rows = pf.Rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const FileRow& r) { return r.path == c.path; });
        ASSERT_EQ(row != rows.end(), c.listed);
        if (!c.listed) continue;
        EXPECT_EQ(row->kind, c.kind);
        EXPECT_EQ(row->date, day);
        EXPECT_EQ(row->start, SecondOfDayOf(c.start));
        EXPECT_EQ(row->end, SecondOfDayOf(c.start) + 2);
    }
    EXPECT_EQ(rows.size(), 5u);  // the closed file's row and four recovered ones

    // Both AVI files now carry the counts and idx1 where a close would have put them; the torn one lost
    // only its cut last chunk, and every frame left reads back.
    struct AviCase {
        const Case& c;
        size_t wholeBytes;  // the file up to its last whole chunk
        uint32_t chunks;
    } avis[] = {{cases[1], cleanAvi.size(), 60}, {cases[2], cleanAvi.size() - 308, 59},
                {cases[4], cleanAvi.size(), 60}};
    for (const AviCase& a : avis) {
        SCOPED_TRACE(a.c.path);
        const std::vector<uint8_t> avi = Slurp(pf.Local(a.c.path));
        ASSERT_EQ(avi.size(), a.wholeBytes + 8 + a.chunks * 16);
        EXPECT_TRUE(std::equal(avi.begin() + kAviFirstChunkOffset, avi.begin() + a.wholeBytes,
                               cleanAvi.begin() + kAviFirstChunkOffset));
        EXPECT_EQ(std::memcmp(avi.data() + a.wholeBytes, "idx1", 4), 0);
        EXPECT_EQ(U32(avi, kAviTotalFramesOffset), a.chunks);
        EXPECT_EQ(U32(avi, kAviVideoLengthOffset), a.chunks);
        EXPECT_EQ(U32(avi, kAviMoviSizeOffset), a.wholeBytes - kAviFirstChunkOffset + 4);
        EXPECT_EQ(U32(avi, kAviRiffSizeOffset), avi.size() - 8);
        AVI_READER* reader = nullptr;
        ASSERT_EQ(AviReader_Open(&reader, pf.Local(a.c.path).c_str()), 0u);
        EXPECT_TRUE(reader->indexValid);
        EXPECT_EQ(reader->keyFrames.size(), 3u);
        uint32_t read = 0;
        AVI_FRAME frame{};
        while (AviReader_ReadFrame(reader, &frame) == 0) ++read;
        EXPECT_EQ(read, a.chunks);
        AviReader_Close(reader);
    }
    // The torn ".264" file is finished too, without its cut last frame; the one with only a header is gone.
    const ReadFile torn = ReadContainer(pf.Local(cases[0].path));
    EXPECT_TRUE(torn.ok) << torn.error;
    EXPECT_EQ(torn.frames.size(), 59u);
    EXPECT_FALSE(fs::exists(pf.Local(cases[3].path)));

    pf.Start();  // nothing is listed twice
    EXPECT_EQ(pf.Rows().size(), 5u);
}

// A recording cut by a kill at each point of its writing, in both formats. After the next start every
// file that holds a frame is listed and is exactly what the writer's close makes of the frames that
// reached the disk whole: header sizes and counts, the index, and the frames. A file that holds no
// frame is removed, and zeros that a power loss left after the last whole frame are dropped (before, such
// a file was listed unfinished, without an index or counts). The close used to write the AVI movi size (by which readers know a finished file)
// before idx1, so a close cut between the two left a file that claimed an index it did not have: it is
// repaired as well.
TEST(RecordRecovery, FilesCutAtEachPointOfTheirWritingAreFinishedOrRemoved) {
    ProgramFolder pf;
    const time_t now = SameDayNow();
    const std::string day = DayFolderName(LocalTime(now));
    const time_t lastWrite = now - 60;
    const AviStates avi = WriteAvi(pf.dir.Path() + "/a.avi", 60, true);
    const AviStates aviCut = WriteAvi(pf.dir.Path() + "/b.avi", 60, false);
    // Odd audio chunks carry a pad byte that the writer's audio count leaves out.
    const AviStates aviOdd = WriteAvi(pf.dir.Path() + "/c.avi", 60, true, 161);
    const size_t chunksEnd = avi.unfinished.size();
    // What the close of before wrote first: the counts and the movi size, then idx1, then the RIFF size.
    auto oldClose = [&](size_t indexBytes) {
        std::vector<uint8_t> b = avi.unfinished;
        for (uint32_t at :
             {kAviTotalFramesOffset, kAviVideoLengthOffset, kAviAudioLengthOffset, kAviMoviSizeOffset})
            std::memcpy(b.data() + at, avi.finished.data() + at, 4);
        b.insert(b.end(), avi.finished.begin() + chunksEnd, avi.finished.begin() + chunksEnd + indexBytes);
        return b;
    };
    // What the close writes now: idx1, then the counts and sizes, the movi size last.
    auto newClose = [&](size_t indexBytes, bool counts) {
        std::vector<uint8_t> b = Prefix(avi.finished, chunksEnd + indexBytes);
        std::memcpy(b.data() + kAviMoviSizeOffset, avi.unfinished.data() + kAviMoviSizeOffset, 4);
        if (!counts)
            for (uint32_t at :
                 {kAviTotalFramesOffset, kAviVideoLengthOffset, kAviAudioLengthOffset, kAviRiffSizeOffset})
                std::memcpy(b.data() + at, avi.unfinished.data() + at, 4);
        return b;
    };
    const size_t idx1Bytes = avi.finished.size() - chunksEnd;
    const ContainerStates ts = WriteContainer(60, true);
    const ContainerStates tsCut = WriteContainer(60, false);
    // A power loss can leave the file's new size on the disk without the data written into it: zeros.
    auto zeroTail = [](std::vector<uint8_t> b) {
        b.resize(b.size() + 5000, 0);
        return b;
    };

    struct Case {
        const char* name;
        const char* ext;
        std::vector<uint8_t> bytes;
        const std::vector<uint8_t>* expected;  // null: removed
    };
    const Case cases[] = {
        {"nothing written", "avi", {}, nullptr},
        {"right after the header", "avi", Prefix(avi.unfinished, kAviFirstChunkOffset), nullptr},
        {"inside the first chunk", "avi", Prefix(avi.unfinished, kAviFirstChunkOffset + 100), nullptr},
        {"inside the data", "avi", Prefix(avi.unfinished, chunksEnd - 100), &aviCut.finished},
        {"between two chunks", "avi", avi.unfinished, &avi.finished},
        {"after the data size, before idx1", "avi", oldClose(0), &avi.finished},
        {"inside idx1, after the data size", "avi", oldClose(8 + 16 * 50 + 5), &avi.finished},
        {"after idx1, before the RIFF size", "avi", oldClose(idx1Bytes), &avi.finished},
        {"inside idx1", "avi", newClose(8 + 16 * 50 + 5, false), &avi.finished},
        {"inside the close, after idx1", "avi", newClose(idx1Bytes, true), &avi.finished},
        {"closed, not yet listed", "avi", avi.finished, &avi.finished},
        {"closed with odd audio chunks, not yet listed", "avi", aviOdd.finished, &aviOdd.finished},
        {"zeros after the last whole chunk", "avi", zeroTail(avi.unfinished), &avi.finished},
        {"nothing written", "264", {}, nullptr},
        {"right after the header", "264", Prefix(ts.frames, sizeof(STREAM_FILE_HEADER)), nullptr},
        {"inside the first frame", "264", Prefix(ts.frames, sizeof(STREAM_FILE_HEADER) + 100), nullptr},
        {"inside the data", "264", Prefix(ts.frames, ts.frames.size() - 50), &tsCut.closed},
        {"between two frames", "264", ts.frames, &ts.closed},
        {"inside the index header", "264", Prefix(ts.closed, ts.frames.size() + 10), &ts.closed},
        {"inside the index", "264", Prefix(ts.closed, ts.frames.size() + 16 + 50000), &ts.closed},
        {"closed, not yet listed", "264", ts.closed, &ts.closed},
        {"zeros after the last whole frame", "264", zeroTail(ts.frames), &ts.closed},
    };
    std::vector<std::string> paths;
    std::vector<int> starts;
    for (size_t i = 0; i < std::size(cases); ++i) {
        starts.push_back(SecondOfDayOf(now - 600 + 10 * static_cast<time_t>(i)));
        const struct tm s = LocalTime(now - 600 + 10 * static_cast<time_t>(i));
        char name[64];
        std::snprintf(name, sizeof name, "RecordNt_%02d_%02d_%02d_%02d_%02d_%02d.%s", s.tm_year % 100,
                      s.tm_mon + 1, s.tm_mday, s.tm_hour, s.tm_min, s.tm_sec, cases[i].ext);
        paths.push_back("D:\\MediaRecord\\" + day + "\\cam-80-1\\" + name);
        Write(pf.Local(paths[i]), cases[i].bytes);
        SetModified(pf.Local(paths[i]), lastWrite);
    }

    pf.Start();
    const std::vector<FileRow> rows = pf.Rows();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.name) + " (" + c.ext + ")");
        const std::string local = pf.Local(paths[i]);
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const FileRow& r) { return r.path == paths[i]; });
        if (!c.expected) {
            EXPECT_EQ(row, rows.end());
            EXPECT_FALSE(fs::exists(local));
            continue;
        }
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->start, starts[i]);
        EXPECT_EQ(row->end, starts[i] + 2);  // 60 frames at 25 fps
        const std::vector<uint8_t> got = Slurp(local);
        EXPECT_EQ(got.size(), c.expected->size());
        EXPECT_TRUE(got == *c.expected);
        // Read back by the readers: all 60 video frames, the 3 key frames from the index.
        if (std::string(c.ext) == "avi") {
            AVI_READER* reader = nullptr;
            ASSERT_EQ(AviReader_Open(&reader, local.c_str()), 0u);
            EXPECT_TRUE(reader->indexValid);
            EXPECT_EQ(reader->keyFrames.size(), 3u);
            AviReader_Close(reader);
            EXPECT_EQ(U32(got, kAviTotalFramesOffset), 60u);
            EXPECT_EQ(U32(got, kAviRiffSizeOffset), got.size() - 8);
        } else {
            const ReadFile r = ReadContainer(local);
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.keyFrames, 3);
            EXPECT_EQ(r.duration, 40u * 59);
            EXPECT_EQ(
                std::count_if(r.frames.begin(), r.frames.end(), [](const ReadFrame& f) { return f.video; }),
                60);
        }
    }
    EXPECT_EQ(rows.size(), 16u);
    pf.Start();  // nothing is listed twice, nothing more changes
    EXPECT_EQ(pf.Rows().size(), 16u);
}

namespace {

class EngineCrashTest : public SimFixture {
  protected:
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (out >= 0) close(out);
        SimFixture::TearDown();
        for (auto& d : g_DeviceTable) d = DEVICE_INFO{};
        g_RecordDrive = -1;
    }
    // Starts the recorder process and waits until its file is open.
    bool StartRecorder(const std::string& folder, int format) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const std::string program = SUITE_RECORD_CHILD;
        const std::string port = std::to_string(Port(0)), fmt = std::to_string(format);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()),
                        const_cast<char*>(port.c_str()), const_cast<char*>(fmt.c_str()), nullptr};
        const int r = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        out = pipeFds[0];
        if (r != 0) return false;
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (got.find("recording\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 500) <= 0) continue;
            char buf[256];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            got.append(buf, static_cast<size_t>(n));
        }
        return got.find("recording\n") != std::string::npos;
    }

    pid_t child = -1;
    int out = -1;
};

int AuthAdmin(REWINDO_HANDLE, const char* user, const char* password, void*) {
    return std::string(user) == "admin" && std::string(password) == "secret" ? 0 : 1;
}

}  // namespace

// kill -9 of a process recording from camsim, in both formats: after the restart the file is listed
// with an end within a second or two of the kill, plays through the player to within a second of it,
// and the recording server streams it.
TEST_F(EngineCrashTest, ARecordingCutByKillNineIsListedPlaysAndStreamsAfterTheRestart) {
    StartSim(1, 1, "secret");
    for (const int format : {kRecordFormatStream, kRecordFormatAvi}) {
        SCOPED_TRACE(format == kRecordFormatAvi ? "AVI" : "stream container");
        ProgramFolder pf;
        ASSERT_TRUE(StartRecorder(pf.folder, format));
        const auto opened = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        const auto recorded = std::chrono::steady_clock::now() - opened;
        const time_t killedAt = Now();
        ASSERT_EQ(kill(child, SIGKILL), 0);
        waitpid(child, nullptr, 0);
        child = -1;
        close(out);
        out = -1;
        ASSERT_TRUE(pf.Rows().empty());

        auto manager = pf.Start();
        const std::vector<FileRow> rows = pf.Rows();
        ASSERT_EQ(rows.size(), 1u);
        const FileRow& row = rows[0];
        EXPECT_EQ(row.kind, kRecordManual);
        EXPECT_EQ(row.path.substr(row.path.size() - 4), format == kRecordFormatAvi ? ".avi" : ".264");
        EXPECT_LE(row.end, SecondOfDayOf(killedAt));
        EXPECT_GE(row.end, SecondOfDayOf(killedAt) - 2);
        const std::string local = pf.Local(row.path);
        if (format == kRecordFormatAvi) {
            // Finished as a close would have: the movi size set and the index read from the file.
            AVI_READER* reader = nullptr;
            ASSERT_EQ(AviReader_Open(&reader, local.c_str()), 0u);
            EXPECT_TRUE(reader->indexValid);
            AviReader_Close(reader);
            const int fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
            AVI_HEADER head{};
            EXPECT_EQ(AviReader_ReadHeader(fd, &head), 0u);
            EXPECT_NE(head.moviSize, 0u);
            close(fd);
        }

        // The player plays it to within a second of the kill (the pre-record second comes on top).
        QVP_HANDLE player = 0;
        ASSERT_EQ(QVP_Create(&player), 0);
        ASSERT_EQ(QVP_OpenFile(player, local.c_str(), 0), 0);
        const int seconds = QVP_GetTimes(player, nullptr);
        EXPECT_GE(seconds, std::chrono::duration_cast<std::chrono::seconds>(recorded).count() - 1);
        QVP_Destroy(player);

        // The recording server streams it: a stream header, then frames from a key frame on.
        const std::string ini = pf.folder + "/Config.ini";
        std::ofstream(ini) << "[DRIVES]\nD=" << pf.folder << "/D\n[REWINDO]\nLISTEN=127.0.0.1\n";
        REWINDO_HANDLE server = nullptr;
        ASSERT_EQ(Rewindo_Init(&server), 0);
        ASSERT_EQ(Rewindo_LoadSettings(server, ini.c_str()), 0);
        ASSERT_EQ(Rewindo_SetAuthCallBack(server, AuthAdmin, nullptr), 0);
        uint16_t port = 0;
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            // A port the system just handed out is free.
            const uint16_t candidate = FreeLoopbackPort();
            if (Rewindo_Start(server, candidate) == 0) port = candidate;
        }
        ASSERT_NE(port, 0);
        Viewer session, stream;
        Reply reply;
        ASSERT_TRUE(session.Login(port, "admin", "secret", &reply));
        ASSERT_EQ(reply.value, 0);
        ASSERT_TRUE(stream.Open(port, row.path, &reply));
        ASSERT_EQ(reply.value, 0);
        const Bytes bytes = stream.ReadToEnd();
        session.Close();
        stream.Close();
        EXPECT_EQ(Rewindo_Cleanup(server), 0);
        ASSERT_GT(bytes.size(), sizeof(STREAM_FILE_HEADER) + sizeof(FRAME_HEADER));
        int video = 0;
        for (size_t pos = sizeof(STREAM_FILE_HEADER); pos + sizeof(FRAME_HEADER) <= bytes.size();) {
            FRAME_HEADER h;
            std::memcpy(&h, bytes.data() + pos, sizeof h);
            if (!HasMagic(h.magic, kVideoFrameMagic) && !HasMagic(h.magic, kAudioFrameMagic)) break;
            if (HasMagic(h.magic, kVideoFrameMagic) && video++ == 0) {
                EXPECT_EQ(h.keyFlag, 1u);
            }
            pos += sizeof h + h.length;
        }
        EXPECT_GE(video, 25 * 2);
        manager.reset();
    }
}

// A camera sending 10 frames per second, recorded to AVI and cut by kill -9: the file comes back with
// the rate its close would have measured, 10 fps, not the 25 every file is created with, so it does not
// play 2.5 times too fast.
TEST_F(EngineCrashTest, AnAviRecordingOfATenFpsCameraCutByKillNineKeepsItsRate) {
    StartSim(1, 1, "secret");
    for (const char* stream : {"main", "sub"}) {
        std::string reply;
        ASSERT_TRUE(device->Command({"set", "0", "video_encode.frameRate", stream, "10"}, &reply));
        ASSERT_EQ(reply.rfind("ok", 0), 0u) << reply;
    }
    ProgramFolder pf;
    ASSERT_TRUE(StartRecorder(pf.folder, kRecordFormatAvi));
    // Several of the camera's frames in the file before the kill.
    auto recorded = [&] {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(pf.folder + "/D", ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".avi") return it->file_size(ec);
        return std::uintmax_t{0};
    };
    ASSERT_TRUE(WaitUntil([&] { return recorded() > kAviFirstChunkOffset + 64 * 1024; }, 60000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    waitpid(child, nullptr, 0);
    child = -1;

    pf.Start();
    const std::vector<FileRow> rows = pf.Rows();
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<uint8_t> avi = Slurp(pf.Local(rows[0].path));
    ASSERT_GT(avi.size(), kAviFirstChunkOffset);
    EXPECT_EQ(U32(avi, kAviUsecPerFrameOffset), 100000u);
    EXPECT_EQ(U32(avi, kAviVideoRateOffset), 10u);
    EXPECT_GE(U32(avi, kAviTotalFramesOffset), 2u);
}

namespace {

const FileRow* RowAt(const std::vector<FileRow>& rows, const std::string& path) {
    for (const FileRow& r : rows)
        if (r.path == path) return &r;
    return nullptr;
}

// The hard disk log's rows (TYPE 1, EVENT 3) of a program folder, as "CONTENT | ABOUT".
std::vector<std::string> DiskLogRows(const ProgramFolder& pf) {
    std::vector<std::string> rows;
    CDbConnection db;
    if (db.Open(MakeConnectionString(pf.folder + "/data.mdb")) != 1) return rows;
    CDbRecordset rs(&db);
    if (rs.Open("select CONTENT, ABOUT from LOGS where TYPE = 1 and EVENT = 3 order by ID") != 1) return rows;
    for (; !rs.IsEOF(); rs.MoveNext()) rows.push_back(rs.GetText("CONTENT") + " | " + rs.GetText("ABOUT"));
    return rows;
}

void AddRow(CChannelManager& m, const std::string& stored, int kind, int start, int end, double bytes) {
    FILE_RECORD_INFO info;
    AnsiToWide(stored.c_str(), info.path, kPathChars);
    info.kind = kind;
    info.start = start;
    info.end = end;
    info.size = static_cast<float>(bytes / 1048576.0);
    ASSERT_EQ(m.AddFileInfo(&info), 0);
}

}  // namespace

// A file cut by a crash in a day folder that a wrong clock named, long past or ahead, is finished and
// listed like one of this week. Before, only the seven days before the clock's today were looked at: such
// a file kept its journal, stayed unlisted, and its day was recycled first.
TEST(RecordRecovery, CutFilesAreFinishedAndListedWhateverDayTheirFolderNames) {
    ProgramFolder pf;
    const time_t now = Now();
    const time_t days[] = {now - 40 * 86400, now - 3 * 365 * 86400, now + 400 * 86400};
    struct Placed {
        std::string stored;
        bool avi;
    };
    // A file of an old day with its row (and no journal) is taken as closed and left as it is.
    const CutRecording closedCut = MakeCutRecording(false, 30, pf.dir.Path() + "/scratch.avi");
    const std::string closed = CutRecordingPath('D', days[0] - 100, false);
    {
        auto m = pf.Start();
        AddRow(*m, closed, kRecordManual, SecondOfDayOf(days[0] - 100), SecondOfDayOf(days[0] - 100) + 1,
               static_cast<double>(closedCut.bytes.size()));
    }
    PlaceCutRecording(pf.Local(closed), closedCut);
    std::vector<Placed> placed;
    for (const bool avi : {false, true}) {
        const CutRecording cut = MakeCutRecording(avi, 60, pf.dir.Path() + "/scratch.avi");
        for (const time_t day : days) {
            placed.push_back({CutRecordingPath('D', day + (avi ? 10 : 0), avi), avi});
            PlaceCutRecording(pf.Local(placed.back().stored), cut);
        }
    }

    pf.Start();
    const std::vector<FileRow> rows = pf.Rows();
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.stored);
        const FileRow* row = RowAt(rows, p.stored);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->date, SplitStoredPath(p.stored)[2]);
        const int start = std::stoi(p.stored.substr(p.stored.size() - 12, 2)) * 3600 +
                          std::stoi(p.stored.substr(p.stored.size() - 9, 2)) * 60 +
                          std::stoi(p.stored.substr(p.stored.size() - 6, 2));
        EXPECT_EQ(row->start, start);
        EXPECT_EQ(row->end, start + 2);
        const std::string local = pf.Local(p.stored);
        EXPECT_FALSE(fs::exists(AviJournalPath(local)));
        if (p.avi) {
            EXPECT_NE(U32(Slurp(local), kAviMoviSizeOffset), 0u);
        } else {
            const ReadFile r = ReadContainer(local);
            EXPECT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.keyFrames, 3);
        }
    }
    EXPECT_EQ(rows.size(), placed.size() + 1);
    EXPECT_TRUE(Slurp(pf.Local(closed)) == closedCut.bytes);
}

// A recovered file is listed as its writer would have listed it: for its frames' length, not up to when
// its bytes last changed (a file finished at the next start used to be listed up to that start, a copy
// put back from a backup up to when it was copied), and never starting before the camera's row before it
// ends (a file recovered after a kill overlapped that row by a second).
TEST(RecordRecovery, ARecoveredFileIsListedForItsFramesAfterTheRowBeforeIt) {
    for (const bool avi : {false, true}) {
        SCOPED_TRACE(avi ? "AVI" : "stream container");
        ProgramFolder pf;
        const time_t base = SameDayNow() - 800;
        const int s = SecondOfDayOf(base);
        const CutRecording cut = MakeCutRecording(avi, 60, pf.dir.Path() + "/scratch.avi");
        // The row before: its file closed at s + 30.
        const std::string before = CutRecordingPath('D', base, avi),
                          overlapping = CutRecordingPath('D', base + 29, avi),
                          copied = CutRecordingPath('D', base + 100, avi);
        {
            auto m = pf.Start();
            AddRow(*m, before, kRecordManual, s, s + 30, static_cast<double>(cut.bytes.size()));
        }
        Write(pf.Local(before), cut.bytes);
        PlaceCutRecording(pf.Local(overlapping), cut);
        PlaceCutRecording(pf.Local(copied), cut);
        SetModified(pf.Local(copied), base + 1700);
        pf.Start();
        const std::vector<FileRow> rows = pf.Rows();
        ASSERT_EQ(rows.size(), 3u);
        const FileRow* o = RowAt(rows, overlapping);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->start, s + 30);
        EXPECT_EQ(o->end, s + 31);  // 2.4 s of frames from s + 29
        const FileRow* c = RowAt(rows, copied);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->start, s + 100);
        EXPECT_EQ(c->end, s + 102);
    }
}

// At the start the rows of the last days are checked against their files: a row whose file is gone or
// empty, or holds no whole frame, is dropped, and one whose file is shorter than the row says ends where
// the file's frames end, with the file's size; each with a hard disk log row naming the file. A whole file
// keeps its row, and so does a file on a drive whose disk is away. Before, such rows pointed at nothing
// and the time bar offered what no file held.
TEST(RecordRecovery, RowsOfTheLastDaysAreMendedToWhatTheirFilesHoldOrDropped) {
    for (const bool avi : {false, true}) {
        SCOPED_TRACE(avi ? "AVI" : "stream container");
        ProgramFolder pf;
        g_DriveTable.Set('E', pf.folder + "/E");  // away: its folder is missing
        const time_t base = SameDayNow() - 800;
        const int s = SecondOfDayOf(base);
        // A whole file of 60 frames, as its close left it.
        const AviStates aviStates = WriteAvi(pf.dir.Path() + "/w.avi", 60, true);
        const ContainerStates containerStates = WriteContainer(60, true);
        const std::vector<uint8_t>& whole = avi ? aviStates.finished : containerStates.closed;
        const size_t headerBytes = avi ? kAviFirstChunkOffset : sizeof(STREAM_FILE_HEADER);
        const size_t framesEnd = avi ? aviStates.unfinished.size() : containerStates.frames.size();
        struct Case {
            const char* name;
            std::optional<std::vector<uint8_t>> bytes;  // none: no file
            const char* log;                            // null: the row is kept as it is
            int end;                                    // the row's end after the start, 0: dropped
        };
        const Case cases[] = {
            {"whole", whole, nullptr, 30},
            {"missing", std::nullopt, "The recording file is missing; its row is removed", 0},
            {"empty", std::vector<uint8_t>{}, "The recording file is empty; its row is removed", 0},
            {"cut to 20 of its frames", Prefix(whole, headerBytes + (framesEnd - headerBytes) / 3),
             "The recording file is shorter than its row; its row is mended", 0},
            {"cut inside its first frame", Prefix(whole, headerBytes + 10),
             "The recording file holds no whole frame; its row is removed", 0},
        };
        std::vector<std::string> paths;
        {
            auto m = pf.Start();
            for (size_t i = 0; i < std::size(cases); ++i) {
                const time_t named = base + 60 * static_cast<time_t>(i);
                paths.push_back(CutRecordingPath('D', named, avi));
                if (cases[i].bytes) Write(pf.Local(paths.back()), *cases[i].bytes);
                AddRow(*m, paths.back(), kRecordManual, SecondOfDayOf(named), SecondOfDayOf(named) + 30,
                       static_cast<double>(whole.size()));
            }
            AddRow(*m, CutRecordingPath('E', base, avi), kRecordManual, s, s + 30,
                   static_cast<double>(whole.size()));
        }
        pf.Start();
        const std::vector<FileRow> rows = pf.Rows();
        const std::vector<std::string> logs = DiskLogRows(pf);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            const FileRow* row = RowAt(rows, paths[i]);
            const int start = s + 60 * static_cast<int>(i);
            if (c.log)
                EXPECT_EQ(std::count(logs.begin(), logs.end(), std::string(c.log) + " | " + paths[i]), 1)
                    << ::testing::PrintToString(logs);
            if (c.end == 30) {
                ASSERT_NE(row, nullptr);
                EXPECT_EQ(row->end, start + 30);
            } else if (std::string(c.name).starts_with("cut to")) {
                ASSERT_NE(row, nullptr);
                const uint64_t size = fs::file_size(pf.Local(paths[i]));
                EXPECT_NEAR(std::stod(row->size) * 1048576.0, static_cast<double>(size), 1.0);
                // 20 frames at 25 fps: 0.8 s, listed for a second.
                EXPECT_EQ(row->end, start + 1);
                EXPECT_EQ(row->start, start);
            } else {
                EXPECT_EQ(row, nullptr);
            }
        }
        EXPECT_NE(RowAt(rows, CutRecordingPath('E', base, avi)), nullptr);
        EXPECT_FALSE(fs::exists(pf.Local(paths[2])));  // the empty file, rowless now, is removed
    }
}
