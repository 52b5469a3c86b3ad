#pragma once
// The soak's rule for how long a recording file may last against RECLEN.
#include <string>

// Files begin and end at key frames, which camsim sends every two seconds (50 frames at 25 fps).
constexpr double kKeyFrameSpacingSec = 2;

// What the run tells of one file (times in epoch seconds).
struct FileTimes {
    double durationSec = 0;  // its frames, first to last
    double nameStart = 0;    // the second in its name: when its recording, or its split, was asked for
    double born = 0;         // when it was made
    bool beginsRecording = false;  // not split from the file before it: it holds pre-record frames
    // When the split schedule it keeps began, 0 for its own name's second. A file the writer opened to go
    // on where a new frame rate or a failed write ended the one before keeps that recording's schedule:
    // it is split RECLEN after the schedule began, not after it was made.
    double scheduleStart = 0;
    // When its first frame came (0 when unknown), and the longest its camera took between key frames in it
    // (0 when unknown: kKeyFrameSpacingSec). A file opens at the first key frame after its recording was
    // asked or its split decided, which on a loaded machine, with a camera that fell behind its frame rate,
    // comes seconds later: its frames begin that much after its name's second, and its split, decided
    // RECLEN after that second, is on time.
    double firstFrame = 0;
    double keySpacingSec = 0;
};

// Why `file` does not last as the split rule makes it, empty when it does. `next`: the file split from it
// when the split rule alone ended it; null when something else did (its channel's end, an outage), which
// only bounds it from above. reclenSec: RECLEN; preRecordSec: PREREC.
std::string FileLengthFault(const FileTimes& file, const FileTimes* next, double reclenSec, double preRecordSec);

// How late past RECLEN the split from `file` to `next` was decided (0 when on time or early).
double SplitLateSec(const FileTimes& file, const FileTimes& next, double reclenSec);
// The latest a split may be decided past RECLEN: the scheduler's tick on a loaded machine.
double LateSplitLimitSec();
