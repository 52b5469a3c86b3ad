#include "tools/soak/file_length.h"

#include <algorithm>
#include <cstdio>

namespace {

// The scheduler decides once a second: a split is decided in the second RECLEN after its file's start, or
// in the next one when a tick falls just past it. A loaded machine delays a tick by a few seconds more;
// a split later than that was missed, not delayed.
constexpr double kSchedulerTick = 1;
constexpr double kLoadedTickDelay = 4;

double Schedule(const FileTimes& f) {
    return f.scheduleStart > 0 ? f.scheduleStart : f.nameStart;
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

}  // namespace

double LateSplitLimitSec() {
    return kSchedulerTick + kLoadedTickDelay;
}

// A file that begins a recording also holds the pre-record frames from before its start second. The
// scheduler decides a split at its first tick RECLEN after the start (the next file's name holds the
// second it decided in), and the writer makes it at the next key frame (the next file's birth). A file
// that ends before RECLEN was cut short. A file that keeps an earlier schedule owes what had passed of it
// when it was made.
std::string FileLengthFault(const FileTimes& file, const FileTimes* next, double reclenSec, double preRecordSec) {
    const double preRecord = file.beginsRecording ? preRecordSec : 0;
    const double lateLimit = LateSplitLimitSec();
    const double owed = file.nameStart - Schedule(file);
    double due = reclenSec - owed;
    if (next == nullptr) {
        if (file.durationSec > due + preRecord + lateLimit + kKeyFrameSpacingSec)
            return "lasts " + Seconds(file.durationSec) + ": never split at RECLEN (" + Seconds(reclenSec) + ")";
        return {};
    }
    // A file the split alone ended (its frames ran on to it) opened at the first key frame after its name's
    // second (a split is made there, a recording begins there): its frames begin that much later, which
    // the file before held or nobody sent. More than a key frame and a loaded tick later, frames were lost
    // at its head or the split made late.
    const double waited = file.firstFrame > 0 ? std::max(0.0, file.firstFrame - file.nameStart) : 0;
    const double keySpacing = std::max(kKeyFrameSpacingSec, file.keySpacingSec);
    if (waited > keySpacing + lateLimit)
        return "its frames began " + Seconds(waited) + " after its name's second, more than a key frame (" +
               Seconds(keySpacing) + ") and a loaded tick (" + Seconds(lateLimit) + ") later: lost at its head";
    due -= waited;
    const double late = SplitLateSec(file, *next, reclenSec);
    if (late > lateLimit)
        return "split " + Seconds(late) + " after RECLEN (" + Seconds(reclenSec) +
               "), later than a tick on a loaded machine (" + Seconds(lateLimit) + "): missed, not late";
    if (file.durationSec < due - kKeyFrameSpacingSec)
        return "lasts " + Seconds(file.durationSec) + ": cut short of RECLEN (" + Seconds(reclenSec) + ")" +
               (owed > 0 ? " less the " + Seconds(owed) + " its schedule had run" : "") +
               (waited > 0 ? " less the " + Seconds(waited) + " its first key frame took" : "");
    const double made = std::max(kKeyFrameSpacingSec, next->born - next->nameStart + 0.5);
    const double longest = due + preRecord + late + made;
    if (file.durationSec > longest)
        return "lasts " + Seconds(file.durationSec) + ", more than RECLEN (" + Seconds(reclenSec) + ") with " +
               Seconds(preRecord) + " of pre-record, a split decided " + Seconds(late) + " late and made " +
               Seconds(made) + " after";
    return {};
}

double SplitLateSec(const FileTimes& file, const FileTimes& next, double reclenSec) {
    return std::max(0.0, next.nameStart - Schedule(file) - reclenSec);
}
