// How the soak judges an AVI file's pictures against its sound and its header's frame rate.
#include "tools/soak/av_length.h"

#include <gtest/gtest.h>

#include <cmath>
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

// A camera held up on a busy machine for `held` seconds of every 10, `seconds` long: its encoder dropped
// the pictures it fell behind for; its frame clock (the captures' pace) and its sound went on.
std::vector<uint64_t> Starved(double fps, double seconds, double held) {
    std::vector<uint64_t> t;
    for (double at = 0; at < seconds; at += 1 / fps)
        if (std::fmod(at, 10) < 10 - held) t.push_back(static_cast<uint64_t>(5e6 + at * 1e6));
    return t;
}
// What a recorder that measures the rate of what it was sent writes in its header: whole frames per second.
double MeasuredHeader(const std::vector<uint64_t>& t) {
    return std::round(static_cast<double>(t.size() - 1) * 1e6 / static_cast<double>(t.back() - t.front()));
}
uint64_t SoundBytes(const std::vector<uint64_t>& t, double fps, double lackSec) {
    return static_cast<uint64_t>(((t.back() - t.front()) / 1e6 + 1 / fps - lackSec) * 8000);
}

// A camera that stopped for 0.6 s and then sent what it owed in a burst, at 25 fps for 120 s.
std::vector<uint64_t> PausedAndCaughtUp() {
    std::vector<uint64_t> t = Captures({{25, 120}});
    for (size_t i = 1000; i < 1015; ++i) t[i] = t[1015] - (1015 - i) * 1000;
    return t;
}

TEST(SoakAvLength, PicturesAndSoundLastAlikeAndTheFramesComeAtTheHeadersRate) {
    const std::vector<uint64_t> starved = Starved(25, 120, 1.5);
    const uint32_t starvedFrames = static_cast<uint32_t>(starved.size());
    const double starvedHeader = MeasuredHeader(starved);
    ASSERT_NE(starvedHeader, 25);
    struct Case {
        const char* name;
        uint32_t frames;
        double headerRate;
        uint64_t audioBytes;
        uint32_t audioByteRate;
        std::vector<uint64_t> captures;
        bool passes;
        double difference;  // expected |video - sound|, or the larger miss of either against what camsim sent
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
        // 2952 pictures at 24.6 fps and all its sound: the header rounds the rate to 25, so the pictures
        // last 1.9 s less than they took.
        {"a camera a little behind its rate", 2952, 25, 960000, 8000, Captures({{24.6, 120}}), true, 1.92},
        // A machine too busy for camsim: it dropped pictures but sent all its sound; the recorder kept all.
        {"a starved camera, all it sent", starvedFrames, starvedHeader, SoundBytes(starved, 25, 0), 8000,
         starved, true, std::fabs(starvedFrames / starvedHeader - SoundBytes(starved, 25, 0) / 8000.0)},
        // Starved to 4.48 fps: its header's 4 is as near as whole frames get, though 12 % off.
        {"a camera starved to a few frames per second", 31, 4, SoundBytes(Captures({{4.48, 6.9}}), 4.48, 0), 8000,
         Captures({{4.48, 6.9}}), true, 0.83},
        {"a starved camera, 1.5 s of its sound lost", starvedFrames, starvedHeader,
         SoundBytes(starved, 25, 1.5), 8000, starved, false,
         std::fabs(starvedFrames / starvedHeader - SoundBytes(starved, 25, 0) / 8000.0)},
        {"a starved camera, the header its set rate", starvedFrames, 25, SoundBytes(starved, 25, 0), 8000,
         starved, false, SoundBytes(starved, 25, 0) / 8000.0 - starvedFrames / 25.0},
        {"a pause and a burst after it", 3000, 25, 960000, 8000, PausedAndCaughtUp(), true, 0},
        {"no sound stream", 3000, 25, 0, 0, Captures({{25, 120}}), true, 0},
        {"sound without a byte rate", 3000, 25, 960000, 0, {}, false, 0},
        {"no rate in the header", 3000, 0, 960000, 8000, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AvLength r = JudgeAvLength({c.frames, c.headerRate, c.audioBytes, c.audioByteRate, c.captures});
        EXPECT_EQ(r.fault.empty(), c.passes) << r.fault;
        if (c.headerRate > 0 && c.audioByteRate > 0) {
            EXPECT_NEAR(r.difference, c.difference, 0.1);
        }
    }
}

// A kill on a loaded machine cut the pictures the recorder had in hand: the file's sound runs past them.
TEST(SoakAvLength, AFileAKillCutMayHoldSoundPastItsPicturesButNotLessThanTheySpan) {
    const std::vector<uint64_t> t = Captures({{25, 23.2}});
    const uint32_t frames = static_cast<uint32_t>(t.size());
    struct Case {
        const char* name;
        double soundPast;  // seconds of sound past what camsim sent with the pictures
        bool cut, passes;
    } cases[] = {
        {"cut, 1.1 s of sound past its pictures", 1.1, true, true},
        {"cut, 4.5 s past", 4.5, true, true},
        {"cut, 6.5 s past", 6.5, true, false},
        {"cut, 1.5 s of sound short", -1.5, true, false},
        {"whole, 1.1 s of sound past its pictures", 1.1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvFacts f{frames, 25, SoundBytes(t, 25, -c.soundPast), 8000, t};
        f.cut = c.cut;
        EXPECT_EQ(JudgeAvLength(f).fault.empty(), c.passes) << JudgeAvLength(f).fault;
    }
}

TEST(SoakAvLength, TheRateIsMeasuredOverTheWholeFileAndSaysWhereItWasMissed) {
    const AvLength whole = JudgeAvLength({1500, 25, 480000, 8000, Captures({{25, 60}})});
    EXPECT_NEAR(whole.measuredRate, 25, 0.01);
    EXPECT_NEAR(whole.rateDeviation, 0, 0.01);
    const AvLength mixed = JudgeAvLength({2100, 17.5, 960000, 8000, Captures({{25, 60}, {10, 60}})});
    EXPECT_NEAR(mixed.measuredRate, 17.5, 0.05);
    // The file's pace is the 25 fps of most of its frames; its last minute came at 10.
    EXPECT_NEAR(mixed.paceRate, 25, 0.01);
    EXPECT_NEAR(mixed.rateDeviation, 15.0 / 25, 0.01);
    EXPECT_NE(mixed.fault.find("60 s into it at 10.00 fps"), std::string::npos) << mixed.fault;
}

}  // namespace
