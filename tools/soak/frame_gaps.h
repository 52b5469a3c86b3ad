#pragma once
// Frames a recording lost, counted by the camera: camsim stamps every picture with its stream's id and
// the picture's sequence number (tools/camsim/frame_stamp.h), so frames it sent that a channel's files
// lack show as a jump in the sequence, between two files or inside one. A machine too busy to keep time
// delivers frames late but loses none; the files' wall-clock times would take that lateness for a gap.
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/camsim/frame_stamp.h"

// The stamps of one file's video frames, gathered in file order.
struct FileStamps {
    struct Jump {
        FrameStamp before, after;  // consecutive stamped frames that do not follow one another
    };
    int stamped = 0, unstamped = 0;
    std::optional<FrameStamp> first, last;
    std::vector<Jump> jumps;
    std::vector<uint64_t> captures;  // capture times of the stamped frames, in file order

    void Add(const std::optional<FrameStamp>& stamp);
    // Every video frame carries a stamp: the camera's count holds for the file.
    bool Complete() const { return stamped > 0 && unstamped == 0; }
    // Complete, and all of one stream: the capture times run on one clock.
    bool OneStream() const;
};

enum class GapMeasure {
    kStamps,     // frames the camera sent that the files lack, timed by the camera's capture times
    kWallClock,  // the files' own times: without stamps, or across a stream the camera started anew
};

struct FrameGap {
    GapMeasure measure = GapMeasure::kWallClock;
    double seconds = 0;
    int64_t frames = 0;    // missing by the camera's count (stamps only)
    int64_t repeated = 0;  // frames that came again: the sequence went back (stamps only)
};

// The gap from one file's last frame to the next file's first frame of a channel. wallSec: the files'
// wall-clock times, the next file's start less this one's end; used when the stamps cannot tell.
FrameGap GapBetween(const FileStamps& a, const FileStamps& b, double wallSec);
// The frames missing inside one file, all its jumps together. wallSec: how much longer the file was open
// than its frames last, used when the stamps cannot tell.
FrameGap HoleInside(const FileStamps& f, double wallSec);

// The most a gap nobody caused may last. Measured on the wall clock, a file's hole may also be the
// camera falling behind its frame rate under load: up to 2 % of the time the file was open.
constexpr double kUnprovokedGapSec = 1.0;
double AllowedHoleSec(GapMeasure measure, double openSec);
