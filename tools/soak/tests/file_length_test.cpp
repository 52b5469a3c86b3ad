// How long the soak lets a recording file last against RECLEN.
#include "tools/soak/file_length.h"

#include <gtest/gtest.h>

namespace {

// A RECLEN of 60 s and a PREREC of 5 s; the run's files as the soak measures them. A split decided at
// `splitAt` seconds after the file's start second is made `madeAfter` seconds later, at a key frame.
TEST(SoakFileLength, FilesCutByTheSplitLastRecLenAfterTheirPreRecordAndAsLateAsTheLoadMadeTheSplit) {
    constexpr double kStart = 1000000, kReclen = 60, kPreRecord = 5;
    struct Case {
        const char* name;
        double duration;
        bool beginsRecording;
        double splitAt, madeAfter;  // splitAt < 0: nothing split it (its channel's last file)
        bool passes;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileTimes file{c.duration, kStart, kStart + 0.5, c.beginsRecording};
        const FileTimes next{60, kStart + c.splitAt, kStart + c.splitAt + c.madeAfter, false};
        const std::string fault = FileLengthFault(file, c.splitAt < 0 ? nullptr : &next, kReclen, kPreRecord);
        EXPECT_EQ(fault.empty(), c.passes) << fault;
    }
}

}  // namespace
