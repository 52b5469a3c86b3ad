// AVI recordings at the start after a crash: a file a kill cut is finished exactly as its close would
// have finished the chunks that reached the disk (rate, key flags, audio count, a last chunk without its
// pad byte), a file whose close failed is finished though it is listed, and a file the AVI reader does
// not open is left as it is, unlisted.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "media/avi_reader.h"
#include "media/avi_writer.h"
#include "platform/text_convert.h"
#include "program_folder.h"

namespace {

namespace fs = std::filesystem;

struct Chunk {
    std::vector<uint8_t> data;
    int type;
    uint32_t ts;
};

// A writer that has written `chunks` into a new file and handed them to the kernel.
AVI_WRITER* WriteAvi(const std::string& path, const std::vector<Chunk>& chunks) {
    AVI_WRITER* avi = nullptr;
    EXPECT_EQ(AviWriter_Create(&avi, path.c_str()), 0u);
    // As the record writer opens every file: 25 fps until the close measures the rate.
    const AVI_VIDEO_PARAMS v{0, 25, 352, 288};
    const AVI_AUDIO_PARAMS a{0, 1, 8000, 8000, 1, 8};
    AviWriter_SetVideoParams(avi, &v);
    AviWriter_SetAudioParams(avi, &a);
    EXPECT_EQ(AviWriter_WriteHeader(avi), 0u);
    for (const Chunk& c : chunks)
        EXPECT_EQ(
            AviWriter_WriteChunk(avi, c.data.data(), static_cast<uint32_t>(c.data.size()), c.type, c.ts), 0u);
    EXPECT_EQ(AviWriter_Flush(avi), 0u);
    return avi;
}

// An AVI recording of `chunks` as the writer leaves it when a kill comes before its close (with its
// journal) and as its close leaves it.
struct AviRun {
    std::vector<uint8_t> unfinished, journal, finished;
};
AviRun RunWriter(const std::string& scratch, const std::vector<Chunk>& chunks) {
    AviRun r;
    AVI_WRITER* avi = WriteAvi(scratch, chunks);
    r.unfinished = Slurp(scratch);
    r.journal = Slurp(AviJournalPath(scratch));
    EXPECT_EQ(AviWriter_Finish(avi), 0u);
    r.finished = Slurp(scratch);
    AviWriter_Destroy(avi);
    std::filesystem::remove(scratch);  // the writer makes its files new only
    return r;
}

const std::vector<uint8_t> kSps = {0, 0, 0, 1, 0x67};

// `frames` video frames `stepMs` apart, a key frame (led by `keyLead`) every `keyEvery`, each followed
// by an audio chunk of `audioBytes` (none when 0).
std::vector<Chunk> Stream(int frames, uint32_t stepMs, int keyEvery, uint32_t audioBytes = 160,
                          const std::vector<uint8_t>& keyLead = kSps) {
    std::vector<Chunk> chunks;
    for (int i = 0; i < frames; ++i) {
        const bool key = i % keyEvery == 0;
        Chunk v{std::vector<uint8_t>(300, static_cast<uint8_t>(i)), key ? kAviChunkKeyFrame : kAviChunkVideo,
                5000 + stepMs * static_cast<uint32_t>(i)};
        if (key) std::copy(keyLead.begin(), keyLead.end(), v.data.begin());
        chunks.push_back(v);
        if (audioBytes != 0)
            chunks.push_back({std::vector<uint8_t>(audioBytes, static_cast<uint8_t>(i)), kAviChunkAudio, 0});
    }
    return chunks;
}

std::vector<uint8_t> WithoutLast(std::vector<uint8_t> b, size_t n) {
    b.resize(b.size() - n);
    return b;
}

// The stored path of a recording of channel 1 of cam:80 on D:, named for `when`.
std::string StoredPath(time_t when) {
    const struct tm s = LocalTime(when);
    char name[64];
    std::snprintf(name, sizeof name, "RecordNt_%02d_%02d_%02d_%02d_%02d_%02d.avi", s.tm_year % 100,
                  s.tm_mon + 1, s.tm_mday, s.tm_hour, s.tm_min, s.tm_sec);
    return "D:\\MediaRecord\\" + DayFolderName(s) + "\\cam-80-1\\" + name;
}

const FileRow* RowOf(const std::vector<FileRow>& rows, const std::string& path) {
    for (const FileRow& r : rows)
        if (r.path == path) return &r;
    return nullptr;
}

}  // namespace

// What the close takes from the writer's memory, the recovery now takes from the journal the writer
// keeps beside the file: a 10 fps camera's file used to come back at 25 fps (the rate the file is
// created with), key frames not led by the sequence parameter set lost their idx1 flag (and a frame
// that starts with one but that the camera did not flag gained it), odd audio chunks were counted with
// their pad bytes, and a last chunk whose pad byte the kill kept from the disk was dropped (the file
// removed when it was its only frame). Each file now comes back byte for byte as its close would have
// written it, and a chunk that really lacks data is still dropped.
TEST(RecordRecovery, AnUnfinishedAviFileIsFinishedExactlyAsItsCloseWouldHaveFinishedIt) {
    ProgramFolder pf;
    const std::string scratch = pf.dir.Path() + "/scratch.avi";
    const AviRun tenFps = RunWriter(scratch, Stream(40, 100, 10));
    // Key frames every 10 frames led by an access-unit delimiter, SEI or a three-byte start code, and
    // between them frames led by the sequence parameter set that the camera did not flag.
    std::vector<Chunk> leads = Stream(60, 40, 1000);
    const std::vector<std::vector<uint8_t>> keyLeads = {
        {0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x67}, {0, 0, 0, 1, 0x06, 0x05, 0x10}, {0, 0, 1, 0x67}};
    for (size_t f = 5; f < 60; f += 5) {
        Chunk& c = leads[2 * f];
        const std::vector<uint8_t>& lead = f % 10 == 0 ? keyLeads[f / 10 % 3] : kSps;
        std::copy(lead.begin(), lead.end(), c.data.begin());
        c.type = f % 10 == 0 ? kAviChunkKeyFrame : kAviChunkVideo;
    }
    const AviRun keys = RunWriter(scratch, leads);
    const AviRun oddAudio = RunWriter(scratch, Stream(50, 40, 25, 161));
    std::vector<Chunk> oddLast = Stream(30, 40, 25, 0);
    oddLast.back().data.push_back(0x7E);
    const AviRun padLast = RunWriter(scratch, oddLast);
    const AviRun padOnly = RunWriter(scratch, {{std::vector<uint8_t>(kSps.begin(), kSps.end()), 0, 5000}});
    const std::vector<Chunk> evenLast = Stream(30, 40, 25, 0);
    const AviRun cutEven = RunWriter(scratch, evenLast);
    const AviRun cutEvenKept = RunWriter(scratch, {evenLast.begin(), evenLast.end() - 1});

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes, journal;  // journal empty: a file from before the journal
        const std::vector<uint8_t>& expected;
    };
    const Case cases[] = {
        {"a 10 fps camera", tenFps.unfinished, tenFps.journal, tenFps.finished},
        {"key frames not led by the sequence parameter set", keys.unfinished, keys.journal, keys.finished},
        {"odd audio chunks", oddAudio.unfinished, oddAudio.journal, oddAudio.finished},
        {"a kill before the last chunk's pad byte", WithoutLast(padLast.unfinished, 1), padLast.journal,
         padLast.finished},
        {"a kill before the last chunk's pad byte, no journal",
         WithoutLast(padLast.unfinished, 1),
         {},
         padLast.finished},
        {"a kill before the pad byte of the only frame", WithoutLast(padOnly.unfinished, 1), padOnly.journal,
         padOnly.finished},
        {"a kill one byte before the end of an even chunk", WithoutLast(cutEven.unfinished, 1),
         cutEven.journal, cutEvenKept.finished},
    };
    const time_t now = Now();
    std::vector<std::string> paths;
    for (size_t i = 0; i < std::size(cases); ++i) {
        paths.push_back(StoredPath(now - 600 + static_cast<time_t>(i)));
        const std::string local = pf.Local(paths.back());
        Write(local, cases[i].bytes);
        if (!cases[i].journal.empty()) Write(AviJournalPath(local), cases[i].journal);
    }

    pf.Start();
    const std::vector<FileRow> rows = pf.Rows();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string local = pf.Local(paths[i]);
        EXPECT_NE(RowOf(rows, paths[i]), nullptr);
        const std::vector<uint8_t> got = Slurp(local);
        EXPECT_EQ(got.size(), cases[i].expected.size());
        EXPECT_TRUE(got == cases[i].expected);
        EXPECT_FALSE(fs::exists(AviJournalPath(local)));
    }
    // The figures a player goes by.
    const std::vector<uint8_t> ten = Slurp(pf.Local(paths[0]));
    EXPECT_EQ(U32(ten, kAviUsecPerFrameOffset), 100000u);
    EXPECT_EQ(U32(ten, kAviVideoRateOffset), 10u);
    AVI_READER* reader = nullptr;
    ASSERT_EQ(AviReader_Open(&reader, pf.Local(paths[1]).c_str()), 0u);
    const size_t flagged =
        std::count_if(leads.begin(), leads.end(), [](const Chunk& c) { return c.type == kAviChunkKeyFrame; });
    EXPECT_EQ(reader->keyFrames.size(), flagged);
    AviReader_Close(reader);

    pf.Start();  // nothing more changes
    EXPECT_EQ(pf.Rows().size(), rows.size());
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(Slurp(pf.Local(paths[i])) == cases[i].expected);
}

// A journal is read no further than the entries its file's chunks could have, each chunk taking at least
// its 8-byte header. Before, it was read to its end whatever its size: a sparse journal of 20 GB beside
// a cut recording held the start for 45 s. Here the journal's entries come after more empty ones than
// that: they are not reached, and the file is finished as one without a journal (at the 25 fps it was
// created with, not its camera's 10).
TEST(RecordRecovery, AJournalIsReadNoFurtherThanItsFilesChunksReach) {
    ProgramFolder pf;
    const AviRun tenFps = RunWriter(pf.dir.Path() + "/scratch.avi", Stream(40, 100, 10));
    std::vector<uint8_t> journal(tenFps.journal.begin(), tenFps.journal.begin() + sizeof kAviJournalMagic);
    journal.resize(journal.size() + (tenFps.unfinished.size() / 8 + 1) * sizeof(AVI_JOURNAL_ENTRY));
    journal.insert(journal.end(), tenFps.journal.begin() + sizeof kAviJournalMagic, tenFps.journal.end());
    std::vector<uint8_t> at25 = tenFps.finished;
    AviPutU32(at25.data() + kAviUsecPerFrameOffset, 40000);
    AviPutU32(at25.data() + kAviVideoRateOffset, 25);

    const std::string stored = StoredPath(Now() - 60);
    const std::string local = pf.Local(stored);
    Write(local, tenFps.unfinished);
    Write(AviJournalPath(local), journal);
    pf.Start();
    EXPECT_NE(RowOf(pf.Rows(), stored), nullptr);
    EXPECT_TRUE(Slurp(local) == at25);
    EXPECT_EQ(U32(Slurp(local), kAviVideoRateOffset), 25u);
    EXPECT_FALSE(fs::exists(AviJournalPath(local)));
}

// A close that could not finish its file (a full drive here, the file size limit) still lists it. The
// journal it leaves beside the file tells the next start that the file is unfinished: it is finished as
// the close would have finished it and keeps its one row. Before, a listed file was never looked at
// again and stayed unfinished.
TEST(RecordRecovery, AnAviFileWhoseCloseFailedIsFinishedAtTheNextStartAndKeepsItsRow) {
    ProgramFolder pf;
    const std::vector<Chunk> chunks = Stream(60, 100, 10);
    const AviRun whole = RunWriter(pf.dir.Path() + "/whole.avi", chunks);
    // The failed close, written aside while the client that lists it runs.
    const std::string aside = pf.dir.Path() + "/aside.avi";
    AVI_WRITER* avi = WriteAvi(aside, chunks);
    {
        CFileSizeLimit limit(avi->fileLength + 8 + 16 * 10);
        ASSERT_TRUE(limit.Set());
        EXPECT_EQ(AviWriter_Finish(avi), kAviErrShortWrite);
    }
    AviWriter_Destroy(avi);
    ASSERT_TRUE(fs::exists(AviJournalPath(aside)));

    const std::string stored = StoredPath(Now() - 60);
    const std::string local = pf.Local(stored);
    {
        auto client = pf.Start();
        fs::create_directories(fs::path(local).parent_path());
        fs::rename(aside, local);
        fs::rename(AviJournalPath(aside), AviJournalPath(local));
        FILE_RECORD_INFO info;
        AnsiToWide(stored.c_str(), info.path, kPathChars);
        info.kind = kRecordManual;
        info.start = 100;
        info.end = 160;
        info.size = static_cast<float>(fs::file_size(local) / 1048576.0);  // as its failed close left it
        ASSERT_EQ(client->AddFileInfo(&info), 0);
    }
    ASSERT_EQ(U32(Slurp(local), kAviMoviSizeOffset), 0u);  // unfinished

    pf.Start();
    EXPECT_TRUE(Slurp(local) == whole.finished);
    EXPECT_FALSE(fs::exists(AviJournalPath(local)));
    const std::vector<FileRow> rows = pf.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].start, 100);
    EXPECT_EQ(rows[0].end, 160);
}

// A file whose header the AVI reader refuses (a stream header of another size than 56 bytes, a frame
// time of 0) used to be given an index and a row that led nowhere. It is left byte for byte as it is,
// gets no row, and the log says why.
TEST(RecordRecovery, AnAviFileTheReaderDoesNotOpenIsLeftAsItIsUnlistedAndLogged) {
    ProgramFolder pf;
    const AviRun run = RunWriter(pf.dir.Path() + "/scratch.avi", Stream(30, 40, 25));
    struct Case {
        const char* name;
        uint32_t at, value;
    } cases[] = {{"video stream header of 48 bytes", 104, 48},
                 {"audio stream header of 64 bytes", 228, 64},
                 {"frame time 0", kAviUsecPerFrameOffset, 0}};
    const time_t now = Now();
    std::vector<std::string> paths;
    std::vector<std::vector<uint8_t>> bytes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        bytes.push_back(run.unfinished);
        AviPutU32(bytes.back().data() + cases[i].at, cases[i].value);
        paths.push_back(StoredPath(now - 600 + static_cast<time_t>(i)));
        Write(pf.Local(paths.back()), bytes.back());
    }

    testing::internal::CaptureStderr();
    pf.Start();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(pf.Rows().empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string local = pf.Local(paths[i]);
        EXPECT_TRUE(Slurp(local) == bytes[i]);
        AVI_READER* reader = nullptr;
        EXPECT_EQ(AviReader_Open(&reader, local.c_str()), kAviErrBadHeader);
        EXPECT_NE(
            log.find("left " + paths[i] +
                     " as it is and unlisted: its header is not that of a recording the AVI reader opens"),
            std::string::npos)
            << log;
    }
}
