// Which fault of the soak explains what a channel shows, and how long its outage lasted.
#include "tools/soak/fault_cause.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<RunEvent> kEvents = {
    {900, "start", 0, 0},    {1000, "drop", 37777, 0}, {2000, "brim", 0, 4.2},
    {3000, "rate", 37777, 0}, {3060, "rate", 37777, 0}, {4000, "stall", 37780, 20},
    {5000, "end", 0, 0},
};

TEST(SoakFaultCause, ABrimEndsEveryChannelsFilesWhileTheDriveIsFullAndARateChangeItsCamerasButNoConnection) {
    struct Case {
        const char* name;
        Effect effect;
        int port;
        double from, to, grace;
        const char* cause;  // nullptr: nothing explains it
    } cases[] = {
        {"a file cut as the drive filled", Effect::kRecording, 37779, 1880, 2001.5, 0, "brim"},
        {"its last frames went a moment before the fill", Effect::kRecording, 37779, 1880, 1999.3, 0, "brim"},
        {"a file that ended 3 s before the fill", Effect::kRecording, 37779, 1880, 1997, 0, nullptr},
        {"the gap from the cut file to the next one", Effect::kRecording, 37778, 1999, 2007.5, 0, "brim"},
        {"a gap beginning after the space came back", Effect::kRecording, 37778, 2004.5, 2006, 0, nullptr},
        {"a connection that ended at the brim", Effect::kConnection, 37779, 2001, 2001, 30, nullptr},
        {"the file a rate change ended", Effect::kRecording, 37777, 2880, 3000.4, 0, "rate"},
        {"the file at the new rate, ended by the rate going back", Effect::kRecording, 37777, 3001, 3060.3, 0,
         "rate"},
        {"another camera at the rate change", Effect::kRecording, 37778, 2880, 3000.4, 0, nullptr},
        {"a connection that ended at the rate change", Effect::kConnection, 37777, 3000.5, 3000.5, 30, nullptr},
        {"a connection the drop ended", Effect::kConnection, 37777, 1002, 1002, 30, "drop"},
        {"a file the drop ended", Effect::kRecording, 37777, 900, 1000.5, 0, "drop"},
        {"a file during the stall", Effect::kRecording, 37780, 4010, 4015, 0, "stall"},
        {"the end of the run", Effect::kConnection, 37778, 5001, 5001, 30, "end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunEvent* e = CauseAt(kEvents, c.effect, c.port, c.from, c.to, c.grace);
        EXPECT_EQ(e ? e->kind : std::string("nothing"), c.cause ? c.cause : "nothing");
    }
}

TEST(SoakFaultCause, TheOutageOfABrimIsTheTimeTheDriveWasFullAndAKeyFrame) {
    const std::vector<CamsimLine> camsim = {
        {1003.5, 37777, CamsimLine::kMainStarted},
        {1003.7, 37778, CamsimLine::kMainStarted},
    };
    EXPECT_NEAR(OutageAfter(camsim, 37778, kEvents[2]), 6.2, 1e-9);  // brim: 4.2 s full, a key frame
    EXPECT_EQ(OutageAfter(camsim, 37777, kEvents[3]), 0);            // rate: the stream goes on
    EXPECT_NEAR(OutageAfter(camsim, 37777, kEvents[1]), 3.5, 1e-9);  // drop: until its stream is back
    EXPECT_GT(OutageAfter(camsim, 37780, kEvents[5]), 1e6);          // stall: never back
    // A drop the camera answered in the same second, which its log writes without the fraction.
    const RunEvent drop{2500.4, "drop", 37779, 0};
    EXPECT_EQ(OutageAfter({{2500, 37779, CamsimLine::kMainStarted}}, 37779, drop), 0);
    EXPECT_GT(OutageAfter({{2499, 37779, CamsimLine::kMainStarted}}, 37779, drop), 1e6);
}

// After the dark on a loaded machine the client asked for the recording four seconds after the camera's
// stream was back, and the file opened at the key frame after: 4.4 s past the outage, no fault; a recorder
// that took a whole further key frame interval and more is one.
TEST(SoakFaultCause, AGapAFaultCausedMayLastItsOutageALoadedTickAndAKeyFrame) {
    struct Case {
        double outage, gap;
        bool allowed;
    } cases[] = {
        {65.4, 67.1, true}, {64.4, 69.4, true}, {7.6, 9.4, true}, {0.1, 0.2, true},
        {64.4, 72.5, false}, {7.6, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outage) + " s out, " + std::to_string(c.gap) + " s gap");
        EXPECT_EQ(c.gap <= CausedGapLimitSec(c.outage), c.allowed);
    }
}

}  // namespace
