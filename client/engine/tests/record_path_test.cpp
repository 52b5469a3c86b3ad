/*
 * Checks snapshot paths and the mapping of stored paths to local ones against literal strings. A
 * fixed time keeps the expected names constant.
 */
#include "client/engine/record_path.h"

#include <gtest/gtest.h>

#include "platform/drive_table.h"
#include "test_support.h"

// The recordings' own names are media's (recording_layout_test); snapshots take the HOST as they do.
TEST(RecordPath, SnapshotsKeepTheirLayout) {
    const time_t when = LocalAt(2012, 3, 5, 14, 7, 9);
    std::string folder;
    // Channel index 0 shows as C1, and the number 99 ends the name after the date and time.
    EXPECT_EQ(BuildSnapshotPath("D:\\Pictures\\", "cam7", 80, 0, when, 99, false, &folder),
              "D:\\Pictures\\Snap\\12_03_05\\cam7-80-C1\\SnapAt_12_03_05_14_07_09_99.jpg");
    EXPECT_EQ(folder, "D:\\Pictures\\Snap\\12_03_05\\cam7-80-C1");
    // An IPv6 literal's snapshots go where its recordings go.
    EXPECT_EQ(BuildSnapshotPath("D:\\Pictures\\", "fe80::1", 80, 0, when, 1, true),
              "D:\\Pictures\\Snap\\12_03_05\\fe80__1-80-C1\\SnapAt_12_03_05_14_07_09_01.bmp");
    // Brackets are dropped and each colon becomes an underscore, so [::1] gives __1. Playback
    // snapshots go under PB without a day folder.
    EXPECT_EQ(BuildPlaybackSnapshotPath("D:\\Pictures", "[::1]", 80, 1, when, 2, false),
              "D:\\Pictures\\Snap\\PB\\__1-80-C2\\PIC_12_03_05_14_07_09_02.jpg");
    // Such a host is refused with an empty path, not cleaned up: a separator or .. could lead to
    // another folder.
    for (const char* host : {"", "..", "a/b", "a\\b", "..\\..\\etc", "cam*", "c:x"}) {
        EXPECT_EQ(BuildSnapshotPath("D:\\", host, 80, 0, when, 0, true), "") << host;
        EXPECT_EQ(BuildPlaybackSnapshotPath("D:\\", host, 80, 0, when, 0, true), "") << host;
    }
}

TEST(RecordPath, LocalPathGoesThroughTheDriveTable) {
    g_DriveTable.Clear();
    g_DriveTable.Set('D', "/srv/rec");
    std::string local;
    ASSERT_TRUE(LocalPathOf("D:\\MediaRecord\\2012_03_05\\cam-80-1\\x.264", &local));
    EXPECT_EQ(local, "/srv/rec/MediaRecord/2012_03_05/cam-80-1/x.264");
    EXPECT_FALSE(LocalPathOf("E:\\MediaRecord\\x", &local));
    EXPECT_FALSE(LocalPathOf("D:\\..\\x", &local));
    // An absolute local path needs no drive letter; only its backslashes change.
    ASSERT_TRUE(LocalPathOf("/home/u/Pictures\\Snap\\a.jpg", &local));
    EXPECT_EQ(local, "/home/u/Pictures/Snap/a.jpg");
    EXPECT_FALSE(LocalPathOf("relative\\x", &local));
    // The table is global, so a D: left in it would reach later tests.
    g_DriveTable.Clear();
}
