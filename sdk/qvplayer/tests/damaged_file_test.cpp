// Recordings with damage inside (a run of zeros or of random bytes, as a bad sector or a torn write
// leaves it): the file reader steps over it, the frames after it play with their times, and the length
// the playback page shows is the whole file's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fake_pane.h"
#include "h264_fixture.h"
#include "media/tests/file_damage.h"
#include "sdk/qvplayer/media_file_reader.h"
#include "sdk/qvplayer/qvplayer.h"

namespace {

struct ReadFrame {
    bool video;
    uint32_t time;
    std::vector<uint8_t> payload;
    bool operator==(const ReadFrame&) const = default;
};

struct Opened {
    std::vector<ReadFrame> frames;
    uint32_t durationMs = 0;
    bool damaged = false;
};

Opened ReadWhole(const std::string& path) {
    Opened o;
    int error = 0;
    auto reader = CMediaFileReader::Open(path, &error);
    EXPECT_NE(reader, nullptr) << "error " << error;
    if (!reader) return o;
    MediaFrame f;
    while (reader->Next(&f)) o.frames.push_back({f.video, f.time, f.payload});
    o.durationMs = reader->DurationMs();
    o.damaged = reader->Damaged();
    return o;
}

// 150 pictures of 24 KB (6 s at 25 fps, a key frame every second), each one's bytes its own: about
// 3.6 MB, so that a run of 1 MB in the middle leaves whole frames on both sides.
std::vector<EncodedFrame> Pictures() {
    std::vector<EncodedFrame> frames(150);
    for (size_t i = 0; i < frames.size(); ++i) {
        EncodedFrame& f = frames[i];
        f.key = i % 25 == 0;
        f.data.resize(24000);
        for (size_t j = 0; j < f.data.size(); ++j) f.data[j] = static_cast<uint8_t>(i * 31 + j * 7 + j / 251);
        const uint8_t lead[5] = {0, 0, 0, 1, static_cast<uint8_t>(f.key ? 0x67 : 0x41)};
        std::copy(lead, lead + 5, f.data.begin());
    }
    return frames;
}

enum class Layout { kClosedContainer, kOpenContainer, kAviWithIndex, kUnfinishedAvi };

struct LayoutCase {
    const char* name;
    Layout layout;
    // Whether the frames after the damage keep the times they have in the undamaged file: by their
    // own timestamps or by idx1; an unfinished AVI counts only the frames it finds.
    bool keepsTimes;
};

const LayoutCase kLayouts[] = {
    {"closed container", Layout::kClosedContainer, true},
    {"unclosed container", Layout::kOpenContainer, true},
    {"AVI with idx1", Layout::kAviWithIndex, true},
    {"unfinished AVI", Layout::kUnfinishedAvi, false},
};

void WriteLayout(const std::string& path, Layout layout, const std::vector<EncodedFrame>& frames) {
    switch (layout) {
        case Layout::kClosedContainer:
        case Layout::kOpenContainer:
            WriteStreamContainer(path, 320, 240, frames, layout == Layout::kClosedContainer, 5000);
            return;
        case Layout::kAviWithIndex:
        case Layout::kUnfinishedAvi:
            WriteAviFile(path, 320, 240, frames);
            if (layout == Layout::kUnfinishedAvi) {
                // As the writer leaves a file before its close: no movi size, no idx1.
                const auto chunksEnd = std::filesystem::file_size(path) - 8 - frames.size() * 2 * 16;
                std::filesystem::resize_file(path, chunksEnd);
                const uint32_t zero = 0;
                std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
                f.seekp(318);
                f.write(reinterpret_cast<const char*>(&zero), 4);
            }
            return;
    }
}

class DamagedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("qvp_damage_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const std::string& name) { return (m_dir / name).string(); }

    std::filesystem::path m_dir;
};

TEST_F(DamagedFileTest, TheReaderStepsOverDamageAndReadsTheRestWithItsTimes) {
    const std::vector<EncodedFrame> pictures = Pictures();
    QVP_HANDLE player = 0;
    ASSERT_EQ(QVP_Create(&player), 0);
    CFakePane pane;
    QVP_SetWindow(player, &pane);
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const std::string whole = Path("whole");
        WriteLayout(whole, layout.layout, pictures);
        const Opened intact = ReadWhole(whole);
        ASSERT_EQ(intact.frames.size(), 300u);
        EXPECT_FALSE(intact.damaged);
        for (const DamageCase& damage : kDamageCases) {
            SCOPED_TRACE(damage.name);
            const std::string path = Path("damaged");
            std::filesystem::copy_file(whole, path, std::filesystem::copy_options::overwrite_existing);
            DamageFile(path, MiddleOf(std::filesystem::file_size(path), damage), damage);
            const Opened read = ReadWhole(path);
            EXPECT_TRUE(read.damaged);
            // The pictures read are those the file held, in order and with their times, less those the
            // damage touched: about one per 24 KB of it. The one it begins in keeps its whole header and
            // is read with what the damage left of its bytes. (The sound frames all hold the same bytes:
            // only their number is looked at.)
            size_t at = 0, matched = 0, touched = 0, video = 0;
            for (const ReadFrame& f : read.frames) {
                if (!f.video) continue;
                ++video;
                size_t found = at;
                while (found < intact.frames.size() && intact.frames[found].payload != f.payload) ++found;
                if (found == intact.frames.size()) {
                    ++touched;
                    continue;
                }
                at = found + 1;
                ++matched;
                if (layout.keepsTimes) EXPECT_EQ(f.time, intact.frames[found].time) << "frame " << found;
            }
            EXPECT_LE(touched, 1u);
            const size_t pair = 24200, lostPictures = 150 - matched;
            EXPECT_GE(lostPictures, damage.bytes / pair);
            EXPECT_LE(lostPictures, damage.bytes / pair + 2);
            EXPECT_LE(intact.frames.size() - read.frames.size(), 2 * (damage.bytes / pair + 2));
            ASSERT_FALSE(read.frames.empty());
            EXPECT_EQ(read.frames.back().payload, intact.frames.back().payload)
                << "the frames after the damage are read";
            // The length the playback page shows (whole seconds, rounded) is the whole file's.
            if (layout.keepsTimes) {
                EXPECT_EQ(read.durationMs, intact.durationMs);
                ASSERT_EQ(QVP_OpenFile(player, path.c_str(), 0), 0);
                int played = -1;
                EXPECT_EQ(QVP_GetTimes(player, &played), 6);  // 5960 ms
                ASSERT_EQ(QVP_CloseFile(player), 0);
            } else {
                EXPECT_EQ(read.durationMs, (video - 1) * 40);  // the pictures found, 40 ms apart
            }
        }
    }
    EXPECT_EQ(QVP_Destroy(player), 0);
}

TEST_F(DamagedFileTest, AFileWithNoWholeFrameDoesNotOpen) {
    for (const LayoutCase& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        // One picture, then damage over it and to the end.
        const std::string path = Path("lost");
        std::vector<EncodedFrame> one = Pictures();
        one.resize(1);
        WriteLayout(path, layout.layout, one);
        const bool avi = layout.layout == Layout::kAviWithIndex || layout.layout == Layout::kUnfinishedAvi;
        const size_t body = avi ? 326 : 16;
        std::filesystem::resize_file(path, body + kDamageCases[1].bytes);
        for (const DamageCase& damage : kDamageCases) {
            SCOPED_TRACE(damage.name);
            DamageFile(path, body, damage);
            int error = 0;
            EXPECT_EQ(CMediaFileReader::Open(path, &error), nullptr);
            EXPECT_EQ(error, QVP_ERR_FORMAT);
        }
    }
    const std::string empty = Path("empty.264");
    std::ofstream{empty};
    int error = 0;
    EXPECT_EQ(CMediaFileReader::Open(empty, &error), nullptr);
    EXPECT_EQ(error, QVP_ERR_FORMAT);
}

}  // namespace
