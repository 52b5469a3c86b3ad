// A recording drive is a peer that can hang (a frozen file system, a share whose server is down) or turn
// read-only (a failing disk): the recording goes on on the next ticked drive, the threads that decide never
// wait on the disk, the exit and the start are not held by it, and the file it held is finished and listed
// once it answers.
#include <gtest/gtest.h>
#include <cstdlib>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "client/engine/channel_manager.h"
#include "client/engine/record_path.h"
#include "cut_recording.h"
#include "file_rows.h"
#include "frames_on_disk.h"
#include "platform/drive_claims.h"
#include "platform/drive_reports.h"
#include "platform/named_lock.h"
#include "platform/tests/disk_freeze.h"
#include "platform/tests/namespace_run.h"
#include "scheduler_fixture.h"
#include "sync_ledger.h"

namespace {

using namespace std::chrono_literals;

// The scheduler and the disk watcher running on their own threads, as the live-view page runs them.
class Loops {
  public:
    explicit Loops(CChannelManager& m) : m_manager(m) {
        m_watcher = std::thread([this] { m_manager.DiskWatchLoop(); });
        m_scheduler = std::thread([this] {
            while (m_running) {
                m_manager.RecordSchedulerTick();
                std::this_thread::sleep_for(200ms);
            }
        });
    }
    ~Loops() {
        m_running = false;
        m_manager.StopBackgroundLoops();
        m_manager.WakeDiskWatcher();
        m_scheduler.join();
        m_watcher.join();
    }

  private:
    CChannelManager& m_manager;
    std::atomic<bool> m_running{true};
    std::thread m_watcher, m_scheduler;
};

std::string RealPath(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

class DiskHangTest : public SchedulerLogTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        SchedulerLogTest::SetUp();
        g_SystemSettings.RECTYPE = GetParam();
        net.autoStream = true;
    }
    // Channel 0 records by hand on D:.
    std::shared_ptr<CRecordWriter> RecordOnD() {
        EXPECT_EQ(manager->ConnectChannel(0, 0), 0);
        EXPECT_TRUE(WaitUntil([&] { return manager->RecordWriter(0)->QueuedFrames() > 0; }));
        manager->DiskCheck();
        EXPECT_EQ(g_RecordDrive, 1);
        Ch().manualRecord = 1;
        manager->RecordSchedulerTick();
        std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
        EXPECT_TRUE(WaitUntil([&] { return w->IsWriting() && w->OpenFilePath().substr(0, 3) == "D:\\"; }));
        return w;
    }
    bool RecordsOn(char letter) {
        const std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
        return w && w->IsWriting() && w->OpenFilePath().rfind(std::string(1, letter) + ":\\", 0) == 0;
    }
    std::string Row(const char* text, char letter) {
        return std::string(text) + " | " + letter + ": (" + dir.Path() + "/" + letter + ")";
    }
    // Two recordings of this test's format that a crash cut on `drive`, named from `when` on.
    std::vector<std::string> PlaceCutFiles(char drive, time_t when) {
        const bool avi = GetParam() == kRecordFormatAvi;
        const CutRecording cut = MakeCutRecording(avi, 60, dir.Path() + "/scratch.avi");
        std::vector<std::string> stored;
        for (int i = 0; i < 2; ++i) {
            stored.push_back(CutRecordingPath(drive, when + 10 * i, avi));
            std::string local;
            LocalPathOf(stored.back(), &local);
            PlaceCutRecording(local, cut);
        }
        return stored;
    }
    // How many of `paths` are listed, and (once listed) finished: a ".264" file with its index, an AVI
    // file without its journal.
    size_t ListedAndFinished(const std::vector<std::string>& paths) {
        const std::vector<FileRow> rows = ReadFileRows(dir.Path() + "/data.mdb");
        size_t n = 0;
        for (const std::string& p : paths) {
            if (std::none_of(rows.begin(), rows.end(), [&](const FileRow& r) { return r.path == p; }))
                continue;
            std::string local;
            LocalPathOf(p, &local);
            const bool finished = GetParam() == kRecordFormatAvi
                                      ? !std::filesystem::exists(AviJournalPath(local))
                                      : std::filesystem::file_size(local) > kIndexTrailerBytes;
            n += finished ? 1 : 0;
        }
        return n;
    }
};

// Before, the scheduler waited for the writer held in its write on D:, so nothing was recorded anywhere
// for as long as D: hung, and unticking D: changed nothing.
TEST_P(DiskHangTest, ADiskThatStopsAnsweringIsLeftForTheNextDriveAndItsFileIsListedOnceItAnswers) {
    const std::shared_ptr<CRecordWriter> first = RecordOnD();
    const std::string heldPath = first->OpenFilePath();
    TakeDiskLogRows();
    CDiskFreeze disk;
    {
        Loops loops(*manager);
        disk.Freeze(RealPath(dir.Path() + "/D"));
        ASSERT_TRUE(disk.WaitHeld());
        // The channel goes on on E: in a new file; the held writer keeps D:'s file.
        EXPECT_TRUE(WaitUntil([&] { return RecordsOn('E'); }, 60000));
        EXPECT_EQ(manager->HeldWriters(), 1);
        EXPECT_EQ(g_RecordDrive, 2);
        EXPECT_EQ(DriveReports().Get('D').health, DriveHealth::NotAnswering);
        // The settings page's choice calls on no disk.
        EXPECT_EQ(manager->ResetRecordDrive(), 0);
        EXPECT_EQ(g_RecordDrive, 2);
        std::vector<std::string> rows = TakeDiskLogRows();
        EXPECT_EQ(std::count(rows.begin(), rows.end(),
                             Row("This drive's disk does not answer; it is not used", 'D')),
                  1)
            << ::testing::PrintToString(rows);

        // Answering again: the held file is finished and listed, and D: is used again from a check on.
        disk.Thaw();
        EXPECT_TRUE(WaitUntil([&] { return manager->HeldWriters() == 0; }, 30000));
        EXPECT_TRUE(WaitUntil([&] { return g_RecordDrive == 1; }, 30000));
        rows = TakeDiskLogRows();
        EXPECT_EQ(std::count(rows.begin(), rows.end(), Row("This drive is used again", 'D')), 1)
            << ::testing::PrintToString(rows);
    }
    Ch().manualRecord = 0;
    EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
    const std::vector<FileRow> listed = ReadFileRows(dir.Path() + "/data.mdb");
    auto listedPath = [&](const std::string& path) {
        return std::any_of(listed.begin(), listed.end(), [&](const FileRow& r) { return r.path == path; });
    };
    EXPECT_TRUE(listedPath(heldPath)) << heldPath;
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const FileRow& r) { return r.path[0] == 'E'; }));
}

// Before, the exit's main thread waited for the writers in their frozen writes, and the process never
// ended while the disk hung. The program's hook lets go of its locks at once and ends the process; here
// the hook checks it was reached while the disk still held its calls, and that what it lets go of is free
// for a new start but the held drive's lock, whose release the disk holds until the process ends.
TEST_P(DiskHangTest, TheExitIsNotHeldByADiskThatDoesNotAnswer) {
    const std::string runtime = dir.Path() + "/run";
    std::filesystem::create_directories(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    CNamedLock instance;
    CFolderLocks folders;
    const std::string programFolder = dir.Path(), d = RealPath(dir.Path() + "/D");
    ASSERT_TRUE(instance.Acquire("Vistrel Client"));
    ASSERT_EQ(folders.Acquire(programFolder), CFolderLocks::Result::Acquired);
    ASSERT_EQ(folders.Acquire(d), CFolderLocks::Result::Acquired);
    RecordOnD();
    CDiskFreeze disk;
    disk.Freeze(d);
    ASSERT_TRUE(disk.WaitHeld());
    bool heldAtHook = false, releaseCameBack = false, instanceFree = false;
    CFolderLocks::Result programFolderAtHook = CFolderLocks::Result::Held;
    manager->SetDisksHeldAtExit(1s, [&] {
        heldAtHook = disk.Held() > 0;
        // False: the drive's lock file is let go of on a thread the disk holds.
        releaseCameBack = !LetGoOfLocksAtOnce(instance, folders);
        CNamedLock next;
        instanceFree = next.Acquire("Vistrel Client");
        CFolderLocks nextFolders;
        programFolderAtHook = nextFolders.Acquire(programFolder);
        // The program ends the process here; the test lets the disk answer instead, so the engine can end.
        disk.Thaw();
    });
    manager.reset();
    EXPECT_TRUE(heldAtHook) << "the exit waited for the disk";
    EXPECT_TRUE(releaseCameBack);
    EXPECT_TRUE(instanceFree);
    EXPECT_EQ(programFolderAtHook, CFolderLocks::Result::Acquired);
    // Once the disk answers, its lock is let go too.
    EXPECT_TRUE(WaitUntil([&] { return CFolderLocks().Acquire(d) == CFolderLocks::Result::Acquired; }));
    unsetenv("XDG_RUNTIME_DIR");
}

// Before, the start's recovery waited in a call on the hung disk, and the client never came up. The
// files a crash cut on that disk are finished and listed once it answers, before it is recorded into.
TEST_P(DiskHangTest, AStartWithADiskThatDoesNotAnswerRecordsOnTheOthersAndRecoversItOnceItAnswers) {
    manager.reset();
    const std::vector<std::string> cut = PlaceCutFiles('D', Now() - 300);
    CDiskFreeze disk;
    disk.Freeze(RealPath(dir.Path() + "/D"));
    MakeManager([this](char letter) { return claims[letter - 'A'].load(); });
    ASSERT_TRUE(disk.WaitHeld());
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 2);
    EXPECT_EQ(DriveReports().Get('D').health, DriveHealth::NotAnswering);
    EXPECT_EQ(ListedAndFinished(cut), 0u);
    disk.Thaw();
    // D: is chosen once it answers and its recovery ran.
    EXPECT_TRUE(WaitUntil([&] {
        manager->DiskCheck();
        return g_RecordDrive == 1;
    }, 30000));
    EXPECT_EQ(ListedAndFinished(cut), cut.size());
}

// Before, a drive whose disk was away at the start (unmounted, a USB disk unplugged) was taken as
// recovered all the same: once the disk was back it was recorded into within seconds, and the files a
// crash had cut there kept their journals and got no row for the rest of the run. It is recovered once it
// is back, and again each time its disk comes back, or another disk in its place with cut files of its own.
TEST_P(DiskHangTest, ADriveAwayAtTheStartIsRecoveredOnceItIsBackAndAgainEachTimeItComesBack) {
    manager.reset();
    const std::vector<std::string> first = PlaceCutFiles('D', Now() - 300);
    claims['D' - 'A'] = CFolderLocks::Result::Away;
    MakeManager([this](char letter) { return claims[letter - 'A'].load(); });
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 2);
    EXPECT_EQ(ListedAndFinished(first), 0u);
    claims['D' - 'A'] = CFolderLocks::Result::Acquired;
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 1);
    EXPECT_EQ(ListedAndFinished(first), first.size());

    claims['D' - 'A'] = CFolderLocks::Result::Away;
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 2);
    const std::vector<std::string> second = PlaceCutFiles('D', Now() - 200);
    claims['D' - 'A'] = CFolderLocks::Result::Acquired;
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 1);
    EXPECT_EQ(ListedAndFinished(second), second.size());
    EXPECT_EQ(ReadFileRows(dir.Path() + "/data.mdb").size(), first.size() + second.size());
}

// A disk that breaks under a file being written (a failing drive the kernel then turns read-only): its
// writes may still reach the kernel's cache, but the disk confirms nothing any more. The file is cut where
// the disk last confirmed it, and what the database lists of the drive is on the disk after a power cut.
// Before, the read-only test closed its files before the disk failed, and a row was written for whatever
// the close had handed to the kernel.
TEST_P(DiskHangTest, AFileTheDiskFailsUnderListsOnlyWhatTheDiskConfirmed) {
    CSyncLedger ledger;
    const std::shared_ptr<CRecordWriter> w = RecordOnD();
    w->SetSyncInterval(200ms);
    const std::string cutPath = w->OpenFilePath();
    std::string cutLocal;
    ASSERT_TRUE(LocalPathOf(cutPath, &cutLocal));
    ASSERT_TRUE(WaitUntil([&] { return ledger.Confirmed(cutLocal); }));
    std::this_thread::sleep_for(500ms);
    ledger.Fail(dir.Path() + "/D");
    ASSERT_TRUE(WaitUntil([&] { return w->OpenFilePath() != cutPath; }));
    // The disk confirms writes again: the cut file is finished and listed.
    ledger.Fail(false);
    auto listed = [&] {
        const std::vector<FileRow> rows = ReadFileRows(dir.Path() + "/data.mdb");
        return std::any_of(rows.begin(), rows.end(), [&](const FileRow& r) { return r.path == cutPath; });
    };
    {
        Loops loops(*manager);
        EXPECT_TRUE(WaitUntil(listed, 30000));
    }
    Ch().manualRecord = 0;
    EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
    ledger.PowerCut(dir.Path() + "/D");
    int onD = 0;
    for (const FileRow& r : ReadFileRows(dir.Path() + "/data.mdb")) {
        if (r.path[0] != 'D') continue;
        SCOPED_TRACE(r.path);
        ++onD;
        std::string local;
        ASSERT_TRUE(LocalPathOf(r.path, &local));
        // 25 fps: the row's whole seconds are within a second of the frames the disk kept.
        const int frames = VideoFramesOnDisk(local, GetParam());
        EXPECT_GT(frames, 0);
        EXPECT_LE(r.end - r.start, frames * 40 / 1000 + 1);
    }
    EXPECT_GE(onD, 1);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, DiskHangTest, ::testing::Values(kRecordFormatStream, kRecordFormatAvi),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kRecordFormatAvi ? std::string("Avi")
                                                                   : std::string("Stream");
                         });

TEST(DiskReadOnly, ADriveThatTurnsReadOnlyIsLeftForTheNextUntilItTakesWritesAgain) {
    RunSelfInMountNamespace("BothFormats/DiskHangTest.DISABLED_InMountNamespace_ADriveThatTurnsReadOnly*");
}

TEST(DiskReadOnly, ADriveReadOnlyAtTheStartIsRecoveredOnceItTakesWrites) {
    RunSelfInMountNamespace("BothFormats/DiskHangTest.DISABLED_InMountNamespace_ADriveReadOnlyAtTheStart*");
}

// Before, a drive whose disk was read-only at the start was taken as recovered though its cut files could
// not be finished: once it took writes again it was recorded into, and those files got no row.
TEST_P(DiskHangTest, DISABLED_InMountNamespace_ADriveReadOnlyAtTheStartIsRecoveredOnceItTakesWrites) {
    manager.reset();
    const std::string d = dir.Path() + "/D";
    ASSERT_TRUE(MountNewDisk(d));
    ASSERT_TRUE(BindDisk(d, d));
    const std::vector<std::string> cut = PlaceCutFiles('D', Now() - 300);
    ASSERT_EQ(system(("mount -o remount,bind,ro " + d).c_str()), 0);
    MakeManager([this](char letter) { return claims[letter - 'A'].load(); });
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 2);
    EXPECT_EQ(DriveReports().Get('D').health, DriveHealth::Refusing);
    EXPECT_EQ(ListedAndFinished(cut), 0u);
    ASSERT_EQ(system(("mount -o remount,bind,rw " + d).c_str()), 0);
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 1);
    EXPECT_EQ(ListedAndFinished(cut), cut.size());
}

// A failing disk the kernel turns read-only: before, every camera tried a new file on it at each key frame
// and the other drive was never used.
TEST_P(DiskHangTest, DISABLED_InMountNamespace_ADriveThatTurnsReadOnlyIsLeftForTheNextUntilItTakesWrites) {
    // A disk of its own on D:, seen through a mount of its own that can turn read-only as the kernel turns
    // a failing disk's (files open for writing there stay open).
    const std::string d = dir.Path() + "/D";
    ASSERT_TRUE(MountNewDisk(d));
    ASSERT_TRUE(BindDisk(d, d));
    RecordOnD();
    TakeDiskLogRows();
    // Its files are cut when the disk fails; the mount turns read-only once none is open for writing.
    ASSERT_EQ(manager->DisconnectChannel(0, 0), 0);
    ASSERT_EQ(system(("mount -o remount,bind,ro " + d).c_str()), 0);
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    {
        Loops loops(*manager);
        EXPECT_TRUE(WaitUntil([&] { return RecordsOn('E'); }, 60000));
        EXPECT_EQ(DriveReports().Get('D').health, DriveHealth::Refusing);
        const std::vector<std::string> rows = TakeDiskLogRows();
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [](const std::string& r) {
                                    return r.rfind("This drive's disk refuses writes; it is not used | D: (",
                                                   0) == 0;
                                }),
                  1)
            << ::testing::PrintToString(rows);
        ASSERT_EQ(system(("mount -o remount,bind,rw " + d).c_str()), 0);
        manager->WakeDiskWatcher();
        EXPECT_TRUE(WaitUntil([&] { return g_RecordDrive == 1; }, 30000));
    }
    Ch().manualRecord = 0;
    EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
}

}  // namespace
