// How long the soak lets a recording file last against RECLEN.
#include "tools/soak/file_length.h"

#include <gtest/gtest.h>

namespace {

// A RECLEN of 60 s (or 120 s) and a PREREC of 5 s; the run's files as the soak measures them. A split
// decided at `splitAt` seconds after the file's start second is made `madeAfter` seconds later, at a key
// frame. The scheduler ticks once a second, so a split is late by seconds, never by half a RECLEN.
TEST(SoakFileLength, FilesCutByTheSplitLastRecLenAfterTheirPreRecordAndAsLateAsTheLoadMadeTheSplit) {
    constexpr double kStart = 1000000, kPreRecord = 5;
    struct Case {
        const char* name;
        double duration;
        bool beginsRecording;
        double splitAt, madeAfter;  // splitAt < 0: nothing split it (its channel's last file)
        bool passes;
        double reclen = 60;
        double scheduleAgo = 0;  // it keeps a schedule that began this long before its name's second
        double firstFrameAfter = 0;  // its first frame came this long after its name's second (0: unknown)
        double keySpacing = 0;       // its camera's key frames this far apart in it (0: unknown)
    } cases[] = {
        {"a split on time", 60.4, false, 60, 1.2, true},
        {"on a busy machine: a first file with its pre-record, split a few seconds late", 64.3, true, 62, 1.5,
         true},
        {"a file that follows, split 4 s late and made 3 s after", 66.5, false, 64, 3, true},
        {"cut short", 41, false, 60, 1, false},
        {"cut short, though it begins a recording", 50, true, 60, 1, false},
        {"a first file longer than its pre-record explains", 71, true, 60, 1, false},
        {"split at twice RECLEN: missed, not late", 121, false, 120, 1, false},
        {"a channel's last file, split never", 150, false, -1, 0, false},
        {"a channel's last file, ended within RECLEN", 45, true, -1, 0, true},
        {"RECLEN 2: a first file with its pre-record, split at the next tick, made at the key frame 2 s on",
         128, true, 121, 2, true, 120},
        {"RECLEN 2: a file that follows, split on time, made at once", 120.3, false, 120, 0.2, true, 120},
        {"RECLEN 2: a file that follows, split 5 s late", 125.5, false, 125, 0.5, true, 120},
        {"RECLEN 2: split 10 s late", 130.5, false, 130, 0.5, false, 120},
        {"RECLEN 2: split 30 s late", 150.5, false, 150, 0.5, false, 120},
        {"RECLEN 2: a first file split 45 s late", 170, true, 165, 1, false, 120},
        {"RECLEN 2: split 59 s late", 179.5, false, 179, 0.5, false, 120},
        {"RECLEN 2: a channel's last file, 30 s past RECLEN", 150, false, -1, 0, false, 120},
        {"RECLEN 2: a channel's last file with its pre-record, ended at RECLEN", 126, true, -1, 0, true, 120},
        // The file a rate change (or a cut) made the writer open keeps its recording's schedule.
        {"RECLEN 2: going on after a rate change, split when its recording's schedule says", 14, false, 13, 1,
         true, 120, 107},
        {"RECLEN 2: the same file on a schedule of its own: cut short", 14, false, 13, 1, false, 120},
        {"RECLEN 2: going on after a rate change, split RECLEN after it was made: missed", 120.5, false, 120,
         0.5, false, 120, 107},
        {"RECLEN 2: going on 60 s into its schedule, its channel's last file", 62, false, -1, 0, true, 120, 60},
        {"RECLEN 2: going on 60 s into its schedule, never split", 80, false, -1, 0, false, 120, 60},
        // A start under load: the camera, behind its frame rate, sent its next key frame 12 s after the
        // recording was asked; the file opened at it and was split RECLEN after its name's second.
        {"RECLEN 2: a first file opened at a key frame 12 s on, split on time", 108, true, 120, 1, true, 120, 0, 12,
         10},
        {"RECLEN 2: a first file opened 12 s on, its key frames 2 s apart: frames lost at its head", 108, true,
         120, 1, false, 120, 0, 12, 2},
        {"RECLEN 2: a first file opened 12 s on, split 20 s early", 88, true, 100, 1, false, 120, 0, 12, 10},
        {"RECLEN 2: a first file opened 12 s on, split 10 s late", 118, true, 130, 1, false, 120, 0, 12, 10},
        // A split decided at its second and made at the key frame 3.7 s on, on a loaded machine: the file
        // after it begins there and is split on time.
        {"RECLEN 2: a file that follows, opened 3.7 s after its name's second, split on time", 117.1, false, 120,
         0.5, true, 120, 0, 3.7, 2},
        {"RECLEN 2: a file that follows, opened 12 s on, its key frames 2 s apart", 108, false, 120, 1, false,
         120, 0, 12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileTimes file{c.duration,
                             kStart,
                             kStart + 0.5,
                             c.beginsRecording,
                             c.scheduleAgo > 0 ? kStart - c.scheduleAgo : 0,
                             c.firstFrameAfter > 0 ? kStart + c.firstFrameAfter : 0,
                             c.keySpacing};
        const FileTimes next{c.reclen, kStart + c.splitAt, kStart + c.splitAt + c.madeAfter, false};
        const std::string fault =
            FileLengthFault(file, c.splitAt < 0 ? nullptr : &next, c.reclen, kPreRecord);
        EXPECT_EQ(fault.empty(), c.passes) << fault;
    }
}

}  // namespace
