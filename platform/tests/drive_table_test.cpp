/*
 * Checks how drive letters map to folders: a stored path such as D:\MediaRecord is translated to a
 * local path and back, paths that would lead out of the drive's folder are refused, and an ini
 * section fills the table. The fixture builds a small folder tree per test and maps D: into it,
 * while the tests of Load fill tables of their own. The last tests need no fixture and cover
 * folder creation, file names and the replaceable clock.
 */
#include "platform/drive_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/file_util.h"

namespace fs = std::filesystem;

namespace {

class DriveTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's tree.
        root = fs::temp_directory_path() / ("drives_" + std::to_string(getpid()));
        fs::create_directories(root / "d" / "MediaRecord" / "2012_03_05");
        fs::create_directories(root / "outside");
        // Set with a lower-case letter and a trailing slash, yet the tests expect an upper-case D:
        // in stored paths and no doubled slash in local ones.
        table.Set('d', (root / "d").string() + "/");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    CDriveTable table;
};

TEST_F(DriveTableTest, TranslatesStoredPathsBothWays) {
    std::string stored = "D:\\MediaRecord\\2012_03_05\\cam7-80-3\\RecordNt_12_03_05_14_07_09.264";
    std::string local;
    // The cam7-80-3 folder was never created, so translation has to work for a path that does not
    // exist yet.
    ASSERT_TRUE(table.ToLocalPath(stored, &local));
    EXPECT_EQ(local, (root / "d/MediaRecord/2012_03_05/cam7-80-3/RecordNt_12_03_05_14_07_09.264").string());
    std::string back;
    ASSERT_TRUE(table.ToStoredPath(local, &back));
    EXPECT_EQ(back, stored);
    ASSERT_TRUE(table.ToLocalPath("d:\\MediaRecord\\", &local));
    EXPECT_EQ(local, (root / "d/MediaRecord").string());
    EXPECT_FALSE(table.ToStoredPath((root / "outside/x").string(), &back));
    // The text of this path begins with the drive's folder, so comparing bare prefixes would
    // accept it; the match has to end at a separator.
    EXPECT_FALSE(table.ToStoredPath((root / "dx/MediaRecord").string(), &back))
        << "a sibling with a longer name";
}

TEST_F(DriveTableTest, RefusesEscapes) {
    // By its text a path through this link stays inside the drive; only the file system shows that
    // it ends in the outside folder.
    fs::create_directory_symlink(root / "outside", root / "d" / "MediaRecord" / "link");
    // The first entry would resolve to root/outside/x. The fourth mixes in forward slashes, which
    // separate folders locally, and is refused although it would end at root/d/x, still inside the
    // drive.
    const char* refused[] = {
        "D:\\MediaRecord\\..\\..\\outside\\x",
        "D:\\..",
        "D:\\MediaRecord\\.\\x",
        "D:\\MediaRecord\\a/../../x",
        "D:\\MediaRecord\\\\x",
        "D:\\MediaRecord\\link\\x",  // a link inside the drive
        "D:\\MediaRecord\\link",
        "E:\\MediaRecord\\x",  // not mapped
        "D:MediaRecord",
        "D:/MediaRecord",
        "/etc/passwd",
        "",
        "D:\\C:\\x",
    };
    for (const char* path : refused) {
        std::string local;
        EXPECT_FALSE(table.ToLocalPath(path, &local)) << path << " gave " << local;
    }
}

TEST_F(DriveTableTest, LoadsConfigOrFallsBackToProgramFolder) {
    std::string ini = (root / "Config.ini").string();
    CDriveTable fromDefault;
    // The ini file does not exist yet, so this load takes the default D: under the program folder.
    fromDefault.Load(ini, "/opt/app");
    EXPECT_EQ(fromDefault.Letters(), std::vector<char>{'D'});
    EXPECT_EQ(fromDefault.Folder('D'), "/opt/app/Drives/D");
    fs::create_directories(root / "e");
    // The temporary stream closes at the end of this statement, so the whole text is on file
    // before Load reads it.
    std::ofstream(ini) << "[DRIVES]\nE=" << (root / "e").string()
                       << "\nF = /mnt/f/\nB=/nope\nC=/sys\nG=rel/g\nW=/tmp\nv=/tmp\n"
                       << "Disk=/x\n";
    CDriveTable configured;
    std::vector<std::string> problems = configured.Load(ini, "/opt/app");
    // W: and later have no record-drive flag: a folder mapped there could never be chosen.
    EXPECT_EQ(configured.Letters(), (std::vector<char>{'E', 'F', 'G', 'V'}));
    EXPECT_EQ(configured.Folder('f'), "/mnt/f");
    // G stays mapped although its entry is also reported as a problem.
    EXPECT_EQ(configured.Folder('G'), "/opt/app/rel/g");  // not the current folder
    EXPECT_EQ(configured.Folder('C'), "");                // C: is not a recording drive
    // Each problem once: four keys that are no drive, a relative folder. A missing folder is not the
    // table's to find (its drive's claim reports it): looking would wait on a disk that does not answer.
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    EXPECT_EQ(problems.size(), 5u) << all;
    for (const char* part :
         {"B: not a recording drive", "C: not a recording drive", "W: not a recording drive",
          "Disk: not a recording", "G=rel/g: a relative folder"})
        EXPECT_NE(all.find(part), std::string::npos) << part;
    EXPECT_EQ(all.find("no usable drive"), std::string::npos);
    EXPECT_EQ(all.find("no such folder"), std::string::npos);
}

// A section that maps only letters past V: records go to the default D:, and the user is told so on
// standard error, with the folder.
TEST_F(DriveTableTest, SectionWithNoUsableDriveSaysWhereRecordingsGo) {
    std::string ini = (root / "Config.ini").string();
    std::ofstream(ini) << "[DRIVES]\nW=/tmp\nX=/tmp\nZ=/tmp\n";
    // Hides the fixture's table, whose D: is already mapped to the test tree.
    CDriveTable table;
    testing::internal::CaptureStderr();
    table.Load(ini, "/opt/app");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(table.Letters(), std::vector<char>{'D'});
    EXPECT_NE(said.find("maps no usable drive"), std::string::npos) << said;
    EXPECT_NE(said.find("recordings go to D: at /opt/app/Drives/D"), std::string::npos) << said;
}

TEST(FileUtil, CreateDirectoryPathMakesEveryLevel) {
    fs::path base = fs::temp_directory_path() / ("mkpath_" + std::to_string(getpid()));
    std::string deep = (base / "a/b/c/d").string() + "/";
    EXPECT_TRUE(CreateDirectoryPath(deep));
    EXPECT_TRUE(fs::is_directory(base / "a/b/c/d"));
    EXPECT_TRUE(CreateDirectoryPath(deep)) << "an existing folder is fine";
    EXPECT_FALSE(CreateDirectoryPath(""));
    // A plain file where a parent folder is needed must make the call fail.
    std::ofstream((base / "file").string()) << "x";
    EXPECT_FALSE(CreateDirectoryPath((base / "file/sub").string()));
    fs::remove_all(base);
}

TEST(FileUtil, SafeFileNameKeepsNamesInsideTheFolder) {
    EXPECT_EQ(SafeFileName("Vistrel Client"), "Vistrel_Client");
    EXPECT_EQ(SafeFileName("../x"), ".._x");
    // There is no separator to replace here, so a prefix keeps the name from meaning the parent
    // folder.
    EXPECT_EQ(SafeFileName(".."), "_..");
    EXPECT_EQ(SafeFileName(""), "_");
}

TEST(Clock, FakeClockDrivesNowAndCurrentTime) {
    {
        // The fake stands in for the real time only while this object lives, hence the inner
        // block.
        CFakeClock clock(1331000000);
        EXPECT_EQ(Now(), 1331000000);
        clock.Advance(5);
        g_CurrentTime.Refresh();
        EXPECT_EQ(g_CurrentTime.Get(), 1331000005);
    }
    // The two clock reads may fall on different seconds, so a small difference is allowed.
    EXPECT_NEAR(static_cast<double>(Now()), static_cast<double>(time(nullptr)), 2.0);
}

}  // namespace
