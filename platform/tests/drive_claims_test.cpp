// Recording drives whose folder is a disk's mount point or a folder inside a disk: while the disk is away
// (unmounted, unplugged) the folder it leaves behind, or one made again at its path on another disk, is
// not the drive, at a start too, and the disk, or another one mounted there, is the drive again once it is
// back; a folder made again on the drive's own disk is the drive. A drive not used keeps nothing open on
// its disk. Real mounts, in a mount namespace of the test's own.
#include "platform/drive_claims.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/app_folder.h"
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
    // "<id> fs:<file system> <folder>", as a claim of the folder remembers its mark (by default on the file
    // system that holds it now).
    static std::string MarkLine(const std::string& mark, const fs::path& folder,
                                std::string fileSystem = {}) {
        if (fileSystem.empty()) fileSystem = FileSystemOf(folder);
        return mark + " fs:" + fileSystem + " " + folder.string();
    }
    static std::string FileSystemOf(const fs::path& folder) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::string id = fd >= 0 ? FileSystemId(fd) : std::string();
        if (fd >= 0) close(fd);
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
    RunSelfInMountNamespace(
        "DriveClaimsTest.DISABLED_InMountNamespace_ADiskThatGoes*:"
        "DriveClaimsTest.DISABLED_InMountNamespace_AnotherDisk*");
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

        // Back: the same disk is the drive again, locked anew (the lock went while it was away).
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
    EXPECT_EQ(RememberedMark('D'), MarkLine(mark, folder));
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
    EXPECT_EQ(Count(err, "the folder " + folder.string() + " of drive D: was made anew, not on the disk"), 1u)
        << err;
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

TEST(DriveClaims, AFolderIsKnownByItsMarkAndItsDisk) {
    RunSelfInMountNamespace("DriveClaimsTest.DISABLED_InMountNamespace_AFolderIsKnown*");
}

// A drive folder inside a disk ("D=<usb>/cctv"), its disk kept elsewhere too so that it can come back. A
// folder at its path without the mark is the drive on the drive's own disk (the user cleared it and made
// it again) and not on another (the disk beneath, after the drive's disk went); one with a mark of its own
// (a drive folder brought from another PC) is the drive, and its mark remembered. Before, a folder made
// again was refused on any disk, so clearing a drive's folder stopped its recordings for good.
TEST_F(DriveClaimsTest, DISABLED_InMountNamespace_AFolderIsKnownByItsMarkAndItsDisk) {
    const fs::path kept = root / "kept", usb = root / "usb", folder = usb / "cctv";
    CFolderLocks locks;
    std::optional<CDriveClaims> drive;
    // The disk of its own last: the checks after the table go on with it.
    for (const bool ownFileSystem : {false, true}) {
        SCOPED_TRACE(ownFileSystem ? "a disk of its own" : "a folder of the same file system bound there");
        fs::create_directories(kept);
        fs::create_directories(usb);
        if (ownFileSystem) {
            ASSERT_TRUE(MountNewDisk(kept.string()));
        }
        ASSERT_TRUE(BindDisk(kept.string(), usb.string()));
        fs::create_directories(folder);
        g_DriveTable.Set('D', folder.string());
        drive.emplace(locks, memory);
        CDriveClaims& claims = *drive;
        ASSERT_EQ(claims.Claim('D'), Result::Acquired);
        const std::string diskId = FileSystemOf(folder);
        ASSERT_NE(diskId, FileSystemOf(root)) << "the disk is not the one beneath it";

        const std::string own(32, 'b');
        enum class Mark { Kept, New, Own };
        struct Case {
            const char* name;
            bool diskAway;  // the drive's disk goes (else the user removes the folder on it)
            bool make;      // a folder is made at the drive's path
            bool ownMark;   // with a mark of its own
            Result expected;
            AwayReason why;   // when away
            Mark remembered;  // the mark remembered afterwards: the drive's, a new one, the folder's own
        } cases[] = {
            {"the disk away, its folder missing", true, false, false, Result::Away, AwayReason::FolderMissing,
             Mark::Kept},
            {"the disk away, a folder made again beneath", true, true, false, Result::Away,
             AwayReason::MarkMissing, Mark::Kept},
            {"the disk away, a folder with a mark of its own beneath",
             true,
             true,
             true,
             Result::Acquired,
             {},
             Mark::Own},
            {"the folder cleared on its disk and made again",
             false,
             true,
             false,
             Result::Acquired,
             {},
             Mark::New},
            {"the folder cleared on its disk", false, false, false, Result::Away, AwayReason::FolderMissing,
             Mark::Kept},
        };
        testing::internal::CaptureStderr();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string before = MarkIn(folder);
            ASSERT_EQ(RememberedMark('D'), MarkLine(before, folder, diskId));
            if (c.diskAway)
                ASSERT_TRUE(DetachDisk(usb.string()));
            else
                fs::remove_all(folder);
            if (c.make) {
                fs::create_directories(folder);
                if (c.ownMark) std::ofstream(folder / kDriveMarkName) << own << "\n";
            }
            EXPECT_EQ(claims.Claim('D'), c.expected);
            if (c.expected == Result::Away) {
                EXPECT_EQ(claims.WhyAway('D'), c.why);
                EXPECT_EQ(fs::exists(folder), c.make) << "a drive's folder is never made";
                if (c.make) {
                    EXPECT_TRUE(fs::is_empty(folder));
                }
            }
            const std::string now = MarkIn(folder);
            switch (c.remembered) {
                case Mark::Kept:
                    EXPECT_EQ(RememberedMark('D'), MarkLine(before, folder, diskId));
                    break;
                case Mark::New:
                    EXPECT_EQ(now.size(), 32u);
                    EXPECT_NE(now, before);
                    EXPECT_EQ(RememberedMark('D'), MarkLine(now, folder));
                    EXPECT_EQ(FileSystemOf(folder), diskId);
                    break;
                case Mark::Own:
                    EXPECT_EQ(now, own);
                    EXPECT_EQ(RememberedMark('D'), MarkLine(own, folder));
                    break;
            }
            // The drive's own folder back for the next case: its disk, and the folder on it.
            if (c.diskAway) {
                fs::remove_all(folder);
                ASSERT_TRUE(BindDisk(kept.string(), usb.string()));
            }
            fs::create_directories(folder);
            ASSERT_EQ(claims.Claim('D'), Result::Acquired);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(err, "was made again on the drive's own disk; it is the drive, marked again"), 2u)
            << err;
        EXPECT_EQ(Count(err, "was made anew, not on the disk the drive recorded into"), 1u) << err;
        if (ownFileSystem) break;
        locks.ReleaseAll();
        ASSERT_TRUE(DetachDisk(usb.string()));
        fs::remove_all(kept);
        fs::remove_all(usb);
        fs::remove(memory);
    }
    CDriveClaims& claims = *drive;

    // A mark remembered by an older client, without its file system, holds the folder to its mark alone;
    // the drive's folder found with its mark has its file system remembered from then on.
    const std::string mark = MarkIn(folder);
    ASSERT_TRUE(WriteProfileText(memory, kDriveMarksSection, "D", mark + " " + folder.string()));
    fs::remove(folder / kDriveMarkName);
    EXPECT_EQ(CDriveClaims(locks, memory).Claim('D', true), Result::Away);
    std::ofstream(folder / kDriveMarkName) << mark << "\n";
    EXPECT_EQ(CDriveClaims(locks, memory).Claim('D', true), Result::Acquired);
    EXPECT_EQ(RememberedMark('D'), MarkLine(mark, folder));

    // Let go (the record management page's way out) while the disk is away: the folder made beneath is
    // the drive then, with a mark of its own.
    ASSERT_TRUE(DetachDisk(usb.string()));
    fs::create_directories(folder);
    ASSERT_EQ(claims.Claim('D', true), Result::Away);
    ASSERT_TRUE(ForgetDriveDisk('D', memory));
    EXPECT_EQ(claims.Claim('D', true), Result::Acquired);
    EXPECT_EQ(MarkIn(folder).size(), 32u);
    EXPECT_EQ(RememberedMark('D'), MarkLine(MarkIn(folder), folder));

    // A letter mapped to another folder since is not held to the old folder's mark.
    const fs::path other = root / "other";
    fs::create_directories(other);
    g_DriveTable.Set('D', other.string());
    EXPECT_EQ(CDriveClaims(locks, memory).Claim('D', true), Result::Acquired);
    locks.ReleaseAll();
    ASSERT_TRUE(DetachDisk(kept.string()));
}

// The start makes the default drive folder (<program folder>/Drives/D) again when the user removed it to
// clear old recordings: at the next start it is the drive, on the same disk. Before, it was refused from
// then on ("This drive's disk is not mounted"), and nothing was recorded there.
TEST_F(DriveClaimsTest, ADriveFolderRemovedAndMadeAgainBeforeTheNextStartIsTheDrive) {
    const fs::path folder = root / "Drives" / "D";
    fs::create_directories(folder);
    g_DriveTable.Set('D', folder.string());
    std::string first;
    {
        CFolderLocks locks;
        ASSERT_EQ(CDriveClaims(locks, memory).Claim('D', true), Result::Acquired);
        first = MarkIn(folder);
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    CFolderLocks locks;
    CDriveClaims atStart(locks, memory);
    EXPECT_EQ(atStart.Claim('D', true), Result::Acquired);
    EXPECT_TRUE(fs::exists(folder / kFolderLockName));
    EXPECT_EQ(MarkIn(folder).size(), 32u);
    EXPECT_NE(MarkIn(folder), first);
    EXPECT_EQ(RememberedMark('D'), MarkLine(MarkIn(folder), folder));
}

// A disk replaced by a new or reformatted one, mounted in its place, lacks the drive's folder inside it:
// letting the drive's disk go makes that one folder there, and the drive is used. Nothing is made where
// the folder above is missing too, and never a chain of folders.
TEST_F(DriveClaimsTest,
       DISABLED_InMountNamespace_ANewDiskInTheOldOnesPlaceGetsTheDrivesFolderWhenItsDiskIsLetGo) {
    const fs::path usb = root / "usb", folder = usb / "cctv";
    fs::create_directories(usb);
    ASSERT_TRUE(MountNewDisk(usb.string()));
    fs::create_directories(folder);
    g_DriveTable.Set('D', folder.string());
    CFolderLocks locks;
    CDriveClaims claims(locks, memory);
    ASSERT_EQ(claims.Claim('D', true), Result::Acquired);

    ASSERT_TRUE(DetachDisk(usb.string()));
    ASSERT_TRUE(MountNewDisk(usb.string()));
    EXPECT_EQ(claims.Claim('D', true), Result::Away);
    EXPECT_FALSE(fs::exists(folder));
    ASSERT_TRUE(ForgetDriveDisk('D', memory));
    EXPECT_TRUE(MakeDriveFolder('D'));
    EXPECT_EQ(claims.Claim('D', true), Result::Acquired);
    EXPECT_TRUE(fs::exists(folder / kFolderLockName));
    EXPECT_EQ(FileSystemOf(folder), FileSystemOf(usb)) << "on the new disk";
    locks.ReleaseAll();
    ASSERT_TRUE(DetachDisk(usb.string()));
}

TEST(DriveClaims, ANewDiskInTheOldOnesPlaceGetsTheDrivesFolderWhenItsDiskIsLetGo) {
    RunSelfInMountNamespace("DriveClaimsTest.DISABLED_InMountNamespace_ANewDisk*");
}

TEST_F(DriveClaimsTest, MakingADrivesFolderMakesOneFolderAndOnlyBelowOneThatIsThere) {
    struct Case {
        const char* name;
        fs::path folder;
        bool made;
        fs::path absent;  // what must not be there afterwards
    } cases[] = {
        {"the folder above there", root / "disk" / "cctv", true, {}},
        {"the folder there already", root / "disk", true, {}},
        {"the folder above missing", root / "gone" / "cctv", false, root / "gone"},
        {"a folder given with a slash at its end", root / "disk" / "cam2/", true, {}},
    };
    fs::create_directories(root / "disk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_DriveTable.Set('D', c.folder.string());
        EXPECT_EQ(MakeDriveFolder('D'), c.made);
        EXPECT_EQ(fs::is_directory(c.folder), c.made);
        if (!c.absent.empty()) {
            EXPECT_FALSE(fs::exists(c.absent));
        }
    }
}

TEST(DriveClaims, ADriveNotUsedKeepsNothingOpenOnItsDisk) {
    RunSelfInMountNamespace("DriveClaimsTest.DISABLED_InMountNamespace_ADriveNotUsed*");
}

// A failing disk must be unmounted to be repaired ("umount: target is busy" while the client ran), and a
// disk unmounted lazily lives on while anything is open on it: a drive away, or let go while it refuses
// writes, closes its lock file, and is claimed again once usable. A lock file that is also another
// drive's (a folder mapped twice) or the program folder's stays held.
TEST_F(DriveClaimsTest, DISABLED_InMountNamespace_ADriveNotUsedKeepsNothingOpenOnItsDisk) {
    // Descriptors of this process open on the file system of device `dev`.
    auto openOn = [](dev_t dev) {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            struct stat st {};
            if (stat(e.path().c_str(), &st) == 0 && st.st_dev == dev && !S_ISDIR(st.st_mode)) ++n;
        }
        return n;
    };
    auto devOf = [](const fs::path& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_dev;
    };
    const fs::path e = root / "e", usb = root / "usb", folder = usb / "cctv";
    fs::create_directories(e);
    fs::create_directories(usb);
    ASSERT_TRUE(MountNewDisk(e.string()));
    ASSERT_TRUE(MountNewDisk(usb.string()));
    fs::create_directories(folder);
    g_DriveTable.Set('D', folder.string());
    g_DriveTable.Set('E', e.string());
    CFolderLocks locks;
    CDriveClaims claims(locks, memory);
    ASSERT_EQ(claims.Claim('D', true), Result::Acquired);
    ASSERT_EQ(claims.Claim('E', true), Result::Acquired);

    // Refusing writes (told by the drive check): let go, so the disk unmounts; claimed once it is back.
    const dev_t eDisk = devOf(e);
    EXPECT_EQ(openOn(eDisk), 1);
    claims.LetGo('E');
    EXPECT_EQ(openOn(eDisk), 0);
    EXPECT_EQ(umount2(e.c_str(), 0), 0) << "the disk is not busy";
    EXPECT_EQ(claims.Claim('E', true), Result::Away);
    ASSERT_TRUE(MountNewDisk(e.string()));
    EXPECT_EQ(claims.Claim('E', true), Result::Acquired);
    EXPECT_EQ(openOn(devOf(e)), 1);
    CFolderLocks other;
    EXPECT_EQ(other.Acquire(e.string()), Result::Held) << "locked again";

    // Away (its disk unmounted lazily): nothing keeps the disk alive.
    const dev_t usbDisk = devOf(usb);
    EXPECT_EQ(openOn(usbDisk), 1);
    ASSERT_TRUE(DetachDisk(usb.string()));
    EXPECT_EQ(claims.Claim('D', true), Result::Away);
    EXPECT_EQ(openOn(usbDisk), 0);

    // A lock file shared with another drive or the program folder is kept.
    struct Shared {
        const char* name;
        bool programFolder;
    } shared[] = {{"a folder mapped to two letters", false}, {"the program folder", true}};
    for (const Shared& c : shared) {
        SCOPED_TRACE(c.name);
        const fs::path both = root / "both";
        fs::create_directories(both);
        g_DriveTable.Set('F', both.string());
        g_DriveTable.Set('G', both.string());
        CFolderLocks sharing;
        CDriveClaims twice(sharing, memory);
        if (c.programFolder) {
            g_AppFolder = both.string();
            ASSERT_EQ(sharing.Acquire(both.string()), Result::Acquired);
        } else {
            ASSERT_EQ(twice.Claim('G', true), Result::Acquired);
        }
        ASSERT_EQ(twice.Claim('F', true), Result::Acquired);
        twice.LetGo('F');
        EXPECT_EQ(CFolderLocks().Acquire(both.string()), Result::Held);
        g_AppFolder.clear();
        fs::remove_all(both);
        fs::remove(memory);
    }
    locks.ReleaseAll();
    ASSERT_TRUE(DetachDisk(e.string()));
}
