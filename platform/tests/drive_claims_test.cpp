// Recording drives whose folder is a disk's mount point or a folder inside a disk: while the disk is away
// (unmounted, unplugged) the folder it leaves behind, or one made again at its path, is not the drive, at
// a start too, and the disk, or another one mounted there, is the drive again once it is back. Real
// mounts, in a mount namespace of the test's own.
#include "platform/drive_claims.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/drive_table.h"
#include "platform/profile.h"
#include "platform/tests/namespace_run.h"

namespace fs = std::filesystem;

namespace {

using Result = CFolderLocks::Result;

class DriveClaimsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("claims_" + std::to_string(getpid()));
        fs::create_directories(root);
        memory = (root / "DriveMounts.ini").string();
        g_DriveTable.Clear();
    }
    void TearDown() override {
        g_DriveTable.Clear();
        fs::remove_all(root);
    }
    std::string Remembered(char letter) const {
        return GetProfileText(memory, kDriveMountsSection, std::string(1, letter), "");
    }
    // The mark remembered for `letter` as "<id> <folder>".
    std::string RememberedMark(char letter) const {
        return GetProfileText(memory, kDriveMarksSection, std::string(1, letter), "");
    }
    static std::string MarkIn(const fs::path& folder) {
        std::string id;
        std::ifstream(folder / kDriveMarkName) >> id;
        return id;
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    fs::path root;
    std::string memory;
};

}  // namespace

TEST(DriveClaims, ADiskThatGoesIsAwayUntilItOrAnotherIsBack) {
    RunSelfInMountNamespace("DriveClaimsTest.DISABLED_InMountNamespace*");
}

// Before, the folder left by the disk was taken as the drive ("usable now and locked"), its lock file and
// then the recordings written onto the disk beneath, where the disk hid them when it came back.
TEST_F(DriveClaimsTest, DISABLED_InMountNamespace_ADiskThatGoesIsAwayUntilItIsBack) {
    struct Case {
        const char* name;
        bool ownFileSystem;  // a disk of its own, or a folder of the same file system bound there
    } cases[] = {{"a disk of its own", true}, {"a folder of the same file system bound there", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path kept = root / "kept", folder = root / "e";
        fs::create_directories(kept);
        fs::create_directories(folder);
        if (c.ownFileSystem) {
            ASSERT_TRUE(MountNewDisk(kept.string()));
        }
        ASSERT_TRUE(BindDisk(kept.string(), folder.string()));
        g_DriveTable.Set('E', folder.string());
        std::ofstream(folder / "on the disk") << "x";

        CFolderLocks locks;
        CDriveClaims claims(locks, memory);
        EXPECT_EQ(claims.Claim('E'), Result::Acquired);
        EXPECT_EQ(Remembered('E'), folder.string());

        testing::internal::CaptureStderr();
        ASSERT_TRUE(DetachDisk(folder.string()));
        for (int check = 0; check < 3; ++check) EXPECT_EQ(claims.Claim('E'), Result::Away);
        {
            // A start while the disk is away.
            CFolderLocks startLocks;
            CDriveClaims atStart(startLocks, memory);
            EXPECT_EQ(atStart.Claim('E', true), Result::Away);
            EXPECT_EQ(OpenHeldDriveFolder('E', [&](char l) { return atStart.Claim(l) == Result::Acquired; }),
                      -1);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(err, "the disk of drive E: is not mounted on " + folder.string()), 1u) << err;
        EXPECT_TRUE(fs::is_empty(folder)) << "nothing is written into the folder the disk left";

        // Back: the same disk is the drive again, with the lock this client kept on it.
        ASSERT_TRUE(BindDisk(kept.string(), folder.string()));
        EXPECT_EQ(claims.Claim('E'), Result::Acquired);
        EXPECT_TRUE(fs::exists(folder / "on the disk"));
        const int opened =
            OpenHeldDriveFolder('E', [&](char l) { return claims.Claim(l) == Result::Acquired; });
        EXPECT_GE(opened, 0);
        if (opened >= 0) close(opened);

        ASSERT_TRUE(DetachDisk(folder.string()));
        if (c.ownFileSystem) {
            ASSERT_TRUE(DetachDisk(kept.string()));
        }
        locks.ReleaseAll();
        fs::remove_all(kept);
        fs::remove_all(folder);
        fs::remove(memory);
    }
}

// A full disk replaced by an empty one at the same folder is the drive; a disk the user forgot (its key
// removed while it is away) leaves its folder to be the drive itself; a folder that never had a disk of
// its own is the drive as before and is not remembered.
TEST_F(DriveClaimsTest, DISABLED_InMountNamespace_AnotherDiskAForgottenDiskAndAPlainFolder) {
    const fs::path folder = root / "e", plain = root / "d";
    fs::create_directories(folder);
    fs::create_directories(plain);
    g_DriveTable.Set('D', plain.string());
    g_DriveTable.Set('E', folder.string());
    ASSERT_TRUE(MountNewDisk(folder.string()));
    std::ofstream(folder / "full") << "x";
    CFolderLocks locks;
    CDriveClaims claims(locks, memory);
    EXPECT_EQ(claims.Claim('D'), Result::Acquired);
    EXPECT_EQ(claims.Claim('E'), Result::Acquired);
    EXPECT_EQ(Remembered('D'), "");
    EXPECT_EQ(Remembered('E'), folder.string());

    ASSERT_TRUE(DetachDisk(folder.string()));
    ASSERT_TRUE(MountNewDisk(folder.string()));
    EXPECT_EQ(claims.Claim('E'), Result::Acquired);
    EXPECT_FALSE(fs::exists(folder / "full"));
    EXPECT_TRUE(fs::exists(folder / kFolderLockName)) << "locked on the new disk";

    ASSERT_TRUE(DetachDisk(folder.string()));
    EXPECT_EQ(claims.Claim('E'), Result::Away);
    // The user's way to forget it: the key removed, also while the client runs.
    ASSERT_TRUE(WriteProfileText(memory, kDriveMountsSection, "E", std::nullopt));
    EXPECT_EQ(claims.Claim('E'), Result::Acquired);
    EXPECT_TRUE(fs::exists(folder / kFolderLockName));

    // A letter mapped to another folder since is not the disk remembered for it.
    ASSERT_TRUE(WriteProfileText(memory, kDriveMountsSection, "D", (root / "elsewhere").string()));
    EXPECT_EQ(CDriveClaims(locks, memory).Claim('D'), Result::Acquired);
}

TEST(DriveClaims, AFolderInsideADiskThatGoesIsAwayUntilItIsBack) {
    RunSelfInMountNamespace("DriveClaimsTest.DISABLED_InMountNamespace_AFolderInsideADisk*");
}

// A letter mapped to a folder inside a disk ("D=<usb>/cctv"): the disk unmounted takes the folder with it,
// and a folder of that name made again on the disk beneath (by anything that makes the whole path) is not
// the drive. Before, that folder was never a mount point, so it was taken, locked and recorded into, and
// the disk hid the recordings when it came back.
TEST_F(DriveClaimsTest, DISABLED_InMountNamespace_AFolderInsideADiskThatGoesIsAwayUntilItIsBack) {
    const fs::path kept = root / "kept", usb = root / "usb", folder = usb / "cctv";
    fs::create_directories(kept);
    fs::create_directories(usb);
    ASSERT_TRUE(MountNewDisk(kept.string()));
    ASSERT_TRUE(BindDisk(kept.string(), usb.string()));
    fs::create_directories(folder);
    g_DriveTable.Set('D', folder.string());
    CFolderLocks locks;
    CDriveClaims claims(locks, memory);
    EXPECT_EQ(claims.Claim('D'), Result::Acquired);
    const std::string mark = MarkIn(folder);
    ASSERT_EQ(mark.size(), 32u);
    EXPECT_EQ(RememberedMark('D'), mark + " " + folder.string());
    EXPECT_EQ(Remembered('D'), "") << "not a mount point";

    testing::internal::CaptureStderr();
    ASSERT_TRUE(DetachDisk(usb.string()));
    EXPECT_EQ(claims.Claim('D'), Result::Away) << "its folder went with the disk";
    fs::create_directories(folder);
    for (int check = 0; check < 3; ++check) EXPECT_EQ(claims.Claim('D'), Result::Away);
    {
        CFolderLocks startLocks;
        CDriveClaims atStart(startLocks, memory);
        EXPECT_EQ(atStart.Claim('D', true), Result::Away);
        EXPECT_EQ(OpenHeldDriveFolder('D', [&](char l) { return atStart.Claim(l) == Result::Acquired; }), -1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "the folder " + folder.string() + " of drive D: is missing"), 1u) << err;
    EXPECT_EQ(Count(err, folder.string() + " is not the folder drive D: recorded into"), 1u) << err;
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing is written into the folder made again";

    // Back: the disk hides the folder made beneath, and its own folder is the drive again.
    ASSERT_TRUE(BindDisk(kept.string(), usb.string()));
    EXPECT_EQ(claims.Claim('D'), Result::Acquired);
    EXPECT_EQ(MarkIn(folder), mark);
    const int opened = OpenHeldDriveFolder('D', [&](char l) { return claims.Claim(l) == Result::Acquired; });
    EXPECT_GE(opened, 0);
    if (opened >= 0) close(opened);
    locks.ReleaseAll();
    ASSERT_TRUE(DetachDisk(usb.string()));
    ASSERT_TRUE(DetachDisk(kept.string()));
}

// A drive folder without mounts: the folder replaced by one without the mark is away, one with another
// mark (a drive folder brought from another PC) is the drive and its mark remembered, a missing folder is
// away and never made, a drive let go is claimed as its folder is, and a letter mapped elsewhere is not
// held to the mark of its old folder.
TEST_F(DriveClaimsTest, AFolderIsKnownByItsMark) {
    const fs::path folder = root / "d", aside = root / "aside";
    fs::create_directories(folder);
    g_DriveTable.Set('D', folder.string());
    CFolderLocks locks;
    testing::internal::CaptureStderr();
    CDriveClaims claims(locks, memory);
    ASSERT_EQ(claims.Claim('D'), Result::Acquired);
    const std::string first = MarkIn(folder);
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(RememberedMark('D'), first + " " + folder.string());

    struct Case {
        const char* name;
        bool make;         // a folder is at the drive's path
        std::string mark;  // its mark ("": none)
        Result expected;
        std::string remembered;  // the mark remembered afterwards
    } cases[] = {
        {"the folder missing", false, "", Result::Away, first},
        {"a folder made again, without the mark", true, "", Result::Away, first},
        {"a folder with a mark of its own", true, std::string(32, 'b'), Result::Acquired,
         std::string(32, 'b')},
        {"the first folder again, without being remembered now", true, first, Result::Acquired, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What was at the path goes aside, as a disk that goes takes its folder.
        fs::remove_all(aside);
        fs::rename(folder, aside);
        if (c.make) {
            fs::create_directories(folder);
            if (!c.mark.empty()) std::ofstream(folder / kDriveMarkName) << c.mark << "\n";
        }
        EXPECT_EQ(claims.Claim('D'), c.expected);
        EXPECT_EQ(RememberedMark('D'), c.remembered + " " + folder.string());
        if (c.expected == Result::Away) {
            EXPECT_EQ(fs::exists(folder), c.make) << "a drive's folder is never made";
            if (c.make) EXPECT_TRUE(fs::is_empty(folder));
        }
        if (c.mark == first) break;
        // The drive's own folder is back for the next case.
        if (c.make) fs::remove_all(folder);
        fs::rename(aside, folder);
        if (c.expected != Result::Acquired) ASSERT_EQ(claims.Claim('D'), Result::Acquired);
    }

    // Let go (the record management page's way out): the folder as it is now is the drive, with a mark of
    // its own.
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_EQ(claims.Claim('D'), Result::Away);
    ASSERT_TRUE(ForgetDriveDisk('D', memory));
    EXPECT_EQ(claims.Claim('D'), Result::Acquired);
    EXPECT_EQ(MarkIn(folder).size(), 32u);
    EXPECT_NE(MarkIn(folder), first);
    EXPECT_EQ(RememberedMark('D'), MarkIn(folder) + " " + folder.string());

    // A letter mapped to another folder since is not held to the old folder's mark.
    const fs::path other = root / "other";
    fs::create_directories(other);
    g_DriveTable.Set('D', other.string());
    EXPECT_EQ(CDriveClaims(locks, memory).Claim('D'), Result::Acquired);
    testing::internal::GetCapturedStderr();
}
