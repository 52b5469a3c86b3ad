// A recording cut by a kill that also holds damage inside (a run of zeros or of random bytes, as a bad
// sector or a torn write leaves it): the recovery steps over the damage, finishes the file with the frames
// on both sides of it, and times those after it as the camera did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "client/engine/record_repair.h"
#include "media/avi_reader.h"
#include "media/avi_writer.h"
#include "media/stream_file_walk.h"
#include "media/tests/file_damage.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 150;          // 6 s at 25 fps
constexpr uint32_t kPicture = 12000;  // bytes: the file is about 1.8 MB
constexpr uint32_t kFirstStamp = 70000;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A picture led as H.264 leads a key frame (with the sequence parameter set) or another frame, the rest of
// its bytes its number.
std::vector<uint8_t> Picture(int i) {
    std::vector<uint8_t> p(kPicture, static_cast<uint8_t>(i));
    const uint8_t lead[5] = {0, 0, 0, 1, static_cast<uint8_t>(i % 25 == 0 ? 0x67 : 0x41)};
    std::copy(lead, lead + 5, p.begin());
    return p;
}

class DamagedRecoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Memory where there is some: each finish syncs its few megabytes, which a busy disk makes slow.
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_dir = base / ("damaged_recovery_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        m_folder = open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(m_folder, 0);
    }
    void TearDown() override {
        close(m_folder);
        fs::remove_all(m_dir);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    RepairedRecording Repair(const std::string& name, bool avi) {
        return RepairRecordingAt(m_folder, name, name, avi, false, true);
    }

    fs::path m_dir;
    int m_folder = -1;
};

// The container as the record writer leaves it before its close, the last frame cut by the kill.
std::vector<uint8_t> CutContainer() {
    std::vector<uint8_t> b(sizeof(STREAM_FILE_HEADER));
    STREAM_FILE_HEADER fh{};
    SetMagic(fh.magic, kStreamFileMagic);
    fh.width = 352;
    fh.height = 288;
    std::memcpy(b.data(), &fh, sizeof fh);
    for (int i = 0; i < kFrames; ++i) {
        FRAME_HEADER h{};
        SetMagic(h.magic, kVideoFrameMagic);
        h.length = kPicture;
        h.timestamp = kFirstStamp + 40 * static_cast<uint32_t>(i);
        h.keyFlag = i % 25 == 0;
        const auto* hp = reinterpret_cast<const uint8_t*>(&h);
        b.insert(b.end(), hp, hp + sizeof h);
        const std::vector<uint8_t> p = Picture(i);
        b.insert(b.end(), p.begin(), p.end());
    }
    b.resize(b.size() - 100);
    return b;
}

TEST_F(DamagedRecoveryTest, ACutContainerWithDamageInsideIsFinishedWithTheFramesAfterIt) {
    const std::vector<uint8_t> cut = CutContainer();
    for (const DamageCase& damage : kDamageCases) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> bytes = cut;
        Damage(&bytes, MiddleOf(bytes.size(), damage), damage);
        WriteFile(Path("rec.264"), bytes);
        const RepairedRecording r = Repair("rec.264", false);
        ASSERT_TRUE(r.opened);
        EXPECT_TRUE(r.walk.playable);
        EXPECT_FALSE(r.walk.failed);
        EXPECT_EQ(r.walk.durationMs, 40u * (kFrames - 2));  // to the last whole frame, by its stamp
        // Closed now: its index trailer ends the file, and lists the key frames after the damage.
        const std::vector<uint8_t> got = Slurp(Path("rec.264"));
        ASSERT_EQ(got.size(), r.size);
        const size_t trailer = got.size() - kIndexTrailerBytes;
        EXPECT_EQ(std::memcmp(got.data() + trailer, kIndexMagic, 4), 0);
        EXPECT_EQ(U32(got, trailer + 8), 40u * (kFrames - 2));
        std::vector<uint32_t> indexed;
        for (size_t e = trailer + sizeof(INDEX_HEADER); U32(got, e) != 0; e += 8)
            indexed.push_back(U32(got, e + 4));
        EXPECT_EQ(indexed.back(), 40u * 125) << "the last key frame, after the damage";
        // The frames on both sides of the damage, with their stamps.
        auto readAt = [&](uint64_t at, void* data, size_t n) {
            if (at + n > got.size()) return false;
            std::memcpy(data, got.data() + at, n);
            return true;
        };
        std::vector<uint32_t> stamps;
        const StreamFileWalk w = WalkStreamFileFrames(
            readAt, got.size(), UINT32_MAX,
            [&](uint64_t, const FRAME_HEADER& h, bool) { stamps.push_back(h.timestamp - kFirstStamp); });
        EXPECT_TRUE(w.steppedOver);
        EXPECT_EQ(w.end, trailer);
        ASSERT_GE(stamps.size(), 2u);
        EXPECT_EQ(stamps.front(), 0u);
        EXPECT_EQ(stamps.back(), 40u * (kFrames - 2));
        EXPECT_LE(stamps.size(), kFrames - 1 - damage.bytes / kPicture);
        EXPECT_GE(stamps.size(), kFrames - 1 - damage.bytes / kPicture - 2);
    }
}

// An AVI recording as the writer leaves it at a kill: unfinished, its journal beside it, the last chunk
// cut.
struct CutAvi {
    std::vector<uint8_t> bytes, journal;
};
CutAvi WriteCutAvi(const std::string& scratch) {
    AVI_WRITER* avi = nullptr;
    EXPECT_EQ(AviWriter_Create(&avi, scratch.c_str()), 0u);
    const AVI_VIDEO_PARAMS v{0, 25, 352, 288};
    const AVI_AUDIO_PARAMS a{0, 1, 8000, 8000, 1, 8};
    AviWriter_SetVideoParams(avi, &v);
    AviWriter_SetAudioParams(avi, &a);
    EXPECT_EQ(AviWriter_WriteHeader(avi), 0u);
    const std::vector<uint8_t> sound(320, 0xD5);
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<uint8_t> p = Picture(i);
        EXPECT_EQ(
            AviWriter_WriteChunk(avi, p.data(), kPicture, i % 25 == 0 ? kAviChunkKeyFrame : kAviChunkVideo,
                                 kFirstStamp + 40 * static_cast<uint32_t>(i)),
            0u);
        EXPECT_EQ(AviWriter_WriteChunk(avi, sound.data(), 320, kAviChunkAudio, 0), 0u);
    }
    EXPECT_EQ(AviWriter_Flush(avi), 0u);
    CutAvi c{Slurp(scratch), Slurp(AviJournalPath(scratch))};
    AviWriter_Destroy(avi);
    fs::remove(scratch);
    fs::remove(AviJournalPath(scratch));
    c.bytes.resize(c.bytes.size() - 100);  // the last sound chunk cut
    return c;
}

TEST_F(DamagedRecoveryTest, ACutAviWithDamageInsideIsFinishedWithTheChunksAfterIt) {
    const CutAvi cut = WriteCutAvi(Path("scratch.avi"));
    for (const bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "with its journal" : "without a journal");
        for (const DamageCase& damage : kDamageCases) {
            SCOPED_TRACE(damage.name);
            std::vector<uint8_t> bytes = cut.bytes;
            Damage(&bytes, MiddleOf(bytes.size(), damage), damage);
            WriteFile(Path("rec.avi"), bytes);
            if (journal) WriteFile(AviJournalPath(Path("rec.avi")), cut.journal);
            const RepairedRecording r = Repair("rec.avi", true);
            ASSERT_TRUE(r.opened);
            EXPECT_TRUE(r.walk.playable);
            EXPECT_FALSE(r.walk.failed);
            EXPECT_FALSE(fs::exists(AviJournalPath(Path("rec.avi"))));
            const size_t lost = damage.bytes / (kPicture + 336);  // at least this many pictures
            // The journal places the lost chunks, and idx1 keeps their places: the file's length and the
            // times after the damage are the camera's. Without it, the pictures found are 40 ms apart.
            if (journal)
                EXPECT_EQ(r.walk.durationMs, 40u * (kFrames - 1));
            else
                EXPECT_LE(r.walk.durationMs, 40u * (kFrames - 1 - lost));

            AVI_READER* reader = nullptr;
            ASSERT_EQ(AviReader_Open(&reader, Path("rec.avi").c_str()), 0u);
            EXPECT_TRUE(reader->indexValid);
            EXPECT_EQ(reader->durationMs, r.walk.durationMs);
            AVI_FRAME f{};
            int pictures = 0;
            int64_t lastTime = 0;
            uint8_t lastLead = 0;
            while (AviReader_ReadFrame(reader, &f) == 0) {
                if (f.type != 1) continue;
                ++pictures;
                lastTime = f.timestamp / 10000;
                lastLead = f.data[6];
            }
            EXPECT_TRUE(reader->damaged);
            AviReader_Close(reader);
            EXPECT_EQ(lastLead, kFrames - 1) << "the last picture is read";
            EXPECT_LE(pictures, kFrames - static_cast<int>(lost));
            EXPECT_GE(pictures, kFrames - static_cast<int>(lost) - 2);
            if (journal) EXPECT_EQ(lastTime, 40 * kFrames);

            // Finished: the next start leaves it as it is, and tells its length by idx1.
            const std::vector<uint8_t> finished = Slurp(Path("rec.avi"));
            EXPECT_EQ(Repair("rec.avi", true).walk.durationMs, r.walk.durationMs);
            EXPECT_TRUE(Slurp(Path("rec.avi")) == finished);
        }
    }
}

}  // namespace
