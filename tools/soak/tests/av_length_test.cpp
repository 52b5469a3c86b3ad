// How the soak judges an AVI file's pictures against its sound and its header's frame rate.
#include "tools/soak/av_length.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Capture times of a camera that sends `fps` for `seconds`, stretch after stretch.
struct Stretch {
    double fps, seconds;
};
std::vector<uint64_t> Captures(const std::vector<Stretch>& stretches) {
    std::vector<uint64_t> t;
    double at = 5e6;
    for (const Stretch& s : stretches) {
        const int frames = static_cast<int>(s.fps * s.seconds + 0.5);
        for (int i = 0; i < frames; ++i, at += 1e6 / s.fps) t.push_back(static_cast<uint64_t>(at));
    }
    return t;
}

// A camera that stopped for 0.6 s and then sent what it owed in a burst, at 25 fps for 120 s.
std::vector<uint64_t> PausedAndCaughtUp() {
    std::vector<uint64_t> t = Captures({{25, 120}});
    for (size_t i = 1000; i < 1015; ++i) t[i] = t[1015] - (1015 - i) * 1000;
    return t;
}

TEST(SoakAvLength, PicturesAndSoundLastAlikeAndTheFramesComeAtTheHeadersRate) {
    struct Case {
        const char* name;
        uint32_t frames;
        double headerRate;
        uint64_t audioBytes;
        uint32_t audioByteRate;
        std::vector<uint64_t> captures;
        bool passes;
        double difference;  // expected |video - sound|
    } cases[] = {
        {"25 fps, G.711", 3000, 25, 960000, 8000, Captures({{25, 120}}), true, 0},
        {"25 fps, G.726", 3000, 25, 240000, 2000, Captures({{25, 120}}), true, 0},
        {"10 fps for a minute, its header says 10", 600, 10, 480000, 8000, Captures({{10, 60}}), true, 0},
        {"sound 0.8 s short of the pictures", 3000, 25, 953600, 8000, {}, true, 0.8},
        {"sound 1.2 s short of the pictures", 3000, 25, 950400, 8000, {}, false, 1.2},
        // G.726 bytes taken for G.711 would halve the sound's length: the format's byte rate counts.
        {"G.726 bytes read at G.711's rate", 3000, 25, 240000, 8000, {}, false, 90},
        // The file a rate change went on in: its header kept 25 fps while the frames came at 10.
        {"made at 25 fps, went on at 10", 1200, 25, 960000, 8000, Captures({{10, 120}}), false, 72},
        // A header that gives the mean of both rates hides it from the lengths; the stretches show it.
        {"25 fps then 10, the header the mean", 2100, 17.5, 960000, 8000, Captures({{25, 60}, {10, 60}}),
         false, 0},
        {"a camera a little behind its rate", 2950, 25, 944000, 8000, Captures({{24.6, 120}}), true, 0},
        {"a pause and a burst after it", 3000, 25, 960000, 8000, PausedAndCaughtUp(), true, 0},
        {"no sound stream", 3000, 25, 0, 0, Captures({{25, 120}}), true, 0},
        {"sound without a byte rate", 3000, 25, 960000, 0, {}, false, 0},
        {"no rate in the header", 3000, 0, 960000, 8000, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AvLength r = JudgeAvLength({c.frames, c.headerRate, c.audioBytes, c.audioByteRate, c.captures});
        EXPECT_EQ(r.fault.empty(), c.passes) << r.fault;
        if (c.headerRate > 0 && c.audioByteRate > 0) EXPECT_NEAR(r.difference, c.difference, 1e-6);
    }
}

TEST(SoakAvLength, TheRateIsMeasuredOverTheWholeFileAndSaysWhereItWasMissed) {
    const AvLength whole = JudgeAvLength({1500, 25, 480000, 8000, Captures({{25, 60}})});
    EXPECT_NEAR(whole.measuredRate, 25, 0.01);
    EXPECT_NEAR(whole.rateDeviation, 0, 0.01);
    const AvLength mixed = JudgeAvLength({2100, 17.5, 960000, 8000, Captures({{25, 60}, {10, 60}})});
    EXPECT_NEAR(mixed.measuredRate, 17.5, 0.05);
    EXPECT_NEAR(mixed.rateDeviation, 7.5 / 17.5, 0.01);
    EXPECT_NE(mixed.fault.find("into it at 25.00 fps"), std::string::npos) << mixed.fault;
}

}  // namespace
