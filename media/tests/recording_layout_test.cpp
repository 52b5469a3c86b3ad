// The recordings' folder and file names: what the engine writes is what the server accepts.
#include "media/recording_layout.h"

#include <gtest/gtest.h>

namespace {

// 5 March 2012, 14:07:09 local time.
time_t When() {
    struct tm t {};
    t.tm_year = 112;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    // Lets mktime work out whether summer time applies. A fixed 0 would move the hour to 15 in a
    // zone that has summer time on that day.
    t.tm_isdst = -1;
    // mktime and the localtime_r behind the builders use the same zone, so the expected names hold
    // wherever the test runs.
    return mktime(&t);
}

// Pins whole strings, so that a change to any part of the layout shows. Drive 1 gives "D:",
// channel 2 gives folder number 3, and kind 1 has no letter of its own and gives 'N'.
TEST(RecordingLayout, KeepsTheFixedLayout) {
    const time_t when = When();
    EXPECT_EQ(BuildRecordPath(1, "cam7", 80, 2, 1, when, kRecordFormatStream),
              "D:\\MediaRecord\\2012_03_05\\cam7-80-3\\RecordNt_12_03_05_14_07_09.264");
    EXPECT_EQ(BuildRecordPath(0, "10.0.0.7", 8000, 0, 2, when, kRecordFormatAvi),
              "C:\\MediaRecord\\2012_03_05\\10.0.0.7-8000-1\\RecordAt_12_03_05_14_07_09.avi");
    EXPECT_EQ(BuildRecordFileName(3, when, kRecordFormatStream), "RecordPt_12_03_05_14_07_09.264");
    // Character 6 is the kind letter, right after "Record".
    EXPECT_EQ(BuildRecordFileName(7, when, kRecordFormatStream)[6], 'N');
    // The day sits at characters 15..24, where the database takes it from.
    EXPECT_EQ(BuildRecordPath(1, "h", 80, 0, 1, when, 1).substr(15, 10), "2012_03_05");
}

TEST(RecordingLayout, RefusesHostsThatWouldLeaveTheirFolder) {
    const time_t when = When();
    // Each host goes through all four functions, because the refusal has to survive every step up
    // to the full path. The last three look like IPv6 literals but fail inet_pton: "c:x" is no
    // address, and neither a zone suffix nor a slash belongs to one.
    for (const char* host : {"", "..", "a/b", "a\\b", "..\\..\\etc", "cam*", "cam?", "c:x", "a\nb", "x..y",
                             "[c:x]", "fe80::1%eth0", "::1/../x"}) {
        EXPECT_FALSE(IsSafeHost(host)) << host;
        EXPECT_EQ(HostFolderName(host), "") << host;
        EXPECT_EQ(ChannelFolderName(host, 80, 1), "") << host;
        EXPECT_EQ(BuildRecordPath(1, host, 80, 0, 1, when, 1), "") << host;
    }
    for (const char* host : {"cam7", "192.168.1.10", "my-camera.example.org"})
        EXPECT_TRUE(IsSafeHost(host)) << host;
    // The host is good here, so only the drive index below 0 can cause the empty result.
    EXPECT_EQ(BuildRecordPath(-1, "cam", 80, 0, 1, when, 1), "");
}

// An IPv6 literal cannot be a folder name as it stands; its colons are written as '_', and the path is
// one the recording server serves.
TEST(RecordingLayout, IpV6LiteralsRecordUnderAFolderOfTheirOwn) {
    const time_t when = When();
    // Covers a bare literal, one in brackets, one that starts with colons and one with an IPv4
    // tail, whose dots stay. Each colon becomes its own '_', so "::" turns into two.
    const struct {
        const char* host;
        const char* folder;
    } cases[] = {{"fe80::1", "fe80__1"},
                 {"[2001:db8::7]", "2001_db8__7"},
                 {"::1", "__1"},
                 {"::ffff:10.0.0.7", "__ffff_10.0.0.7"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(IsSafeHost(c.host)) << c.host;  // the device dialog's check is unchanged
        EXPECT_EQ(HostFolderName(c.host), c.folder);
        EXPECT_EQ(ChannelFolderName(c.host, 80, 1), std::string(c.folder) + "-80-1");
        const std::string path = BuildRecordPath(1, c.host, 80, 0, 1, when, kRecordFormatStream);
        EXPECT_EQ(path, std::string("D:\\MediaRecord\\2012_03_05\\") + c.folder +
                            "-80-1\\RecordNt_12_03_05_14_07_09.264");
        // IsDeviceFolder refuses a colon in the host, so the path passes only because the colons
        // were replaced.
        EXPECT_TRUE(IsRecordingPath(path)) << path;
    }
}

TEST(RecordingLayout, OnlyTheRecordingLayoutIsAccepted) {
    // Four parts of a good path; a case adds the file name as the fifth.
    const std::string base = "D:\\MediaRecord\\2011_12_26\\192.168.1.10-80-1\\";
    struct Case {
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {base + "RecordNt_11_12_26_08_00_00.264", true},
        {base + "RecordAt_11_12_26_08_00_00.avi", true},
        {"Z:\\MediaRecord\\2011_12_26\\cam-a.example-8000-16\\RecordPt_11_12_26_23_59_59.264", true},
        {base + "RecordNt_11_12_26_08_00_00.asf", false},
        {base + "RecordNt_11_12_26_08_00_0.264", false},
        {base + "Recordxx_11_12_26_08_00_00.264", false},
        {base + "..\\RecordNt_11_12_26_08_00_00.264", false},
        {"D:\\MediaRecord\\2011_12_26\\..-80-1\\RecordNt_11_12_26_08_00_00.264", false},
        {"D:\\MediaRecord\\..\\192.168.1.10-80-1\\RecordNt_11_12_26_08_00_00.264", false},
        {"D:\\Other\\2011_12_26\\192.168.1.10-80-1\\RecordNt_11_12_26_08_00_00.264", false},
        {"D:\\MediaRecord\\2011_12_26\\192.168.1.10-80\\RecordNt_11_12_26_08_00_00.264", false},
        {"D:\\MediaRecord\\2011_12_26\\192.168.1.10-80-1\\x\\RecordNt_11_12_26_08_00_00.264", false},
        {"D:\\MediaRecord\\2011_12_26\\fe80::1-80-1\\RecordNt_11_12_26_08_00_00.264", false},
        {"/etc/MediaRecord/2011_12_26/192.168.1.10-80-1/RecordNt_11_12_26_08_00_00.264", false},
        {"A:\\MediaRecord\\2011_12_26\\192.168.1.10-80-1\\RecordNt_11_12_26_08_00_00.264", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRecordingPath(c.path), c.ok) << c.path;
    for (const char* day : {"2011_12_26", "0000_00_00"}) EXPECT_TRUE(IsDayFolder(day)) << day;
    // "2011-12-26" and "20111_2_26" have the right length but lack underscores at positions 4 and
    // 7, so length alone would let them through.
    for (const char* day : {"2011_12_2", "2011-12-26", "2011_12_26_old", "20111_2_26", "2011_1a_26"})
        EXPECT_FALSE(IsDayFolder(day)) << day;
}

}  // namespace
