// The recording drive as the soak measures it after a brim: which files are finished, which are still
// written, which journals are left; and what the scan reads from an AVI file's header.
#include "tools/soak/brim_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "db/tests/db_fixture.h"
#include "media/avi_writer.h"
#include "media/media_format.h"
#include "tools/soak/avi_scan.h"

namespace {

namespace fs = std::filesystem;

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SetMtime(const std::string& path, double secondsAgo) {
    fs::last_write_time(path, fs::file_time_type::clock::now() -
                                  std::chrono::duration_cast<fs::file_time_type::duration>(
                                      std::chrono::duration<double>(secondsAgo)));
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

class SoakBrimState : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        m_day = m_dir + "/D/MediaRecord/2026_12_17/127.0.0.1-37777-1";
        fs::create_directories(m_day);
    }
    void TearDown() override { RemoveTree(m_dir); }

    // A recording as the record writer makes it: 10 fps by its frames' times, G.711 sound. `finished`:
    // closed whole; else as a writer leaves it while it writes (its journal beside it, no movi size).
    std::string Avi(const std::string& name, bool finished) {
        const std::string path = m_day + "/" + name;
        AVI_WRITER* avi = nullptr;
        EXPECT_EQ(AviWriter_Create(&avi, path.c_str()), 0u);
        const AVI_VIDEO_PARAMS v{0, 25, 352, 288};
        const AVI_AUDIO_PARAMS a{0, 1, 8000, 8000, 1, 8};
        AviWriter_SetVideoParams(avi, &v);
        AviWriter_SetAudioParams(avi, &a);
        EXPECT_EQ(AviWriter_WriteHeader(avi), 0u);
        const std::vector<uint8_t> picture = {0, 0, 0, 1, 0x65, 1, 2, 3}, sound(800, 0xd5);
        for (uint32_t i = 0; i < 30; ++i) {
            AviWriter_WriteChunk(avi, picture.data(), static_cast<uint32_t>(picture.size()),
                                 i % 10 == 0 ? kAviChunkKeyFrame : kAviChunkVideo, i * 100);
            AviWriter_WriteChunk(avi, sound.data(), static_cast<uint32_t>(sound.size()), kAviChunkAudio, 0);
        }
        EXPECT_EQ(AviWriter_Flush(avi), 0u);
        if (!finished) {
            // What is on the disk now, journal and all, stays; the writer's own file goes.
            fs::copy_file(path, path + ".cut");
            fs::copy_file(AviJournalPath(path), AviJournalPath(path + ".cut"));
        }
        AviWriter_Destroy(avi);
        if (finished) return path;
        fs::remove(path);
        fs::rename(path + ".cut", path);
        fs::rename(AviJournalPath(path + ".cut"), AviJournalPath(path));
        return path;
    }

    // A ".264" recording, with its index trailer when closed.
    std::string StreamFile(const std::string& name, bool closed) {
        std::vector<uint8_t> bytes(sizeof(STREAM_FILE_HEADER) + sizeof(FRAME_HEADER) + 8, 0);
        SetMagic(bytes.data(), kStreamFileMagic);
        SetMagic(bytes.data() + sizeof(STREAM_FILE_HEADER), kVideoFrameMagic);
        bytes[sizeof(STREAM_FILE_HEADER) + 4] = 8;
        if (closed) {
            std::vector<uint8_t> trailer(kIndexTrailerBytes, 0);
            SetMagic(trailer.data(), kIndexMagic);
            bytes.insert(bytes.end(), trailer.begin(), trailer.end());
        }
        const std::string path = m_day + "/" + name;
        Write(path, bytes);
        return path;
    }

    std::string m_dir, m_day;
};

TEST_F(SoakBrimState, AFileIsFinishedWithItsMoviSizeAndIndexAndWithoutItsJournal) {
    const std::string whole = Avi("RecordPt_26_12_17_10_00_00.avi", true);
    const std::string cut = Avi("RecordPt_26_12_17_10_02_00.avi", false);
    EXPECT_TRUE(RecordingFinished(whole));
    EXPECT_FALSE(RecordingFinished(cut));
    // Its journal gone, a cut file still lacks its movi size and index.
    fs::remove(AviJournalPath(cut));
    EXPECT_FALSE(RecordingFinished(cut));
    // A journal beside a finished file says it was never finished.
    Write(AviJournalPath(whole), {'A', 'V', 'J', '1'});
    EXPECT_FALSE(RecordingFinished(whole));
    EXPECT_TRUE(RecordingFinished(StreamFile("RecordPt_26_12_17_10_04_00.264", true)));
    EXPECT_FALSE(RecordingFinished(StreamFile("RecordPt_26_12_17_10_06_00.264", false)));
}

TEST_F(SoakBrimState, TheScanReadsTheRateTheCloseMeasuredAndTheSoundsByteRate) {
    const AviScan scan = ScanAviLayout(Avi("RecordPt_26_12_17_10_00_00.avi", true));
    ASSERT_TRUE(scan.riffOk);
    EXPECT_TRUE(scan.moviSized);
    EXPECT_TRUE(scan.hasIndex);
    ASSERT_GT(scan.videoScale, 0u);
    EXPECT_EQ(scan.videoRate / scan.videoScale, 10u);  // 30 frames 100 ms apart
    EXPECT_EQ(scan.audioByteRate, 8000u);
    EXPECT_EQ(scan.audioBytes, 30u * 800);
    EXPECT_EQ(scan.headerFrames, 30u);
    const AviScan cut = ScanAviLayout(Avi("RecordPt_26_12_17_10_02_00.avi", false));
    EXPECT_TRUE(cut.riffOk);
    EXPECT_FALSE(cut.moviSized);
    EXPECT_EQ(cut.chunks.size(), 60u);
}

// 30 s after the space came back: the files listed at the brim as they are then, and the journals of
// files nobody writes, but not the journal of the file being written. While the drive is full nothing is
// written: a file is whole or not, and its journal is not yet left over.
TEST_F(SoakBrimState, TheMeasuresSortTheListedFilesAndFindTheJournalsLeft) {
    const std::string whole = Avi("RecordPt_26_12_17_10_00_00.avi", true);
    const std::string left = Avi("RecordPt_26_12_17_10_02_00.avi", false);
    const std::string writing = Avi("RecordPt_26_12_17_10_04_00.avi", false);
    SetMtime(left, 20);
    SetMtime(whole, 20);
    const std::string gone = m_day + "/RecordPt_26_12_17_10_06_00.avi";
    std::ofstream(m_dir + "/brim.txt") << "1700000000.250000 1000 " << whole << "\n1700000001.5 2000 " << left
                                       << "\n1700000001.5 3000 " << writing << "\n1700000001.5 400 " << gone
                                       << "\n";
    const double before = Now();
    ASSERT_EQ(MeasureBrim(m_dir, m_dir + "/D", BrimStage::kHeld), 0);
    ASSERT_EQ(MeasureBrim(m_dir, m_dir + "/D", BrimStage::kAfter), 0);
    const BrimState held = ReadBrimState(m_dir, BrimStage::kHeld);
    ASSERT_TRUE(held.measured);
    ASSERT_EQ(held.files.size(), 4u);
    EXPECT_EQ(held.files[0].state, BrimFile::kWhole);
    EXPECT_EQ(held.files[1].state, BrimFile::kUnfinished);
    EXPECT_EQ(held.files[2].state, BrimFile::kUnfinished);
    EXPECT_EQ(held.files[3].state, BrimFile::kGone);
    EXPECT_TRUE(held.journals.empty());
    const BrimState s = ReadBrimState(m_dir, BrimStage::kAfter);
    ASSERT_TRUE(s.measured);
    EXPECT_GE(s.at, before - 1);
    ASSERT_EQ(s.files.size(), 4u);
    EXPECT_EQ(s.files[0].state, BrimFile::kWhole);
    EXPECT_NEAR(s.files[0].heldMtime, 1700000000.25, 1e-3);
    EXPECT_EQ(s.files[0].path, whole);
    EXPECT_EQ(s.files[1].state, BrimFile::kUnfinished);
    EXPECT_EQ(s.files[1].heldSize, 2000u);
    EXPECT_EQ(s.files[2].state, BrimFile::kRecording);
    EXPECT_EQ(s.files[3].state, BrimFile::kGone);
    ASSERT_EQ(s.journals.size(), 1u);
    EXPECT_EQ(s.journals[0], AviJournalPath(left));
    EXPECT_FALSE(ReadBrimState(m_dir + "/D", BrimStage::kAfter).measured);
}

}  // namespace
