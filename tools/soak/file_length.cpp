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
    const double due = reclenSec - owed;
    if (next == nullptr) {
        if (file.durationSec > due + preRecord + lateLimit + kKeyFrameSpacingSec)
            return "lasts " + Seconds(file.durationSec) + ": never split at RECLEN (" + Seconds(reclenSec) + ")";
        return {};
    }
    const double late = SplitLateSec(file, *next, reclenSec);
    if (late > lateLimit)
        return "split " + Seconds(late) + " after RECLEN (" + Seconds(reclenSec) +
               "), later than a tick on a loaded machine (" + Seconds(lateLimit) + "): missed, not late";
    if (file.durationSec < due - kKeyFrameSpacingSec)
        return "lasts " + Seconds(file.durationSec) + ": cut short of RECLEN (" + Seconds(reclenSec) + ")" +
               (owed > 0 ? " less the " + Seconds(owed) + " its schedule had run" : "");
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
