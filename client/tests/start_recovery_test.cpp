// A start of Vistrel finishes the recordings a kill -9 cut. What holds the name of an AVI file's journal
// is opened as the folder locks are: a pipe planted there is neither waited on nor read, and the file is
// finished as one without a journal. Before, the start waited on the pipe for good: the client never
// came up and a TERM did not end it.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "client/tests/vistrel_process.h"
#include "media/avi_writer.h"

namespace {

namespace fs = std::filesystem;

using StartRecoveryTest = VistrelProcessTest;

// What a kill leaves of an AVI recording of 50 frames, two key frames: the header and the chunks, no
// finish.
std::string CutAviBytes(const std::string& scratch) {
    AVI_WRITER* avi = nullptr;
    EXPECT_EQ(AviWriter_Create(&avi, scratch.c_str()), 0u);
    EXPECT_EQ(AviWriter_WriteHeader(avi), 0u);
    for (uint32_t i = 0; i < 50; ++i) {
        std::vector<uint8_t> data(300, 0x22);
        const bool key = i % 25 == 0;
        if (key) data[4] = 0x67;  // led by the sequence parameter set, as key frames are
        AviWriter_WriteChunk(avi, data.data(), 300, key ? kAviChunkKeyFrame : kAviChunkVideo, 40 * i);
    }
    AviWriter_Flush(avi);
    std::ifstream in(scratch, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AviWriter_Destroy(avi);
    return bytes;
}

}  // namespace

TEST_F(StartRecoveryTest, APipeInAJournalsPlaceNeitherHoldsTheStartNorKeepsTheFileUnfinished) {
    // A manual recording of today (the client runs in UTC) on the default drive D:.
    const time_t now = ::time(nullptr);
    struct tm t {};
    gmtime_r(&now, &t);
    char day[16], name[40];
    std::snprintf(day, sizeof day, "%04d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(name, sizeof name, "RecordNt_%02d_%02d_%02d_%02d_%02d_%02d.avi", t.tm_year % 100,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const std::string folder = m_dir + "/app/Drives/D/MediaRecord/" + day + "/cam-80-1";
    fs::create_directories(folder);
    const std::string avi = folder + "/" + name, journal = AviJournalPath(avi);
    std::ofstream(avi, std::ios::binary) << CutAviBytes(m_dir + "/scratch.avi");
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);

    const std::string err = m_dir + "/vistrel.err";
    const pid_t client = Start(err);
    ASSERT_TRUE(WaitForText(err, "Recording recovery: finished the unclosed file")) << Read(err);
    ASSERT_EQ(::kill(client, SIGTERM), 0);
    const int status = WaitExit(client, 90);
    ASSERT_NE(status, -1) << "still running after SIGTERM\n" << Read(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Read(err);

    // Finished by the old rules: its movi size set, idx1 after the chunks.
    const std::string bytes = Read(avi);
    ASSERT_GT(bytes.size(), kAviFirstChunkOffset + 8u);
    uint32_t movi = 0;
    std::memcpy(&movi, bytes.data() + kAviMoviSizeOffset, 4);
    ASSERT_NE(movi, 0u);
    EXPECT_EQ(bytes.compare(kAviMoviSizeOffset + 4 + movi, 4, "idx1"), 0);
    // The pipe is someone else's: left where it is.
    struct stat st {};
    ASSERT_EQ(::lstat(journal.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
