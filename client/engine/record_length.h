#pragma once
// A recording's length as its row gives it, from its video frames: the record writer counts it while it
// writes a file, the recovery of a file the writer could not close counts it again from the file. Both
// go by these rules, so a file has the same row whoever lists it.
#include <cstdint>
#include <vector>

// The longest step between two video frames of a file that its stamps alone measure, at a rate of a
// frame a second or less four frames' time (FrameStepMs).
inline constexpr int64_t kStampStepMs = 2000;

// What the step from one video frame of a file to the next adds to the file's length. The camera's
// stamps count, pictures it skipped included; a jump of its clock does not: a time sync (the client's
// own, daily) sets it forward or back while a file is written. A step back, or none (a clock that stands
// still), counts one frame interval. A step far beyond the frame interval counts the steady clock's time
// between the two frames' arrivals, at least one frame interval and at most the step: a camera that sent
// nothing for that long had its frames come as far apart, one whose clock jumped had not. Arrivals, not
// writes: a writer behind writes the frames before and after a real gap in one burst.
int64_t FrameStepMs(uint32_t from, uint32_t to, int64_t arrivedApartMs, int intervalMs);

// The length (ms) of video frames stamped `stamps` in file order, found again without the times they
// were written at: a step beyond the stamps' reach counts one frame interval. The interval is the mean
// of the steps the stamps measure (*intervalMs, 40 ms without any).
uint64_t StampedLengthMs(const std::vector<uint32_t>& stamps, int* intervalMs);

// The second of the day a row ends at: the whole second the file's length (its frames' steps and the
// last picture's own time) ends in, counted from its first frame's millisecond of the day. At least a
// second after the row's start, so the time bar shows it; never past midnight.
int RowEndSecond(int64_t startMs, int64_t lengthMs, int startSecond);
