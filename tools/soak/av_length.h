#pragma once
// Whether an AVI file's pictures and sound last alike by its header, and whether its pictures came at the
// rate its header gives: a file made at one frame rate that went on at another fails here.
#include <cstdint>
#include <string>
#include <vector>

// What a file and camsim's stamps in it tell.
struct AvFacts {
    uint32_t videoFrames = 0;
    double headerRate = 0;         // frames per second by the video stream's header (rate / scale)
    uint64_t audioBytes = 0;
    uint32_t audioByteRate = 0;    // bytes per second by the audio stream's format; 0 without one
    std::vector<uint64_t> captureUs;  // capture times of the video frames in file order; empty where the
                                      // stamps cannot tell (frames without them, a stream made anew)
};

struct AvLength {
    double videoSec = 0, audioSec = 0;
    bool sound = false;
    double difference = 0;     // |video - sound| in seconds (0 without sound)
    double measuredRate = 0;   // by the capture times, (n - 1) / (last - first); 0 without them
    double rateDeviation = 0;  // the largest share by which a measured rate misses the header's
    std::string fault;         // empty when the file holds
};

inline constexpr double kAvLengthToleranceSec = 1;
inline constexpr double kFrameRateTolerance = 0.10;
// The capture times are also judged in stretches of this many seconds, so that a file whose rate changed
// inside it (its header can give one rate only: the whole's mean) shows where its frames came otherwise.
inline constexpr double kRateStretchSec = 10;

AvLength JudgeAvLength(const AvFacts& f);
