// The built-in scan of the recording folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "fixtures.h"
#include "platform/drive_table.h"
#include "server/lib/rec_scan.h"
#include "server/lib/tests/query_fixture.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder tree with drive letters mapped into it. Add fills the tree and
// Paths runs the scan over it. The process id and test name in the folder's name keep parallel
// runs apart.
class RecScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("recscan_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // Mapping a letter creates no folder; a drive's folder exists only once Add has put
        // something there.
        drives.Set('D', (dir / "D").string());
        drives.Set('E', (dir / "E").string());
        drives.Set('C', (dir / "C").string());  // not a recording drive for the scan
    }
    void TearDown() override { fs::remove_all(dir); }
    // An empty name creates the device folder alone. Files are 123 bytes long, which the size
    // check in RecordsCarryFileSystemTimesAndAllOfMany relies on.
    fs::path Add(char drive, const std::string& day, const std::string& device, const std::string& name) {
        fs::path folder = dir / std::string(1, drive) / "MediaRecord" / day / device;
        fs::create_directories(folder);
        if (!name.empty()) WriteBytes((folder / name).string(), Bytes(123, 1));
        return folder / name;
    }
    std::vector<std::string> Paths(const REC_QUERY& q) {
        std::vector<std::string> out;
        for (const REC_ENTRY& e : RecScan_FindRecords(drives, q)) out.push_back(e.path);
        // Sorted so that the expectations don't depend on the order in which the scan meets drives
        // and files.
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir;
    CDriveTable drives;
};

TEST_F(RecScanTest, DevicesAreListedOnceOverAllDrives) {
    Add('D', "2011_12_26", "10.0.0.1-80-1", "");
    Add('E', "2011_12_27", "10.0.0.1-80-1", "");
    // For the device list the day folder need not be named after a date. The device on C must stay
    // out of the result.
    Add('E', "any name", "10.0.0.2-80-3", "");
    Add('C', "2011_12_26", "10.0.0.9-80-1", "");
    std::vector<std::string> names;
    // Bounded by the field's width, so a name that fills all 32 bytes without a NUL is still read
    // correctly.
    for (const DEVICE_ENTRY& e : RecScan_ListDevices(drives)) names.emplace_back(e.name, strnlen(e.name, 32));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"10.0.0.1-80-1", "10.0.0.2-80-3"}));
}

// A day or device folder that is a link to another folder lists nothing of that folder's files.
TEST_F(RecScanTest, LinkedDayAndDeviceFoldersAreNotFollowed) {
    const char* dev = "10.0.0.1-80-1";
    // Add returns the file's path, so `real` is the device folder and its parent the day folder;
    // both serve as link targets below.
    fs::path real = Add('D', "2011_12_26", dev, "RecordPt_11_12_26_08_00_00.264").parent_path();
    fs::create_directories(dir / "D" / "MediaRecord" / "2011_12_27");
    fs::create_directory_symlink(real, dir / "D" / "MediaRecord" / "2011_12_27" / dev);  // device folder
    fs::create_directory_symlink(real.parent_path(), dir / "D" / "MediaRecord" / "2011_12_28");  // day
    // Would show up as a second device if the linked day 2011_12_29 were followed; the device list
    // at the end checks that it does not.
    fs::create_directories(dir / "outside" / "10.0.0.7-80-1");
    fs::create_directory_symlink(dir / "outside", dir / "D" / "MediaRecord" / "2011_12_29");
    for (int day : {27, 28}) {
        REC_QUERY q = DayQuery(dev, 0, 0, 86400);
        q.day = day;
        EXPECT_TRUE(Paths(q).empty()) << day;
    }
    // The real day still yields its one file, so the empty results above come from the links and
    // not from the query.
    REC_QUERY q = DayQuery(dev, 0, 0, 86400);
    EXPECT_EQ(Paths(q).size(), 1u);
    std::vector<std::string> names;
    for (const DEVICE_ENTRY& e : RecScan_ListDevices(drives)) names.emplace_back(e.name, strnlen(e.name, 32));
    EXPECT_EQ(names, std::vector<std::string>{dev});
}

TEST_F(RecScanTest, RecordsAreFilteredByDayKindAndStartTime) {
    const char* dev = "10.0.0.1-80-1";
    Add('D', "2011_12_26", dev, "RecordPt_11_12_26_08_00_00.264");
    Add('D', "2011_12_26", dev, "RecordAt_11_12_26_09_00_00.avi");
    Add('E', "2011_12_26", dev, "RecordNt_11_12_26_10_00_00.264");
    // This file and the next two must never be found: a name without a start time, a day folder
    // with a suffix, and the same address with another channel.
    Add('D', "2011_12_26", dev, "RecordNt_few_underscores.264");
    Add('D', "2011_12_26_old", dev, "RecordPt_11_12_26_08_00_00.264");
    Add('D', "2011_12_26", "10.0.0.1-80-2", "RecordPt_11_12_26_08_00_00.264");
    const std::string d = "D:\\MediaRecord\\2011_12_26\\10.0.0.1-80-1\\";
    const std::string e = "E:\\MediaRecord\\2011_12_26\\10.0.0.1-80-1\\";
    struct Case {
        int type, start, end;
        std::vector<std::string> paths;
    };
    // Type 0 takes every kind, 1 Nt, 2 At, 3 Pt, and 5 matches nothing. Times are seconds of the
    // day: 08:00:00 is 28800, so 28801 to 35999 leaves out both the 08:00 file and the 10:00 one
    // (36000). Expected paths are listed in sorted order, as Paths returns them.
    const Case cases[] = {
        {0,
         0,
         86399,
         {d + "RecordAt_11_12_26_09_00_00.avi", d + "RecordPt_11_12_26_08_00_00.264",
          e + "RecordNt_11_12_26_10_00_00.264"}},
        {3, 0, 86399, {d + "RecordPt_11_12_26_08_00_00.264"}},
        {2, 0, 86399, {d + "RecordAt_11_12_26_09_00_00.avi"}},
        {1, 0, 86399, {e + "RecordNt_11_12_26_10_00_00.264"}},
        {3, 28800, 28800, {d + "RecordPt_11_12_26_08_00_00.264"}},  // both ends included
        {0, 28801, 35999, {d + "RecordAt_11_12_26_09_00_00.avi"}},
        {5, 0, 86399, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Paths(DayQuery(dev, c.type, c.start, c.end)), c.paths) << c.type << " " << c.start;
}

TEST_F(RecScanTest, RecordsCarryFileSystemTimesAndAllOfMany) {
    const char* dev = "10.0.0.1-80-1";
    // Names run from 08_00_00 to 08_01_40, one a second, all of type 1, so the type 3 query below
    // finds only the file added after them.
    for (int i = 0; i < 101; ++i) {
        char name[64];
        snprintf(name, sizeof(name), "RecordNt_11_12_26_08_%02d_%02d.264", i / 60, i % 60);
        Add('D', "2011_12_26", dev, name);
    }
    fs::path file = Add('D', "2011_12_26", dev, "RecordPt_11_12_26_23_00_00.264");
    struct tm tm {};
    tm.tm_year = 2020 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 6;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    // Lets mktime work out whether summer time applies, so 07:08:09 is meant as local time.
    tm.tm_isdst = -1;
    // Access and modification time, in that order. They are set after Add, because writing the
    // file would set them anew.
    timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(RecScan_FindRecords(drives, DayQuery(dev, 1)).size(), 101u);
    auto plan = RecScan_FindRecords(drives, DayQuery(dev, 3));
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].type, 3);
    EXPECT_EQ(plan[0].size, 123);
    EXPECT_EQ(plan[0].channel, 0);
    // The end is the last write, not the time in the name.
    EXPECT_EQ(plan[0].endYear, 2020);
    // tm_mon counts from 0, the record's month from 1: 4 becomes 5.
    EXPECT_EQ(plan[0].endMonth, 5);
    EXPECT_EQ(plan[0].endDay, 6);
    EXPECT_EQ(plan[0].endHour, 7);
    EXPECT_EQ(plan[0].endSecond, 9);
}

}  // namespace
