/*
 * Turns the stamps of video frames into gaps. Add keeps the first and last stamp and each break in
 * the sequence; it has to be called in file order, since a stamp is compared with the one before.
 * GapBetween and HoleInside count from complete stamps of one stream, and otherwise fall back to
 * the caller's wall-clock seconds.
 */
#include "tools/soak/frame_gaps.h"

#include <algorithm>

namespace {

bool Follows(const FrameStamp& before, const FrameStamp& after) {
    return after.stream == before.stream && after.sequence == before.sequence + 1;
}

// Frames missing between two stamps of one stream. The time they took at the camera is their share of
// the capture times around them, so a camera that fell behind its frame rate is timed as it ran.
FrameGap Between(const FrameStamp& before, const FrameStamp& after) {
    FrameGap g;
    g.measure = GapMeasure::kStamps;
    const int64_t step = static_cast<int64_t>(after.sequence - before.sequence);
    if (step <= 0) {
        // From 10 back to 8 the step is -2 and three frames, 8 to 10, came again; the same number
        // twice gives 1.
        g.repeated = 1 - step;
        return g;
    }
    g.frames = step - 1;
    const double spanUs = after.captureUs > before.captureUs ? double(after.captureUs - before.captureUs) : 0;
    // From 10 to 14 with captures 160 ms apart, 3 frames are missing over 4 steps: 0.12 s.
    g.seconds = spanUs / 1e6 * static_cast<double>(g.frames) / static_cast<double>(step);
    return g;
}

FrameGap WallClock(double seconds) {
    FrameGap g;
    g.seconds = seconds;
    return g;
}

}  // namespace

void FileStamps::Add(const std::optional<FrameStamp>& stamp) {
    if (!stamp) {
        ++unstamped;
        return;
    }
    ++stamped;
    captures.push_back(stamp->captureUs);
    if (!first) first = stamp;
    if (last && !Follows(*last, *stamp)) jumps.push_back({*last, *stamp});
    last = stamp;
}

bool FileStamps::OneStream() const {
    return Complete() && std::all_of(jumps.begin(), jumps.end(),
                                     [](const Jump& j) { return j.after.stream == j.before.stream; });
}

FrameGap GapBetween(const FileStamps& a, const FileStamps& b, double wallSec) {
    if (!a.Complete() || !b.Complete() || a.last->stream != b.first->stream) return WallClock(wallSec);
    return Between(*a.last, *b.first);
}

FrameGap HoleInside(const FileStamps& f, double wallSec) {
    if (!f.Complete()) return WallClock(wallSec);
    FrameGap total;
    total.measure = GapMeasure::kStamps;
    for (const FileStamps::Jump& j : f.jumps) {
        // One change of stream discards what was summed so far, as the two counts cannot be
        // compared.
        if (j.after.stream != j.before.stream) return WallClock(wallSec);
        const FrameGap g = Between(j.before, j.after);
        total.frames += g.frames;
        total.repeated += g.repeated;
        total.seconds += g.seconds;
    }
    return total;
}

double AllowedHoleSec(GapMeasure measure, double openSec) {
    // The 2 % share passes the 1 s floor once a file was open for over 50 s: 600 s allow 12 s.
    return measure == GapMeasure::kStamps ? kUnprovokedGapSec : std::max(kUnprovokedGapSec, 0.02 * openSec);
}
