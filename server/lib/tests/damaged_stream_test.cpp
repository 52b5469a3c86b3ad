// Recordings with damage inside (a run of zeros or of random bytes, as a bad sector or a torn write
// leaves it), streamed to a viewer: the stream goes on past the damage with the frames after it.
#include <cstring>

#include "media/stream_file_walk.h"
#include "media/tests/file_damage.h"
#include "server/lib/viewer/viewer.h"
#include "server_fixture.h"

namespace {

const char kDay[] = "2011_12_26";
const char kDevice[] = "192.168.1.10-80-1";
constexpr int kPictures = 150;  // 24 KB each: about 3.6 MB

struct Frame {
    bool video;
    uint32_t timestamp;
    Bytes payload;
};

// The frames of a stream or container file as a viewer finds them: the shared walk, which steps over
// damage.
std::vector<Frame> FramesOf(const Bytes& s) {
    std::vector<Frame> out;
    auto readAt = [&](uint64_t at, void* data, size_t n) {
        if (at + n > s.size()) return false;
        std::memcpy(data, s.data() + at, n);
        return true;
    };
    WalkStreamFileFrames(readAt, s.size(), UINT32_MAX, [&](uint64_t at, const FRAME_HEADER& h, bool video) {
        out.push_back({video, h.timestamp, Bytes(s.begin() + at + 16, s.begin() + at + 16 + h.length)});
    });
    return out;
}

class DamagedStreamTest : public ServerTest {
  protected:
    Bytes Stream(const std::string& name, const Bytes& file) {
        const std::string path = AddRecording(kDay, kDevice, name, file);
        Viewer session, v;
        Reply r;
        EXPECT_TRUE(session.Login(port, "admin", "secret", &r));
        EXPECT_TRUE(v.Open(port, path, &r));
        EXPECT_EQ(r.value, 0);
        return v.ReadToEnd();
    }
};

TEST_F(DamagedStreamTest, AnAviStreamGoesOnPastDamageWithTheTimesOfTheFramesAfterIt) {
    std::vector<AviChunk> chunks;
    for (int i = 0; i < kPictures; ++i) {
        chunks.push_back(VideoChunk(i % 25 == 0, 24000, static_cast<uint8_t>(i)));
        chunks.push_back(AudioChunk(320, 0xD5));
    }
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished" : "unfinished");
        AviOptions options;
        options.finished = finished;
        const Bytes whole = MakeAvi(chunks, options);
        for (const DamageCase& damage : kDamageCases) {
            SCOPED_TRACE(damage.name);
            Bytes file = whole;
            Damage(&file, MiddleOf(file.size(), damage), damage);
            const std::vector<Frame> frames = FramesOf(Stream("RecordPt_11_12_26_09_30_00.avi", file));
            // Each picture is told by its bytes. By idx1, those after the damage keep their times; without
            // it they follow on from those before it.
            int pictures = 0;
            uint8_t last = 0;
            for (const Frame& f : frames) {
                if (!f.video) continue;
                ++pictures;
                last = f.payload[100];
                const uint32_t expected = 40u * (finished ? last + 1u : static_cast<uint32_t>(pictures));
                if (f.payload[99] == last) EXPECT_EQ(f.timestamp, expected) << "picture " << int{last};
            }
            EXPECT_EQ(last, kPictures - 1) << "the stream reaches the end of the file";
            const int lost = static_cast<int>(damage.bytes / 24336);
            EXPECT_LE(pictures, kPictures - lost + 1);
            EXPECT_GE(pictures, kPictures - lost - 2);
        }
    }
}

TEST_F(DamagedStreamTest, AContainerStreamCarriesTheFramesAfterDamage) {
    const Bytes whole = MakeContainer(kPictures, 24000);
    for (const DamageCase& damage : kDamageCases) {
        SCOPED_TRACE(damage.name);
        Bytes file = whole;
        Damage(&file, MiddleOf(file.size(), damage), damage);
        // Sent as it lies on disk: the viewer finds the frames after the damage by their headers.
        const Bytes s = Stream("RecordNt_11_12_26_08_00_00.264", file);
        EXPECT_TRUE(s == file);
        const std::vector<Frame> frames = FramesOf(s);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().timestamp, 40u * (kPictures - 1));
        EXPECT_GE(frames.size(), kPictures - damage.bytes / 24016 - 2);
    }
}

}  // namespace
