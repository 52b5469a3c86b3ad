#include "client/engine/record_path.h"

#include <gtest/gtest.h>

#include "platform/drive_table.h"
#include "test_support.h"

TEST(RecordPath, KeepsTheFixedLayout) {
    const time_t when = LocalAt(2012, 3, 5, 14, 7, 9);
    EXPECT_EQ(BuildRecordPath(1, "cam7", 80, 2, 1, when, kRecordFormatStream),
              "D:\\MediaRecord\\2012_03_05\\cam7-80-3\\RecordNt_12_03_05_14_07_09.264");
    EXPECT_EQ(BuildRecordPath(0, "10.0.0.7", 8000, 0, 2, when, kRecordFormatAvi),
              "C:\\MediaRecord\\2012_03_05\\10.0.0.7-8000-1\\RecordAt_12_03_05_14_07_09.avi");
    EXPECT_EQ(BuildRecordFileName(3, when, kRecordFormatStream), "RecordPt_12_03_05_14_07_09.264");
    EXPECT_EQ(BuildRecordFileName(7, when, kRecordFormatStream)[6], 'N');
    // The day sits at characters 15..24, where the database takes it from.
    EXPECT_EQ(BuildRecordPath(1, "h", 80, 0, 1, when, 1).substr(15, 10), "2012_03_05");
    std::string folder;
    EXPECT_EQ(BuildSnapshotPath("D:\\Pictures\\", "cam7", 80, 0, when, 99, false, &folder),
              "D:\\Pictures\\Snap\\12_03_05\\cam7-80-C1\\SnapAt_12_03_05_14_07_09_99.jpg");
    EXPECT_EQ(folder, "D:\\Pictures\\Snap\\12_03_05\\cam7-80-C1");
}

TEST(RecordPath, RefusesHostsThatWouldLeaveTheirFolder) {
    const time_t when = LocalAt(2012, 3, 5, 14, 7, 9);
    for (const char* host : {"", "..", "a/b", "a\\b", "..\\..\\etc", "cam*", "cam?", "c:x", "a\nb", "x..y"}) {
        EXPECT_FALSE(IsSafeHost(host)) << host;
        EXPECT_EQ(BuildRecordPath(1, host, 80, 0, 1, when, 1), "") << host;
        EXPECT_EQ(BuildSnapshotPath("D:\\", host, 80, 0, when, 0, true), "") << host;
    }
    for (const char* host : {"cam7", "192.168.1.10", "my-camera.example.org"})
        EXPECT_TRUE(IsSafeHost(host)) << host;
    EXPECT_EQ(BuildRecordPath(-1, "cam", 80, 0, 1, when, 1), "");
}

TEST(RecordPath, LocalPathGoesThroughTheDriveTable) {
    g_DriveTable.Clear();
    g_DriveTable.Set('D', "/srv/rec");
    std::string local;
    ASSERT_TRUE(LocalPathOf("D:\\MediaRecord\\2012_03_05\\cam-80-1\\x.264", &local));
    EXPECT_EQ(local, "/srv/rec/MediaRecord/2012_03_05/cam-80-1/x.264");
    EXPECT_FALSE(LocalPathOf("E:\\MediaRecord\\x", &local));
    EXPECT_FALSE(LocalPathOf("D:\\..\\x", &local));
    ASSERT_TRUE(LocalPathOf("/home/u/Pictures\\Snap\\a.jpg", &local));
    EXPECT_EQ(local, "/home/u/Pictures/Snap/a.jpg");
    EXPECT_FALSE(LocalPathOf("relative\\x", &local));
    g_DriveTable.Clear();
}
