// The pace of a live stream whose sender is held up, as on a machine too busy to give it time: the sound
// goes on a second for each second, and the pictures keep the times they were taken at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/media_format.h"
#include "sdk/devproto/device_protocol.h"
#include "tools/camsim/frame_stamp.h"
#include "tools/camsim/stream_source.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace {

// What a sink received, in order. It holds up the stream's sender (whose thread calls it) once for each
// entry of `stalls`, when that many pictures have come.
class StallingSink : public IStreamSink, public CWaiter {
  public:
    struct Stall {
        size_t afterPictures;
        std::chrono::milliseconds length;
    };
    struct Frame {
        bool video = false;
        uint32_t timestamp = 0;  // device clock, ms
        std::optional<FrameStamp> stamp;
    };
    explicit StallingSink(std::vector<Stall> stalls) : m_stalls(std::move(stalls)) {}

    void OnStreamMessage(const SharedMessage& m, Kind kind) override {
        if (kind == kInfo) return;
        const size_t head = sizeof(devproto::MessageHeader) + sizeof(FRAME_HEADER);
        FRAME_HEADER h;
        std::memcpy(&h, m->data() + sizeof(devproto::MessageHeader), sizeof h);
        Frame f;
        f.video = kind != kAudio;
        f.timestamp = h.timestamp;
        if (f.video) f.stamp = ReadFrameStamp(m->data() + head, m->size() - head);
        size_t pictures = 0;
        Update([&] {
            frames.push_back(f);
            pictures = m_pictures += f.video;
        });
        for (const Stall& s : m_stalls)
            if (f.video && pictures == s.afterPictures) std::this_thread::sleep_for(s.length);
    }
    bool WaitForPictures(size_t n) {
        return WaitFor([&] { return m_pictures >= n; }, std::chrono::seconds(60));
    }
    std::vector<Frame> Take() {
        std::lock_guard l(lock);
        return frames;
    }

    std::vector<Frame> frames;

  private:
    std::vector<Stall> m_stalls;
    size_t m_pictures = 0;
};

// Held up for 0.6 s (less than the pictures may fall behind) and for 2.5 s (more): the sound goes on
// without a hole, every 20 ms frame stamped 20 ms after the one before, and has reached each picture's
// time when the picture comes; the pictures are stamped on the frame clock, 40 ms apart, the late ones
// sent afterwards and those missed by far dropped, not bunched.
TEST(StreamPace, AHeldUpSenderSendsASecondOfSoundEachSecondAndPicturesOnTheirClock) {
    CDeviceConfig config;
    StreamSourceInfo info;
    info.stream = 1;
    info.clockBase = 3600000;
    ASSERT_TRUE(config.Stream(1).audio);
    ASSERT_EQ(config.Stream(1).frameRate, 25);
    StallingSink sink({{25, std::chrono::milliseconds(600)}, {75, std::chrono::milliseconds(2500)}});
    const auto began = std::chrono::steady_clock::now();
    {
        CStreamSource source(info, &config);
        source.Subscribe(&sink);
        ASSERT_TRUE(sink.WaitForPictures(140));
        source.Unsubscribe(&sink);
    }
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    const std::vector<StallingSink::Frame> frames = sink.Take();

    const StallingSink::Frame* lastSound = nullptr;
    const StallingSink::Frame* lastPicture = nullptr;
    int sounds = 0, skips = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const StallingSink::Frame& f = frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        if (!f.video) {
            if (lastSound) {
                EXPECT_EQ(f.timestamp - lastSound->timestamp, 20u);
            }
            lastSound = &f;
            ++sounds;
            continue;
        }
        ASSERT_TRUE(f.stamp);
        EXPECT_EQ(f.stamp->captureUs / 1000, f.timestamp);
        // The sound taken before this picture came before it.
        EXPECT_TRUE(lastSound && lastSound->timestamp + 20 >= f.timestamp) << "sound behind the picture";
        if (lastPicture) {
            EXPECT_EQ(f.stamp->sequence, lastPicture->stamp->sequence + 1);
            const uint64_t step = f.stamp->captureUs - lastPicture->stamp->captureUs;
            if (step != 40000) {
                EXPECT_GT(step, 1000000u) << "pictures bunched or spread";
                ++skips;
            }
        }
        lastPicture = &f;
    }
    // The long stall dropped pictures; the short one none.
    EXPECT_GE(skips, 1);
    // From the first sound to the last, a frame for each 20 ms that passed: about as much sound as time.
    ASSERT_NE(lastSound, nullptr);
    EXPECT_GE(sounds * 20.0, elapsedMs - 1000);
    EXPECT_GE(lastSound->timestamp - frames.front().timestamp + 20.0, 600 + 2500 + 100 * 40 - 1000);
}

}  // namespace
