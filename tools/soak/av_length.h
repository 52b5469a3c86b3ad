#pragma once
// Whether an AVI file holds the pictures and sound the camera sent over the time it covers, and whether
// its header states the rate the pictures came at: a file made at one frame rate that went on at another
// fails here, and so does one that lost sound. camsim's capture times tell what it sent: it sends a 20 ms
// sound frame for every 20 ms of its clock, however busy its picture encoder is, and takes pictures on
// its frame clock, dropping those its encoder fell too far behind for.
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
    bool cut = false;  // a kill or a full drive ended it mid-write
};

struct AvLength {
    double videoSec = 0, audioSec = 0;
    double sentSec = 0;        // the time camsim sent the file's pictures over, by its capture times; 0
                               // without them
    bool sound = false;
    double difference = 0;     // the largest of |pictures - sound|, or with capture times |pictures - sent|
                               // and |sound - sent|, in seconds
    double measuredRate = 0;   // the file's pictures over the time they were taken in: (n - 1) / (last -
                               // first); 0 without capture times
    double paceRate = 0;       // the camera's frame clock: the file's typical capture interval
    double rateDeviation = 0;  // the largest share by which the header misses the measured rate, or a
                               // stretch's pace the file's
    std::string fault;         // empty when the file holds
};

inline constexpr double kAvLengthToleranceSec = 1;
// A file a kill or a full drive cut lost the pictures the recorder had in hand, which on a loaded machine
// lag its sound by seconds: its sound may run on past its pictures by this much more.
inline constexpr double kCutSoundLeadSec = 5;
inline constexpr double kFrameRateTolerance = 0.10;
// A header holds whole frames per second: a camera that sent 24.4 fps is stated as 24, which is no fault
// though its pictures then last a little more than they took.
inline constexpr double kHeaderRateRounding = 0.5;
// The capture times are also judged in stretches of this many seconds, so that a file whose rate changed
// inside it (its header can give one rate only) shows where its frames came otherwise.
inline constexpr double kRateStretchSec = 10;

AvLength JudgeAvLength(const AvFacts& f);
