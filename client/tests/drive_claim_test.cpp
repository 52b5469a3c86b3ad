// A recording drive is used only under its folder's lock, also when its folder appears after the start (a
// disk mounted later): the client takes the lock when the drive first becomes usable, and leaves alone a
// drive another client holds then or whose lock cannot be made, recording, recovering and recycling
// nowhere there.
#include <sys/file.h>

#include "client/client_app.h"
#include "client/tests/recording_client.h"
#include "db/db_connection.h"
#include "db/db_settings.h"
#include "media/recording_layout.h"
#include "platform/drive_mounts.h"

namespace fs = std::filesystem;

namespace {

class DriveClaimTest : public RecordingClientTest {
  protected:
    static void MapDrives(const std::string& appFolder, const std::string& lines) {
        std::ofstream(appFolder + "/Config.ini", std::ios::app) << "\n[DRIVES]\n" << lines << "\n";
    }
    static std::string LockFile(const std::string& folder) { return folder + "/" + kFolderLockName; }
    // A folder beside the drives whose lock another client holds: renamed into a drive's place, it
    // arrives held, as a mount of a disk in use would, with the drive mark that client gave it. The
    // returned holder lets go when reset.
    std::unique_ptr<CFolderLocks> FolderHeldElsewhere() {
        const std::string staged = m_dir + "/staged";
        fs::create_directories(staged);
        std::ofstream(staged + "/" + kDriveMarkName) << std::string(32, 'e') << "\n";
        auto other = std::make_unique<CFolderLocks>();
        EXPECT_EQ(other->Acquire(staged), CFolderLocks::Result::Acquired);
        return other;
    }
    // Whether the client says, within 30 s, that it leaves drive D: at `folder` alone.
    bool SaysLeftAlone(const std::string& err, const std::string& folder) {
        return WaitForText(err, "another Vistrel records on drive D: (" + folder + "); it is not used here", 30);
    }
    // The client's hard disk log (TYPE 1, EVENT 3), as "CONTENT | ABOUT", oldest first.
    std::vector<std::string> DiskLogRows() {
        std::vector<std::string> rows;
        CDbConnection db;
        if (db.Open(MakeConnectionString(m_dir + "/app/data.mdb")) != 1) return rows;
        CDbRecordset rs(&db);
        if (rs.Open("select CONTENT, ABOUT from LOGS where TYPE = 1 and EVENT = 3 order by ID") != 1) return rows;
        for (; !rs.IsEOF(); rs.MoveNext()) rows.push_back(rs.GetText("CONTENT") + " | " + rs.GetText("ABOUT"));
        return rows;
    }
    // A recording file of today that holds no frame: a start-up recovery on its drive removes it.
    static std::string PlantFramelessRecording(const std::string& drive) {
        const time_t now = time(nullptr);
        struct tm day {};
        gmtime_r(&now, &day);  // the client runs with TZ=UTC
        const std::string folder = drive + "/MediaRecord/" + DayFolderName(day) + "/" +
                                   ChannelFolderName("127.0.0.9", 80, 1);
        fs::create_directories(folder);
        const std::string file = folder + "/" + BuildRecordFileName(3, now - 60, kRecordFormatStream);
        std::ofstream(file) << "";
        return file;
    }
};

// A client of another program folder that shares the drive is refused once the first holds it; before,
// it started and its recovery "finished" the file the first was writing.
TEST_F(DriveClaimTest, ADriveMadeAfterTheStartIsLockedBeforeItIsRecordedInto) {
    PrepareRecordingClient();
    const std::string later = m_dir + "/later";
    MapDrives(m_dir + "/app", "D=" + later);
    const std::string err = m_dir + "/first.err";
    const pid_t first = Start(err);
    ASSERT_TRUE(WaitFor(LockHeld)) << Read(err);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    fs::create_directories(later);
    ASSERT_TRUE(WaitFor([&] { return Recording(1, later); }, 90)) << Read(err);
    EXPECT_TRUE(FlockHeldOn(LockFile(later))) << "recorded into without its lock\n" << Read(err);

    const std::string sharing = m_dir + "/sharing", otherRuntime = m_dir + "/run2";
    CopyProgramFolder(sharing);
    MapDrives(sharing, "D=" + later);
    MakeRuntimeFolder(otherRuntime);
    const std::string errB = m_dir + "/second.err";
    const int status = WaitExit(Start(errB, {"XDG_RUNTIME_DIR=" + otherRuntime}, sharing), 30);
    ASSERT_NE(status, -1) << "the second client runs on the first one's drive\n" << Read(errB);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitRefused) << status << "\n" << Read(errB);
    EXPECT_NE(Read(errB).find("another Vistrel records on drive D:"), std::string::npos) << Read(errB);
    EXPECT_EQ(::kill(first, 0), 0) << "the first keeps running";
}

// The drive appears already locked by another client: nothing is recorded there until that one lets go.
TEST_F(DriveClaimTest, ADriveAnotherClientHoldsWhenItAppearsIsLeftAloneUntilItIsFree) {
    PrepareRecordingClient();
    const std::string later = m_dir + "/later";
    MapDrives(m_dir + "/app", "D=" + later);
    const std::string err = m_dir + "/client.err";
    Start(err);
    ASSERT_TRUE(WaitFor(LockHeld)) << Read(err);
    // Only after the start has found no folder there: one held already at the start refuses the start.
    ASSERT_TRUE(WaitFor([&] { return Read(err).find("of drive D: is missing") != std::string::npos; })) << Read(err);
    // The other client's folder arrives with its lock taken, as a mount of a disk in use would.
    auto other = FolderHeldElsewhere();
    fs::rename(m_dir + "/staged", later);
    ASSERT_TRUE(SaysLeftAlone(err, later)) << Read(err);
    // The check that saw it held chose no drive; the next one (10 s later) leaves it alone too.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    EXPECT_TRUE(Recordings(later).empty()) << Read(err);
    EXPECT_FALSE(fs::exists(later + "/MediaRecord"));
    // The user reads why in the log, once and in the client's language; the disk is not full. (A check
    // before the folder arrived may have logged that its lock could not be made.)
    const std::string heldRow = "另一个客户端正在此磁盘上录像，本客户端不使用该磁盘 | D: (" + later + ")";
    const std::vector<std::string> rows = DiskLogRows();
    std::string all;
    for (const std::string& row : rows) all += "\n  " + row;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), heldRow), 1) << all;
    EXPECT_EQ(all.find("磁盘空间不足"), std::string::npos) << all;

    other.reset();
    EXPECT_TRUE(WaitFor([&] { return Recording(1, later); }, 90)) << Read(err);
    EXPECT_TRUE(FlockHeldOn(LockFile(later)));
    EXPECT_NE(Read(err).find("drive D: (" + later + ") is usable now"), std::string::npos) << Read(err);
}

// A disk mounted over the drive's folder while the client runs brings a lock file of its own (here the
// folder is replaced): the lock taken before no longer guards it, so it is claimed anew, and left alone
// while another client holds it.
TEST_F(DriveClaimTest, ADriveFolderReplacedWhileTheClientRunsIsClaimedAnew) {
    PrepareRecordingClient();
    const std::string drive = m_dir + "/drive";
    fs::create_directories(drive);
    MapDrives(m_dir + "/app", "D=" + drive);
    const std::string err = m_dir + "/client.err";
    Start(err);
    ASSERT_TRUE(WaitFor([&] { return Recording(1, drive); }, 90)) << Read(err);
    auto other = FolderHeldElsewhere();
    fs::rename(drive, m_dir + "/unmounted");
    fs::rename(m_dir + "/staged", drive);
    ASSERT_TRUE(SaysLeftAlone(err, drive)) << Read(err);
    std::this_thread::sleep_for(std::chrono::seconds(11));
    EXPECT_TRUE(Recordings(drive).empty()) << Read(err);

    other.reset();
    EXPECT_TRUE(WaitFor([&] { return Recording(1, drive); }, 90)) << Read(err);
    EXPECT_TRUE(FlockHeldOn(LockFile(drive)));
}

// A drive whose lock cannot be made (here its lock file's name is taken by a folder) is not recovered on:
// its files may be another client's. The recovery of a lockable drive beside it shows that it ran.
TEST_F(DriveClaimTest, TheRecoveryLeavesADriveItCannotLock) {
    const std::string unlockable = m_dir + "/unlockable", lockable = m_dir + "/lockable";
    fs::create_directories(LockFile(unlockable));
    const std::string kept = PlantFramelessRecording(unlockable);
    const std::string removed = PlantFramelessRecording(lockable);
    MapDrives(m_dir + "/app", "D=" + unlockable + "\nE=" + lockable);
    const std::string err = m_dir + "/client.err";
    Start(err);
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(removed); })) << Read(err);
    EXPECT_TRUE(fs::exists(kept)) << Read(err);
    EXPECT_NE(Read(err).find("cannot lock drive D:"), std::string::npos) << Read(err);
}

// A folder copied by hard links (cp -al, a back-up or snapshot tool) leaves its lock file with a second
// link: a copy of the program folder links both its lock and drive D:'s, a copy of the drive's folder
// that one alone. The client on the original still starts, takes its locks and records, and leaves the
// mode the links share as it is. A client on a program folder's copy shares the original's database
// file, so the two are one lock and that client is refused while the original runs.
TEST_F(DriveClaimTest, AFolderCopiedByHardLinksIsStillLockedAndRecordedInto) {
    PrepareRecordingClient();
    const std::string app = m_dir + "/app", drive = app + "/Drives/D";
    const std::string firstErr = m_dir + "/first.err";
    // A folder that has been used: a client has made its lock files.
    const pid_t first = Start(firstErr);
    ASSERT_TRUE(WaitFor([&] { return FlockHeldOn(LockFile(drive)); })) << Read(firstErr);
    Kill(first);
    ASSERT_TRUE(WaitFor([&] { return !FlockHeldOn(LockFile(drive)) && !FlockHeldOn(LockFile(app)); }));

    struct Case {
        const char* name;
        std::string copied;
        bool programFolder;
    } cases[] = {{"the program folder", app, true}, {"drive D:'s folder", drive, false}};
    const auto privateMode = fs::perms::owner_read | fs::perms::owner_write;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copy = m_dir + "/copy";
        fs::copy(c.copied, copy, fs::copy_options::recursive | fs::copy_options::create_hard_links);
        std::vector<std::string> linked = {LockFile(drive)};
        if (c.programFolder) linked.push_back(LockFile(app));
        for (const std::string& lock : linked) {
            struct stat st {};
            ASSERT_EQ(::stat(lock.c_str(), &st), 0) << lock;
            ASSERT_EQ(st.st_nlink, 2u) << lock;
            fs::permissions(lock, privateMode);
        }

        const auto before = Recordings(drive);
        auto recorded = [&] {
            for (const std::string& file : Recordings(drive)) {
                std::error_code ec;
                if (std::find(before.begin(), before.end(), file) == before.end() &&
                    fs::file_size(file, ec) >= 200 * 1024 && !ec)
                    return true;
            }
            return false;
        };
        const std::string err = m_dir + "/client.err";
        const pid_t client = Start(err);
        EXPECT_TRUE(WaitFor([&] { return recorded() || Ended(client); }, 90) && recorded()) << Read(err);
        for (const std::string& lock : {LockFile(app), LockFile(drive)})
            EXPECT_TRUE(FlockHeldOn(lock)) << lock << "\n" << Read(err);
        for (const std::string& lock : linked)
            EXPECT_EQ(fs::status(lock).permissions() & fs::perms::all, privateMode) << lock;
        EXPECT_EQ(Read(err).find("cannot lock"), std::string::npos) << Read(err);

        if (c.programFolder) {
            const std::string otherRuntime = m_dir + "/run2", copyErr = m_dir + "/copy.err";
            MakeRuntimeFolder(otherRuntime);
            const int status = WaitExit(Start(copyErr, {"XDG_RUNTIME_DIR=" + otherRuntime}, copy), 30);
            ASSERT_NE(status, -1) << Read(copyErr);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitRefused) << status << "\n"
                                                                                   << Read(copyErr);
            EXPECT_NE(Read(copyErr).find("another Vistrel runs on the program folder"), std::string::npos)
                << Read(copyErr);
            EXPECT_EQ(::kill(client, 0), 0) << "the original keeps running";
        }
        Kill(client);
        RemoveTree(copy);
    }
}

}  // namespace
