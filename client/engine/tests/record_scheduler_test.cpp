#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "client/engine/channel_manager.h"
#include "client/engine/engine_time.h"
#include "client/engine/record_path.h"
#include "client/engine/record_settings_guard.h"
#include "db/db_connection.h"
#include "db/db_settings.h"
#include "engine_fakes.h"
#include "file_rows.h"
#include "media/avi_format.h"
#include "platform/drive_claims.h"
#include "platform/drive_reports.h"
#include "platform/drive_table.h"
#include "platform/tests/disk_freeze.h"
#include "platform/tests/namespace_run.h"
#include "platform/text_convert.h"
#include "scheduler_fixture.h"
#include "whole_avi.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(SchedulerTest, PlanRecordingFollowsTheHalfHourFlags) {
    CFakeClock clock(LocalAt(2024, 3, 5, 9, 59, 58));  // a Tuesday
    net.autoStream = true;
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return Ch().mainStream.Get().width != 0; }));
    g_SystemSettings.PLANREC = 1;
    for (int i = 0; i < 48; ++i) Ch().plan.day[2][i] = L'N';
    Ch().plan.day[2][20] = L'P';  // 10:00-10:30
    manager->DiskCheck();
    ASSERT_EQ(g_RecordDrive, 1);
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().recordKind, 0);
    clock.Advance(2);
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().recordKind, kRecordPlan);
    EXPECT_EQ(Ch().scheduled, 1);
    EXPECT_EQ(Ch().recordStart, 36000);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
    // At 10:30 the plan ends: the next tick closes the file.
    clock.SetNow(LocalAt(2024, 3, 5, 10, 30, 0));
    manager->RecordSchedulerTick();
    ASSERT_TRUE(WaitUntil([&] { return !w->IsFileOpen(); }));
    EXPECT_EQ(Ch().recordKind, 0);
    EXPECT_EQ(Ch().scheduled, 0);
    const std::string folder = dir.Path() + "/D/MediaRecord/2024_03_05/cam-80-1";
    EXPECT_TRUE(fs::exists(folder + "/RecordPt_24_03_05_10_00_00.264"));
    manager->DisconnectChannel(0, 0);
}

// A plan recording is split every RECLEN minutes, whatever happens between two ticks: a link that drops
// and comes back before the next tick leaves the file running. A drop that a tick sees ends the file
// and the channel's return starts the next one: with the cameras' 30-second idle limit and no
// keep-alive on a stream, every fourth reconnect or so fell on a tick, and files came every two minutes.
TEST_F(SchedulerTest, PlanFilesLastRecLenMinutesAndOnlyADropThatATickSeesSplitsThem) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));  // a Tuesday
    net.autoStream = true;
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return manager->RecordWriter(0)->QueuedFrames() > 0; }));
    const NetHandle conn = Ch().mainConnection;
    g_SystemSettings.PLANREC = 1;
    for (int i = 0; i < 48; ++i) Ch().plan.day[2][i] = L'P';
    manager->DiskCheck();
    std::vector<int> starts;
    for (int second = 0; second <= 660; ++second) {
        if (second % 31 == 17) {
            net.Event(conn, 3);  // lost, and back before the next tick with the stream description
            net.Event(conn, 1);
            net.Info(conn, 352, 288, 0);
        }
        manager->RecordSchedulerTick();
        if (starts.empty() || starts.back() != Ch().recordStart) starts.push_back(Ch().recordStart);
        clock.Advance(1);
    }
    EXPECT_EQ(starts, (std::vector<int>{36000, 36300, 36600}));

    net.Event(conn, 3);
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().recordKind, 0);
    EXPECT_EQ(Ch().scheduled, 0);
    net.Event(conn, 1);
    net.Info(conn, 352, 288, 0);
    clock.Advance(1);
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().recordKind, kRecordPlan);
    EXPECT_EQ(Ch().recordStart, 36662);
    manager->DisconnectChannel(0, 0);
}

// A device whose HOST is an IPv6 literal records like any other, under a folder whose name holds no ':'.
TEST_F(SchedulerTest, AnIpV6LiteralHostRecords) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));  // a Tuesday
    CopyWide(g_DeviceTable[0].HOST, L"fe80::7");
    net.autoStream = true;
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return Ch().mainStream.Get().width != 0; }));
    g_SystemSettings.PLANREC = 1;
    for (int i = 0; i < 48; ++i) Ch().plan.day[2][i] = L'P';
    manager->DiskCheck();
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().recordKind, kRecordPlan);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
    g_SystemSettings.PLANREC = 0;
    manager->RecordSchedulerTick();
    ASSERT_TRUE(WaitUntil([&] { return !w->IsFileOpen(); }));
    EXPECT_TRUE(
        fs::exists(dir.Path() + "/D/MediaRecord/2024_03_05/fe80__7-80-1/RecordPt_24_03_05_10_00_00.264"));
    manager->DisconnectChannel(0, 0);
}

// The settings page replaces plans and settings through the setters while ticks and disk checks run;
// the engine threads only copy them (ThreadSanitizer watches), and a zero RECLEN is not written back.
TEST_F(SchedulerTest, PlansAndSettingsChangeUnderTheLockWhileTicksRun) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));  // a Tuesday
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop) {
            manager->RecordSchedulerTick();
            manager->DiskCheck();
        }
    });
    RECORD_PLAN on{}, off{};
    for (int d = 0; d < kDaysPerWeek; ++d)
        for (int i = 0; i < 48; ++i) on.day[d][i] = L'P', off.day[d][i] = L'N';
    for (int i = 0; i < 200; ++i) {
        SYSTEM_SETTINGS s = RecordSettingsCopy();
        s.PLANREC = i % 2;
        s.RECLEN = i % 3;
        s.DISKREMAIN = i % 12;
        SetRecordSettings(s);
        EXPECT_TRUE(SetChannelPlan(0, 0, i % 2 ? on : off));
    }
    stop = true;
    engine.join();
    EXPECT_FALSE(SetChannelPlan(128, 0, on));
    SYSTEM_SETTINGS s = RecordSettingsCopy();
    s.RECLEN = 0;
    SetRecordSettings(s);
    manager->RecordSchedulerTick();
    EXPECT_EQ(g_SystemSettings.RECLEN, 0);
    EXPECT_TRUE(ChannelPlanRecordsAt(Ch(), 2, 10, 0));  // the last plan set was "on"
}

TEST_F(SchedulerTest, AFailedStartIsNotMarkedScheduledAndIsRetried) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    manager->DiskCheck();
    Ch().manualRecord = 1;
    // No stream description yet: the writer refuses to start.
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().scheduled, 0);
    EXPECT_EQ(Ch().recordKind, 0);
    net.Info(Ch().mainConnection, 352, 288, 0);
    clock.Advance(1);
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().scheduled, 1);
    EXPECT_EQ(Ch().recordKind, kRecordManual);
    manager->DisconnectChannel(0, 0);
}

// At midnight the running file is split into the new day's folder, which the writer makes where it opens
// the file. When that folder cannot be made, the file ends at the split's key frame and the writer tries
// the new one again at each key frame: the recording goes on once the folder can be made, or ends when
// nothing wants it any more.
TEST_F(SchedulerTest, ASplitWhoseFolderCannotBeMadeGoesOnOnceItCanOrEnds) {
    struct Case {
        const char* name;
        int day;  // of March 2024; the split goes into the next day
        bool manualEnds;
    } cases[] = {{"goes on", 5, false}, {"ends", 6, true}};
    net.autoStream = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeClock clock(LocalAt(2024, 3, c.day, 23, 59, 58));
        ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
        ASSERT_TRUE(WaitUntil([&] { return manager->RecordWriter(0)->QueuedFrames() > 0; }));
        manager->DiskCheck();
        Ch().manualRecord = 1;
        manager->RecordSchedulerTick();
        ASSERT_EQ(Ch().scheduled, 1);
        std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
        ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
        // A plain file where the next day's folder belongs.
        char day[16];
        std::snprintf(day, sizeof day, "2024_03_%02d", c.day + 1);
        const std::string blocker = dir.Path() + "/D/MediaRecord/" + day;
        std::fclose(std::fopen(blocker.c_str(), "w"));
        clock.SetNow(LocalAt(2024, 3, c.day + 1, 0, 0, 1));
        manager->RecordSchedulerTick();
        EXPECT_EQ(Ch().scheduled, 1);
        EXPECT_EQ(Ch().recordKind, kRecordManual);
        EXPECT_EQ(Ch().recordStart, 1);
        EXPECT_TRUE(WaitUntil([&] { return !w->IsFileOpen(); }));
        EXPECT_TRUE(w->IsRecording());
        EXPECT_TRUE(fs::is_regular_file(blocker));
        if (c.manualEnds) {
            Ch().manualRecord = 0;
            clock.Advance(1);
            manager->RecordSchedulerTick();
            EXPECT_EQ(Ch().recordKind, 0);
            EXPECT_EQ(Ch().scheduled, 0);
            EXPECT_FALSE(w->IsRecording());
        }
        fs::remove(blocker);
        if (c.manualEnds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_FALSE(w->IsFileOpen());
            EXPECT_FALSE(fs::exists(blocker)) << "nothing tries to make it any more";
        } else {
            const std::string folder = blocker + "/cam-80-1";
            EXPECT_TRUE(WaitUntil([&] {
                std::error_code ec;
                return w->IsFileOpen() && fs::is_directory(folder) && !fs::is_empty(folder, ec);
            }));
            Ch().manualRecord = 0;
        }
        EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
    }
}

TEST(SchedulerDiskMounts, AFolderInsideADiskThatWentGetsNothingMade) {
    RunSelfInMountNamespace("SchedulerLogTest.DISABLED_InMountNamespace_AFolderInsideADisk*");
}

// A letter mapped to a folder inside a disk ("D=<usb>/cctv") whose disk went (unmounted lazily, which takes
// every path into it from under the files open there): a split or a reconnect that still names D:, and a
// snapshot into "D:\\", make nothing where the folder was, in both formats, also once something made a
// folder of that name again on the disk beneath, which the log says was made anew; the next check passes
// D: over and the recording goes on on E:. Before, each of them made the whole path of its folder on the
// disk beneath, and the next check took that folder for the drive and recorded there, where the disk hid
// it once it came back.
TEST_F(SchedulerLogTest, DISABLED_InMountNamespace_AFolderInsideADiskThatWentGetsNothingMade) {
    const std::string usb = dir.Path() + "/usb", cctv = usb + "/cctv";
    const std::string memory = dir.Path() + "/DriveMounts.ini";
    struct Case {
        const char* name;
        int format;
        bool reconnect;  // else a RECLEN split
    } cases[] = {{"a split, .264", kRecordFormatStream, false},
                 {"a split, AVI", kRecordFormatAvi, false},
                 {"a reconnect, .264", kRecordFormatStream, true},
                 {"a reconnect, AVI", kRecordFormatAvi, true}};
    net.autoStream = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(usb);
        fs::remove(memory);
        fs::create_directories(usb);
        ASSERT_TRUE(MountNewDisk(usb));
        fs::create_directories(cctv);
        g_DriveTable.Set('D', cctv);
        CFolderLocks locks;
        CDriveClaims claims(locks, memory);
        MakeManager([&](char letter) { return claims.Claim(letter); });
        g_SystemSettings.RECTYPE = c.format;
        CopyWide(g_SystemSettings.PHOTOPATH, L"D:\\");
        CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
        ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
        Ch().manualRecord = 1;
        manager->RecordSchedulerTick();
        std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
        ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
        ASSERT_EQ(w->OpenFilePath().substr(0, 3), "D:\\");
        TakeDiskLogRows();

        // The disk goes while D: is still the chosen drive.
        ASSERT_TRUE(DetachDisk(usb));
        if (c.reconnect) {
            ASSERT_EQ(manager->DisconnectChannel(0, 0), 0);
            manager->RecordSchedulerTick();
            ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
            w = manager->RecordWriter(0);
            ASSERT_TRUE(WaitUntil([&] { return w->QueuedFrames() > 0; }));
            clock.Advance(1);
        } else {
            clock.Advance(5 * 60);
        }
        manager->RecordSchedulerTick();
        EXPECT_EQ(Ch().recordKind, kRecordManual);
        // Key frames come every 50 ms, and each one tries to make the file.
        EXPECT_TRUE(WaitUntil([&] { return !w->IsFileOpen(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_FALSE(w->IsFileOpen());
        ASSERT_EQ(manager->OpenSlot(0, nullptr), 0);
        ASSERT_EQ(manager->StartSlot(0, MakeChannelKey(0, 0), 0), 0);
        EXPECT_EQ(manager->TakeSnapshot(0), kSnapshotFolderRefused);
        EXPECT_TRUE(fs::is_empty(usb)) << "nothing is made where the drive's folder was";

        // Something makes a folder of that name again on the disk beneath: it is not the drive, and the
        // log says why.
        fs::create_directories(cctv);
        EXPECT_EQ(manager->TakeSnapshot(0), kSnapshotFolderRefused);
        manager->DiskCheck();
        EXPECT_EQ(g_RecordDrive, 2);
        EXPECT_EQ(TakeDiskLogRows(),
                  std::vector<std::string>{
                      "Drive folder made anew; let its disk go on Record Management | D: (" + cctv + ")"});
        clock.Advance(1);
        manager->RecordSchedulerTick();
        EXPECT_TRUE(WaitUntil([&] { return w->IsFileOpen() && w->OpenFilePath().substr(0, 3) == "E:\\"; }));
        EXPECT_TRUE(fs::is_empty(cctv)) << "not even a lock file";
        Ch().manualRecord = 0;
        manager->QV_ChnM_Stop(0);
        manager->CloseSlot(0);
        EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
        manager.reset();
    }
}

TEST(SchedulerDiskMounts, ADriveThatRefusesWritesCanBeUnmountedWhileTheClientRuns) {
    RunSelfInMountNamespace("SchedulerLogTest.DISABLED_InMountNamespace_ADriveThatRefuses*");
}

// A failing disk turned read-only must be unmounted to be repaired: the drive check that finds it refusing
// writes lets go of its lock, so nothing of the client keeps it busy, and the check after it is back takes
// it again. Before, its lock file stayed open ("umount: target is busy") for as long as the client ran.
TEST_F(SchedulerLogTest, DISABLED_InMountNamespace_ADriveThatRefusesWritesCanBeUnmountedWhileTheClientRuns) {
    const std::string d = dir.Path() + "/D";
    const std::string memory = dir.Path() + "/DriveMounts.ini";
    // A disk of its own on D:, seen through a mount of its own that can turn read-only.
    ASSERT_TRUE(MountNewDisk(d));
    ASSERT_TRUE(BindDisk(d, d));
    CFolderLocks locks;
    CDriveClaims claims(locks, memory);
    MakeManager([&](char letter) { return claims.Claim(letter); },
                [&](char letter) { claims.LetGo(letter); });
    manager->DiskCheck();
    ASSERT_EQ(g_RecordDrive, 1);
    EXPECT_EQ(umount2(d.c_str(), 0), -1) << "its lock is held while it is used";

    ASSERT_EQ(mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    manager->DiskCheck();
    EXPECT_EQ(DriveReports().Get('D').health, DriveHealth::Refusing);
    EXPECT_EQ(g_RecordDrive, 2);
    ASSERT_EQ(umount2(d.c_str(), 0), 0) << "not busy";

    // Back and writable (here: the read-only view gone, the disk beneath it writes): used again, and
    // locked again.
    manager->DiskCheck();
    EXPECT_EQ(DriveReports().Get('D').health, DriveHealth::Usable);
    EXPECT_EQ(g_RecordDrive, 1);
    EXPECT_EQ(CFolderLocks().Acquire(d), CFolderLocks::Result::Held);
    manager.reset();
    locks.ReleaseAll();
    ASSERT_TRUE(DetachDisk(d));
}

TEST_F(SchedulerTest, NoDriveMeansNoRecordingUntilADiskCheckChoosesOne) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    net.Info(Ch().mainConnection, 352, 288, 0);
    Ch().manualRecord = 1;
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().recordKind, 0);  // g_RecordDrive is -1, not C:
    g_SystemSettings.DISK[1] = g_SystemSettings.DISK[2] = 0;
    manager->DiskCheck();
    EXPECT_EQ(notify.Take().back(), (Post{WM_DEVICE_EVENT, kEventNoDisk, -1}));
    g_SystemSettings.DISK[2] = 1;
    g_SystemSettings.DISKREMAIN = 25;
    manager->DiskCheck();
    EXPECT_EQ(g_SystemSettings.DISKREMAIN, 25);  // used as 10, kept as stored
    EXPECT_EQ(g_RecordDrive, 2);
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().recordKind, kRecordManual);
    manager->DisconnectChannel(0, 0);
}

TEST_F(SchedulerTest, AFullDiskRecyclesTheOldestDayAndNothingElse) {
    CFakeClock clock(LocalAt(2024, 3, 7, 10, 0, 0));
    g_SystemSettings.COVER = 1;
    MakeDay("D", "2024_03_05");
    MakeDay("E", "2024_03_05");
    MakeDay("D", "2024_03_06");
    MakeDay("D", "2024_03_07");
    fs::create_directories(dir.Path() + "/D/MediaRecord/0000_keep");  // not a day folder
    fs::create_directories(dir.Path() + "/D/MediaRecord/2024_3_1");   // not a day folder either
    // A link inside the oldest day must be removed, not followed.
    fs::create_directories(dir.Path() + "/outside");
    std::FILE* f = std::fopen((dir.Path() + "/outside/precious").c_str(), "w");
    std::fclose(f);
    fs::create_directory_symlink(dir.Path() + "/outside", dir.Path() + "/D/MediaRecord/2024_03_05/link");
    // Space appears once two days are gone.
    FullWhileDayExists("2024_03_06");
    manager->DiskCheck();
    EXPECT_FALSE(DayExists("D", "2024_03_05"));
    EXPECT_FALSE(DayExists("E", "2024_03_05"));
    EXPECT_FALSE(DayExists("D", "2024_03_06"));
    EXPECT_TRUE(DayExists("D", "2024_03_07"));
    EXPECT_TRUE(fs::exists(dir.Path() + "/D/MediaRecord/0000_keep"));
    EXPECT_TRUE(fs::exists(dir.Path() + "/D/MediaRecord/2024_3_1"));
    EXPECT_TRUE(fs::exists(dir.Path() + "/outside/precious"));
    EXPECT_EQ(g_RecordDrive, 1);
    // Today's recordings are never deleted: with only today left the drive stays unusable.
    manager->SetFreeSpaceQuery([](char, uint64_t* b) {
        *b = 0;
        return true;
    });
    manager->DiskCheck();
    EXPECT_TRUE(DayExists("D", "2024_03_07"));
    EXPECT_EQ(g_RecordDrive, -1);
}

TEST_F(SchedulerTest, AnOldestDayThatCannotBeDeletedDoesNotStopTheRecycling) {
    CFakeClock clock(LocalAt(2024, 3, 9, 10, 0, 0));
    g_SystemSettings.COVER = 1;
    MakeDay("D", "2024_03_05");
    MakeDay("D", "2024_03_06");
    MakeDay("D", "2024_03_07");
    manager->stuck = "2024_03_05";
    FullWhileDayExists("2024_03_07");
    manager->DiskCheck();
    EXPECT_TRUE(DayExists("D", "2024_03_05"));
    EXPECT_FALSE(DayExists("D", "2024_03_06"));
    EXPECT_FALSE(DayExists("D", "2024_03_07"));
    EXPECT_EQ(g_RecordDrive, 1);
}

// Recycling walks from the drive's folder down by descriptor: a link inside the day folder is removed,
// never followed, and a day folder that is itself a link is not entered.
TEST_F(SchedulerTest, DeletingADayFollowsNoLink) {
    const std::string outside = dir.Path() + "/outside";
    fs::create_directories(outside + "/keep");
    std::fclose(std::fopen((outside + "/keep/file").c_str(), "w"));
    MakeDay("D", "2024_03_05");
    fs::create_directory_symlink(outside, dir.Path() + "/D/MediaRecord/2024_03_05/cam-80-1/link");
    fs::create_directory_symlink(outside, dir.Path() + "/D/MediaRecord/2024_03_06");
    EXPECT_EQ(manager->DeleteFolderTree(dir.Path() + "/D", "MediaRecord/2024_03_05"), 0);
    EXPECT_FALSE(DayExists("D", "2024_03_05"));
    EXPECT_EQ(manager->DeleteFolderTree(dir.Path() + "/D", "MediaRecord/2024_03_06"), -1);
    EXPECT_TRUE(fs::exists(outside + "/keep/file"));
}

// A recording whose drive becomes unusable is closed (its stop needs no path) and the channel shows no
// record mark: a full drive with overwriting off, no drive chosen at all, and a manual start of the
// live view that the scheduler does not own.
TEST_F(SchedulerTest, ARecordingWhoseDriveBecomesUnusableIsClosedAndShowsNoMark) {
    struct Case {
        const char* name;
        bool full, noDisk, liveView;
        int event;
    } cases[] = {{"full, overwriting off", true, false, false, kEventDiskNoSpace},
                 {"no drive chosen", false, true, false, kEventNoDisk},
                 {"live view's manual start", true, false, true, kEventDiskNoSpace}};
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
    net.autoStream = true;
    g_SystemSettings.COVER = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeGb = 100;
        g_SystemSettings.DISK[1] = 1;
        ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
        if (c.liveView) {
            ASSERT_EQ(manager->StartRecordNow(0, 0, 1, 36000, kRecordManual), 0);
        } else {
            Ch().manualRecord = 1;
            manager->RecordSchedulerTick();
        }
        ASSERT_EQ(Ch().recordKind, kRecordManual);
        std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
        ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
        if (c.full) freeGb = 0;
        if (c.noDisk) g_SystemSettings.DISK[1] = g_SystemSettings.DISK[2] = 0;
        notify.Take();
        manager->DiskCheck();
        ASSERT_EQ(g_RecordDrive, -1);
        clock.Advance(1);
        manager->RecordSchedulerTick();
        EXPECT_FALSE(w->IsFileOpen());
        EXPECT_FALSE(w->IsRecording());
        EXPECT_EQ(Ch().recordKind, 0);
        EXPECT_EQ(Ch().scheduled, 0);
        const std::vector<Post> posts = notify.Take();
        EXPECT_NE(std::find(posts.begin(), posts.end(), Post{WM_DEVICE_EVENT, c.event, -1}), posts.end());
        EXPECT_NE(std::find(posts.begin(), posts.end(), Post{WM_CHANNEL_STATE, 0, 0}), posts.end());
        // Nothing new starts while no drive is usable.
        clock.Advance(1);
        manager->RecordSchedulerTick();
        EXPECT_EQ(Ch().recordKind, 0);
        Ch().manualRecord = 0;
        EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
        for (auto& e : fs::recursive_directory_iterator(dir.Path() + "/D")) {
            if (!e.is_regular_file()) continue;
            const ReadFile r = ReadContainer(e.path().string());
            EXPECT_TRUE(r.ok) << e.path() << ": " << r.error;
        }
        g_SystemSettings.DISK[2] = 1;
    }
}

// The scheduler's tick runs on its own thread while a close thread disconnects the channel: a tick in
// the middle of the close (here, while the stream stops) and ticks all along never reach a writer the
// close has let go, and leave no recording mark behind.
TEST_F(SchedulerTest, ADisconnectDuringASchedulerTickUsesNoFreedWriter) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
    net.autoStream = true;
    manager->DiskCheck();
    Ch().manualRecord = 1;
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return Ch().mainStream.Get().width != 0; }));
    net.onStopStream = [&](NetHandle) {
        std::thread tick([&] { manager->RecordSchedulerTick(); });
        tick.join();
    };
    EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
    net.onStopStream = nullptr;
    EXPECT_EQ(manager->RecordWriter(0), nullptr);
    EXPECT_EQ(Ch().recordKind, 0);

    std::atomic<bool> done{false};
    std::thread scheduler([&] {
        while (!done) {
            manager->RecordSchedulerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 5));
        ASSERT_EQ(manager->DisconnectChannel(0, 0), 0);
    }
    done = true;
    scheduler.join();
    EXPECT_EQ(manager->RecordWriter(0), nullptr);
    EXPECT_EQ(Ch().recordKind, 0);
}

// Sixteen channels streaming and recording when the manager goes: every channel is closed, every file
// completed, and nothing is left running (the sanitizers see the rest).
TEST_F(SchedulerTest, ShutdownWithSixteenChannelsStreamingAndRecording) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
    net.autoStream = true;
    DEVICE_INFO& d = g_DeviceTable[0];
    d.CHNM = 16;
    for (int c = 0; c < 16; ++c) d.channels[c].loaded = 1;
    manager->DiskCheck();
    for (int c = 0; c < 16; ++c) {
        ASSERT_EQ(manager->ConnectChannel(0, c), 0);
        d.channels[c].manualRecord = 1;
    }
    ASSERT_TRUE(WaitUntil([&] {
        for (int c = 0; c < 16; ++c)
            if (d.channels[c].mainStream.Get().width == 0) return false;
        return true;
    }));
    manager->RecordSchedulerTick();
    ASSERT_TRUE(WaitUntil([&] {
        for (int c = 0; c < 16; ++c)
            if (!manager->RecordWriter(c)->IsFileOpen()) return false;
        return true;
    }));
    manager.reset();
    for (int c = 0; c < 16; ++c) EXPECT_EQ(d.channels[c].mainConnection, 0);
    int files = 0;
    for (auto& e : fs::recursive_directory_iterator(dir.Path() + "/D/MediaRecord")) {
        if (!e.is_regular_file()) continue;
        ++files;
        const ReadFile r = ReadContainer(e.path().string());
        EXPECT_TRUE(r.ok) << r.error;
    }
    EXPECT_EQ(files, 16);
}

// An owner of an open file, as a playback pane is: it holds a descriptor until it is asked to let go.
class HeldFile : public IFileReleaser {
  public:
    explicit HeldFile(const std::string& path) : path(path), fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~HeldFile() override {
        if (fd >= 0) close(fd);
    }
    int ReleaseFilesUnder(const std::string& folder) override {
        asked.push_back(folder);
        if (fd < 0 || !PathIsUnder(path, folder)) return 0;
        closedWhileThere = fs::exists(path);
        close(fd);
        fd = -1;
        return 1;
    }
    std::string path;
    int fd;
    std::vector<std::string> asked;
    bool closedWhileThere = false;
};

TEST_F(SchedulerTest, RecyclingLetsTheClientsOwnFilesGoBeforeItDeletes) {
    CFakeClock clock(LocalAt(2024, 3, 7, 10, 0, 0));
    g_SystemSettings.COVER = 1;
    MakeDay("D", "2024_03_05");
    MakeDay("D", "2024_03_06");
    const std::string day = dir.Path() + "/D/MediaRecord/2024_03_05";
    HeldFile played(day + "/cam-80-1/RecordNt_x.264");
    HeldFile other(dir.Path() + "/D/MediaRecord/2024_03_06/cam-80-1/RecordNt_x.264");
    ASSERT_GE(played.fd, 0);
    manager->FileReleasers().Add(&played);
    manager->FileReleasers().Add(&other);
    FullWhileDayExists("2024_03_05");
    manager->DiskCheck();
    EXPECT_FALSE(DayExists("D", "2024_03_05"));
    EXPECT_EQ(played.asked, std::vector<std::string>{day});
    EXPECT_EQ(played.fd, -1);
    EXPECT_TRUE(played.closedWhileThere) << "released before the delete, not after";
    EXPECT_GE(other.fd, 0) << "a file of another day stays open";
    manager->FileReleasers().Remove(&played);
    manager->FileReleasers().Remove(&other);
}

TEST_F(SchedulerTest, ReleasingADayClosesARecordingWrittenThere) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
    net.autoStream = true;
    ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
    ASSERT_EQ(manager->StartRecordNow(0, 0, 1, 36000, kRecordManual), 0);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
    // Another day, another drive: nothing to let go.
    EXPECT_EQ(manager->ReleaseFileHandles("D:\\MediaRecord\\2024_03_04"), 0);
    EXPECT_EQ(manager->ReleaseFileHandles("E:\\MediaRecord\\2024_03_05"), 0);
    EXPECT_TRUE(w->IsFileOpen());
    // The day the file is written in, in the stored form: the recording ends and its file is closed.
    EXPECT_EQ(manager->ReleaseFileHandles("D:\\MediaRecord\\2024_03_05"), 1);
    EXPECT_FALSE(w->IsFileOpen());
    EXPECT_EQ(Ch().recordKind, 0);
    manager->DisconnectChannel(0, 0);
}

// With overwriting on, a drive that recycling cannot free (nothing of its own on it yet, or only today's
// recordings) stops the recording as a full drive does with overwriting off, and says so the same way:
// "Disk has no space", once per outage, again after the drive had room in between.
TEST_F(SchedulerTest, AFullDriveThatRecyclingCannotFreeIsReportedOncePerOutage) {
    struct Case {
        const char* name;
        bool recording;  // a recording runs, in today's folder
    } cases[] = {{"nothing to delete", false}, {"only today's recordings left", true}};
    CFakeClock clock(LocalAt(2024, 3, 7, 10, 0, 0));
    g_SystemSettings.COVER = 1;
    net.autoStream = true;
    auto reports = [&] {
        const std::vector<Post> posts = notify.Take();
        return std::count(posts.begin(), posts.end(), Post{WM_DEVICE_EVENT, kEventDiskNoSpace, -1});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeGb = 100;
        std::shared_ptr<CRecordWriter> w;
        if (c.recording) {
            ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
            ASSERT_TRUE(WaitUntil([&] { return manager->RecordWriter(0)->QueuedFrames() > 0; }));
            manager->DiskCheck();
            Ch().manualRecord = 1;
            manager->RecordSchedulerTick();
            w = manager->RecordWriter(0);
            ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
        }
        notify.Take();
        freeGb = 0;
        manager->DiskCheck();
        EXPECT_EQ(g_RecordDrive, -1);
        EXPECT_EQ(reports(), 1);
        if (c.recording) {
            clock.Advance(1);
            manager->RecordSchedulerTick();
            EXPECT_FALSE(w->IsFileOpen());
            EXPECT_EQ(Ch().recordKind, 0);
            EXPECT_TRUE(DayExists("D", "2024_03_07"));
        }
        for (int check = 0; check < 3; ++check) manager->DiskCheck();
        EXPECT_EQ(reports(), 0);
        // Room again, then full again: a new outage, reported again.
        freeGb = 100;
        manager->DiskCheck();
        EXPECT_EQ(g_RecordDrive, 1);
        freeGb = 0;
        manager->DiskCheck();
        manager->DiskCheck();
        EXPECT_EQ(reports(), 1);
        if (c.recording) {
            Ch().manualRecord = 0;
            EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
        }
    }
}

// Just after midnight the running file still waits in yesterday's folder for the key frame that splits it
// into today's: the recycling keeps that day and takes an older one. With nothing else left the drive is
// full and the recording stops at the next tick, which closes its file; the day, written into moments
// ago, is recycled once that is kRecentDayHold ago, and the recording starts again at the scheduler's
// next second, not RECLEN minutes after midnight.
TEST_F(SchedulerTest, ADayWithAnOpenFileIsKeptAndRecycledOnceTheFileIsClosed) {
    std::atomic<int64_t> steadyMs{1'000'000};
    manager->SetRecyclingClock([&] { return steadyMs.load(); });
    CFakeClock clock(LocalAt(2024, 3, 6, 23, 59, 50));
    g_SystemSettings.COVER = 1;
    g_SystemSettings.PLANREC = 1;
    for (int d = 0; d < kDaysPerWeek; ++d)
        for (int i = 0; i < 48; ++i) Ch().plan.day[d][i] = L'P';
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    const NetHandle conn = Ch().mainConnection;
    net.Info(conn, 352, 288, 0);
    uint32_t ts = 1000;
    uint64_t seq = 0;
    auto frame = [&](bool key) {
        const auto f = MakeFrame(true, ts, key, seq++);
        net.Data(conn, 0, f.data(), static_cast<int>(f.size()));
        ts += 40;
    };
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
    manager->DiskCheck();
    manager->RecordSchedulerTick();
    ASSERT_EQ(Ch().recordKind, kRecordPlan);
    frame(true);
    frame(false);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
    clock.SetNow(LocalAt(2024, 3, 7, 0, 0, 1));
    manager->RecordSchedulerTick();  // the split waits for a key frame
    frame(false);
    ASSERT_TRUE(WaitUntil([&] { return w->QueuedFrames() == 0; }));
    EXPECT_NE(w->OpenFilePath().find("2024_03_06"), std::string::npos);
    MakeDay("D", "2024_03_05");
    FullWhileDayExists("2024_03_06");
    manager->DiskCheck();
    EXPECT_FALSE(DayExists("D", "2024_03_05"));
    EXPECT_TRUE(DayExists("D", "2024_03_06"));
    EXPECT_TRUE(w->IsFileOpen());
    EXPECT_EQ(g_RecordDrive, -1);
    clock.Advance(1);
    manager->RecordSchedulerTick();
    EXPECT_FALSE(w->IsFileOpen());
    EXPECT_EQ(Ch().recordKind, 0);
    // Written into seconds ago: kept while that is recent by the time that really passed.
    manager->DiskCheck();
    EXPECT_TRUE(DayExists("D", "2024_03_06"));
    EXPECT_EQ(g_RecordDrive, -1);
    steadyMs +=
        std::chrono::duration_cast<std::chrono::milliseconds>(CChannelManager::kRecentDayHold).count();
    manager->DiskCheck();
    EXPECT_FALSE(DayExists("D", "2024_03_06"));
    EXPECT_EQ(g_RecordDrive, 1);
    clock.Advance(1);
    manager->RecordSchedulerTick();
    EXPECT_EQ(Ch().recordKind, kRecordPlan);
    EXPECT_EQ(Ch().recordStart, 3);
    frame(true);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
    EXPECT_NE(w->OpenFilePath().find("2024_03_07"), std::string::npos);
    manager->DisconnectChannel(0, 0);
}

// Recycling frees room while the recordings go on: a drive at its reserve stays the recording drive while
// the oldest day is removed (the removal held here for three seconds of ticks), and the running recording
// keeps writing its file, in both formats. Before, the drive was given up while the day was removed, so
// every recording ended and began again in a new file once the drive was chosen again.
TEST_F(SchedulerTest, ARecordingGoesOnInItsFileWhileRecyclingRemovesADay) {
    CFakeClock clock(LocalAt(2024, 3, 7, 10, 0, 0));
    g_SystemSettings.COVER = 1;
    net.autoStream = true;
    for (const int format : {kRecordFormatAvi, kRecordFormatStream}) {
        SCOPED_TRACE(format == kRecordFormatAvi ? "AVI" : "stream");
        g_SystemSettings.RECTYPE = format;
        freeGb = 100;
        ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
        Ch().manualRecord = 1;
        manager->RecordSchedulerTick();
        std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
        ASSERT_TRUE(WaitUntil([&] { return w->IsWriting(); }));
        const std::string path = w->OpenFilePath();
        std::string local;
        ASSERT_TRUE(LocalPathOf(path, &local));
        MakeDay("D", "2024_03_05");
        FullWhileDayExists("2024_03_05");

        std::mutex lock;
        std::condition_variable wake;
        bool held = false, let = false;
        manager->onDelete = [&](const std::string& drive, const std::string& relative) {
            std::unique_lock<std::mutex> l(lock);
            held = true;
            wake.notify_all();
            wake.wait(l, [&] { return let; });
            return manager->Delete(drive, relative);
        };
        std::thread check([&] { manager->DiskCheck(); });
        bool removing;
        {
            std::unique_lock<std::mutex> l(lock);
            removing = wake.wait_for(l, 20s, [&] { return held; });
        }
        EXPECT_TRUE(removing);
        // The removal takes three seconds, the scheduler ticking each second meanwhile.
        const auto began = std::chrono::steady_clock::now();
        for (int second = 1; removing && second <= 3; ++second) {
            const uintmax_t before = fs::file_size(local);
            EXPECT_TRUE(WaitUntil([&] {
                return std::chrono::steady_clock::now() >= began + std::chrono::seconds(second) &&
                       fs::file_size(local) > before;
            }));
            clock.Advance(1);
            manager->RecordSchedulerTick();
            EXPECT_EQ(g_RecordDrive, 1);
            EXPECT_EQ(Ch().recordKind, kRecordManual);
            EXPECT_EQ(w->OpenFilePath(), path);
            EXPECT_TRUE(w->IsWriting());
        }
        {
            std::lock_guard<std::mutex> g(lock);
            let = true;
            wake.notify_all();
        }
        check.join();
        manager->onDelete = nullptr;
        EXPECT_FALSE(DayExists("D", "2024_03_05"));
        clock.Advance(1);
        manager->RecordSchedulerTick();
        EXPECT_EQ(g_RecordDrive, 1);
        EXPECT_EQ(w->OpenFilePath(), path);
        Ch().manualRecord = 0;
        EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
        if (format == kRecordFormatAvi) {
            EXPECT_EQ(CheckWholeAvi(local).error, "");
        } else {
            const ReadFile r = ReadContainer(local);
            EXPECT_TRUE(r.ok) << r.error;
        }
    }
}

// A clock stepped a day ahead makes the day recorded minutes before look old. It is kept until the time
// that really passed since it was written ages it, whatever the clock says: an older day goes first, and
// with nothing older the drive is full and the recording stops with "Disk has no space", as on the right
// clock. Before, that day was recycled at once.
TEST_F(SchedulerTest, ADayJustRecordedIsKeptWhenTheClockStepsADayAhead) {
    std::atomic<int64_t> steadyMs{1'000'000};
    manager->SetRecyclingClock([&] { return steadyMs.load(); });
    CFakeClock clock(LocalAt(2024, 3, 7, 10, 0, 0));
    g_SystemSettings.COVER = 1;
    net.autoStream = true;
    for (const int format : {kRecordFormatAvi, kRecordFormatStream}) {
        SCOPED_TRACE(format == kRecordFormatAvi ? "AVI" : "stream");
        g_SystemSettings.RECTYPE = format;
        clock.SetNow(LocalAt(2024, 3, 7, 10, 0, 0));
        freeGb = 100;
        manager->SetFreeSpaceQuery([this](char, uint64_t* b) {
            *b = freeGb << 30;
            return true;
        });
        ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
        Ch().manualRecord = 1;
        manager->RecordSchedulerTick();
        std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
        ASSERT_TRUE(WaitUntil([&] { return w->IsWriting(); }));
        ASSERT_NE(w->OpenFilePath().find("2024_03_07"), std::string::npos);
        Ch().manualRecord = 0;
        clock.Advance(1);
        manager->RecordSchedulerTick();
        ASSERT_FALSE(w->IsFileOpen());

        // Minutes later the clock is a day ahead, and a recording runs in the new day.
        steadyMs += 5 * 60 * 1000;
        clock.SetNow(LocalAt(2024, 3, 8, 10, 5, 0));
        Ch().manualRecord = 1;
        manager->RecordSchedulerTick();
        ASSERT_TRUE(WaitUntil([&] { return w->IsWriting(); }));
        ASSERT_NE(w->OpenFilePath().find("2024_03_08"), std::string::npos);
        MakeDay("D", "2024_03_04");
        FullWhileDayExists("2024_03_04");
        manager->DiskCheck();
        EXPECT_FALSE(DayExists("D", "2024_03_04"));
        EXPECT_TRUE(DayExists("D", "2024_03_07"));
        EXPECT_EQ(g_RecordDrive, 1);

        freeGb = 0;
        manager->SetFreeSpaceQuery([this](char, uint64_t* b) {
            *b = freeGb << 30;
            return true;
        });
        notify.Take();
        manager->DiskCheck();
        EXPECT_TRUE(DayExists("D", "2024_03_07"));
        EXPECT_EQ(g_RecordDrive, -1);
        const std::vector<Post> posts = notify.Take();
        EXPECT_NE(std::find(posts.begin(), posts.end(), Post{WM_DEVICE_EVENT, kEventDiskNoSpace, -1}),
                  posts.end());
        clock.Advance(1);
        manager->RecordSchedulerTick();
        EXPECT_FALSE(w->IsFileOpen());

        // Aged by the time that really passed, it is an old day like any other.
        steadyMs +=
            std::chrono::duration_cast<std::chrono::milliseconds>(CChannelManager::kRecentDayHold).count();
        FullWhileDayExists("2024_03_07");
        manager->DiskCheck();
        EXPECT_FALSE(DayExists("D", "2024_03_07"));
        EXPECT_EQ(g_RecordDrive, 1);
        Ch().manualRecord = 0;
        EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
        fs::remove_all(dir.Path() + "/D/MediaRecord/2024_03_08");
        steadyMs +=
            std::chrono::duration_cast<std::chrono::milliseconds>(CChannelManager::kRecentDayHold).count();
    }
}

// A writer held by its disk keeps its file open in its day folder until the disk lets it go, and then
// closes and lists it there: that day is kept like a running writer's, also when the drive answers
// again meanwhile and is full, which then stops the recording as a drive with nothing to delete does.
// Before, only the running writers' days were kept, and the held file's day was removed.
TEST_F(SchedulerTest, AHeldWritersDayIsKeptUntilItLetsGo) {
    std::atomic<int64_t> steadyMs{1'000'000};
    manager->SetRecyclingClock([&] { return steadyMs.load(); });
    manager->SetDayRemovalBound(1s);  // a removal that reached the held folder would wait there
    CFakeClock clock(LocalAt(2024, 3, 6, 23, 50, 0));
    g_SystemSettings.COVER = 1;
    net.autoStream = true;
    ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
    Ch().manualRecord = 1;
    manager->RecordSchedulerTick();
    const std::shared_ptr<CRecordWriter> held = manager->RecordWriter(0);
    ASSERT_TRUE(WaitUntil([&] { return held->IsWriting(); }));
    std::string local;
    ASSERT_TRUE(LocalPathOf(held->OpenFilePath(), &local));
    CDiskFreeze disk;
    disk.Freeze(fs::canonical(fs::path(local).parent_path()).string());
    ASSERT_TRUE(disk.WaitHeld());
    ASSERT_TRUE(WaitUntil(
        [&] {
            manager->RecordSchedulerTick();
            return manager->HeldWriters() == 1;
        },
        20000));
    EXPECT_EQ(g_RecordDrive, 2);

    // The next morning, by a clock and a steady clock that both make the held day old, D: answers again
    // (only the held file's folder does not) and every drive is full.
    clock.SetNow(LocalAt(2024, 3, 7, 10, 0, 0));
    steadyMs +=
        std::chrono::duration_cast<std::chrono::milliseconds>(CChannelManager::kRecentDayHold).count() + 1;
    manager->RecordSchedulerTick();
    freeGb = 0;
    manager->DiskCheck();
    EXPECT_EQ(DriveReports().Get('D').health, DriveHealth::Usable);
    EXPECT_EQ(g_RecordDrive, -1);

    disk.Thaw();
    EXPECT_TRUE(WaitUntil([&] { return manager->HeldWriters() == 0; }, 30000));
    EXPECT_TRUE(manager->WaitForDisks(30s));
    EXPECT_TRUE(fs::exists(local));
    Ch().manualRecord = 0;
    EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
}

// A day that holds an AVI file a crash cut, its journal still beside it, is not recycled before the file is
// finished and listed; the next day goes instead. A journal without its file, or a finished file, holds
// nothing back.
TEST_F(SchedulerTest, ADayWithACutFileWaitsForItsFinish) {
    struct Case {
        const char* name;
        bool avi, journal, kept;
    } cases[] = {
        {"cut AVI file with its journal", true, true, true},
        {"journal without its file", false, true, false},
        {"finished AVI file", true, false, false},
    };
    CFakeClock clock(LocalAt(2024, 3, 7, 10, 0, 0));
    g_SystemSettings.COVER = 1;
    const std::string folder = dir.Path() + "/D/MediaRecord/2024_03_04/cam-80-1/";
    const std::string avi = folder + "RecordNt_24_03_04_09_00_00.avi";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDay("D", "2024_03_04");
        MakeDay("D", "2024_03_05");
        if (c.avi) std::fclose(std::fopen(avi.c_str(), "w"));
        if (c.journal) std::fclose(std::fopen(AviJournalPath(avi).c_str(), "w"));
        FullWhileDayExists("2024_03_05");
        manager->DiskCheck();
        EXPECT_EQ(DayExists("D", "2024_03_04"), c.kept);
        EXPECT_FALSE(DayExists("D", "2024_03_05"));
        EXPECT_EQ(g_RecordDrive, 1);
        fs::remove_all(dir.Path() + "/D/MediaRecord/2024_03_04");
    }
}

// A clock that a flat battery set back a year names today's folder 2025_12_18, before every day on the
// drive. Days are recycled in the order they were recorded: with the clock wrong a real old day goes and
// the recording goes on in the wrongly named day; with the clock right again the real days recorded before
// go first, and the file rows of what was recorded under the wrong date stay with it.
TEST_F(SchedulerLogTest, AClockSetBackAndPutRightRecyclesDaysInTheOrderTheyWereRecorded) {
    for (const char* day : {"2026_12_15", "2026_12_16", "2026_12_17"}) {
        MakeDay("D", day);
        FILE_RECORD_INFO file;
        const std::string path = std::string("D:\\MediaRecord\\") + day + "\\cam-80-1\\RecordNt_x.264";
        CopyWide(file.path, Utf8ToWide(path).c_str());
        file.kind = kRecordManual;
        ASSERT_EQ(manager->AddFileInfo(&file), 0);
    }
    const std::string db = dir.Path() + "/data.mdb";
    auto listedDays = [&] {
        std::set<std::string> days;
        for (const FileRow& row : ReadFileRows(db)) days.insert(row.date);
        return days;
    };
    g_SystemSettings.COVER = 1;
    CFakeClock clock(LocalAt(2025, 12, 18, 10, 0, 0));
    g_CurrentTime.Refresh();
    net.autoStream = true;
    ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
    ASSERT_EQ(manager->StartRecordNow(0, 0, 1, 36000, kRecordManual), 0);
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
    ASSERT_NE(w->OpenFilePath().find("2025_12_18"), std::string::npos);
    FullWhileDayExists("2026_12_15");
    manager->DiskCheck();
    EXPECT_FALSE(DayExists("D", "2026_12_15"));
    EXPECT_TRUE(DayExists("D", "2026_12_16"));
    EXPECT_TRUE(DayExists("D", "2025_12_18"));
    EXPECT_EQ(g_RecordDrive, 1);
    EXPECT_TRUE(w->IsFileOpen());
    EXPECT_EQ(listedDays(), (std::set<std::string>{"2026_12_16", "2026_12_17"}));

    // The file made under the wrong date is listed after the real days; a folder nothing lists (rows lost
    // with another database) goes before any listed day.
    clock.Advance(60);
    g_CurrentTime.Refresh();
    ASSERT_EQ(manager->StopRecord(0, 0, 36060), 0);
    ASSERT_TRUE(WaitUntil([&] { return listedDays().contains("2025_12_18"); }));
    MakeDay("D", "2027_01_01");
    clock.SetNow(LocalAt(2026, 12, 20, 10, 0, 0));
    g_CurrentTime.Refresh();
    FullWhileDayExists("2026_12_17");
    manager->DiskCheck();
    EXPECT_FALSE(DayExists("D", "2027_01_01"));
    EXPECT_FALSE(DayExists("D", "2026_12_16"));
    EXPECT_FALSE(DayExists("D", "2026_12_17"));
    EXPECT_TRUE(DayExists("D", "2025_12_18"));
    EXPECT_EQ(g_RecordDrive, 1);
    EXPECT_EQ(listedDays(), std::set<std::string>{"2025_12_18"});
    manager->DisconnectChannel(0, 0);
}

// A day's rows go with its files. A removal that failed part way deletes the rows of the files it removed
// and of a listed file that was not there, and keeps those of the files left, which playback still
// reaches; a removal that outlives the recycling's wait deletes its rows itself when it ends. Before, a
// failed removal hid what it left, and one that outlived the wait left rows pointing at nothing.
TEST_F(SchedulerLogTest, ADaysRowsGoOnlyWithTheFilesThatWent) {
    const std::string db = dir.Path() + "/data.mdb";
    auto rows = [&] {
        std::vector<std::string> listed;
        for (const FileRow& row : ReadFileRows(db))
            listed.push_back(row.date + " " + row.path.substr(row.path.rfind('\\') + 1));
        return listed;
    };
    CFakeClock clock(LocalAt(2024, 3, 7, 10, 0, 0));
    g_SystemSettings.COVER = 1;
    AddListedFile("D", "2024_03_04", "a.264");
    AddListedFile("D", "2024_03_04", "b.264");
    AddRowOnly("D", "2024_03_04", "never.264");
    AddListedFile("D", "2024_03_05", "c.264");
    const std::string left = dir.Path() + "/D/MediaRecord/2024_03_04/cam-80-1/b.264";
    // Only a.264 can be removed.
    manager->onDelete = [&](const std::string& drive, const std::string& relative) {
        if (!relative.ends_with("2024_03_04")) return manager->Delete(drive, relative);
        fs::remove(dir.Path() + "/D/MediaRecord/2024_03_04/cam-80-1/a.264");
        return -1;
    };
    FullWhileDayExists("2024_03_05");
    manager->DiskCheck();
    EXPECT_TRUE(fs::exists(left));
    EXPECT_FALSE(DayExists("D", "2024_03_05"));
    EXPECT_EQ(g_RecordDrive, 1);
    EXPECT_EQ(rows(), std::vector<std::string>{"2024_03_04 b.264"});

    // The wait ends while the removal is held; its rows go once it is done.
    std::mutex lock;
    std::condition_variable wake;
    bool let = false;
    manager->onDelete = [&](const std::string& drive, const std::string& relative) {
        std::unique_lock<std::mutex> l(lock);
        wake.wait(l, [&] { return let; });
        return manager->Delete(drive, relative);
    };
    manager->SetDayRemovalBound(100ms);
    AddListedFile("D", "2024_03_06", "d.264");
    FullWhileDayExists("2024_03_06");
    manager->DiskCheck();
    EXPECT_TRUE(DayExists("D", "2024_03_06"));
    EXPECT_EQ(g_RecordDrive, 1) << "the recording drive while recycling frees it";
    EXPECT_EQ(rows(), (std::vector<std::string>{"2024_03_04 b.264", "2024_03_06 d.264"}));
    {
        std::lock_guard<std::mutex> g(lock);
        let = true;
        wake.notify_all();
    }
    EXPECT_TRUE(WaitUntil([&] { return rows() == std::vector<std::string>{"2024_03_04 b.264"}; }));
    EXPECT_FALSE(DayExists("D", "2024_03_06"));
    EXPECT_TRUE(fs::exists(left));
}

// A drive takes recordings while its free space exceeds the reserve, counted in bytes: 1.5 GB free with the
// 1 GB reserve records (before, whole gigabytes were compared, so a 2 GB disk never recorded). A disk no
// larger than the reserve can never take recordings, whatever recycling deletes: the hard disk log says
// so once, and that it is used again once it can be.
TEST_F(SchedulerLogTest, ADriveTakesRecordingsWhileItsFreeSpaceExceedsTheReserve) {
    struct Case {
        const char* name;
        uint64_t freeMb, totalMb;
        int drive;  // chosen: D: (1), or E: with room (2)
        std::vector<std::string> logged;
    };
    const std::string d = "D: (" + dir.Path() + "/D)";
    const Case cases[] = {
        {"1.5 GB free of 2 GB", 1536, 2048, 1, {}},
        {"the reserve free, no more", 1024, 2048, 2, {}},
        {"a disk no larger than the reserve",
         1000,
         1024,
         2,
         {"This drive's disk has no room for recordings; it is not used | " + d}},
        {"the same, looked at again", 1000, 1024, 2, {}},
        {"a larger disk in its place", 1536, 4096, 1, {"This drive is used again | " + d}},
    };
    std::atomic<uint64_t> freeD{0};
    manager->SetFreeSpaceQuery([&](char letter, uint64_t* b) {
        *b = letter == 'D' ? freeD.load() : 50ull << 30;
        return true;
    });
    manager->DiskCheck();
    TakeDiskLogRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freeD = c.freeMb << 20;
        // As a look at the drive found it; the choice is made from that without calling on the disk.
        DriveReports().Set('D', {DriveHealth::Usable, true, c.freeMb << 20, c.totalMb << 20, {}});
        manager->ResetRecordDrive();
        EXPECT_EQ(g_RecordDrive, c.drive);
        EXPECT_EQ(TakeDiskLogRows(), c.logged);
    }
}

// A drive whose disk is away keeps its file rows while another drive recycles the days recorded before
// them: rows go with the folders that went, not with the day's name. Back, its days are listed again and
// recycled in the order they were recorded, with their rows. A drive of this client's that holds no
// folder of the day recycled has nothing of it left: its rows of that day and of the days before go.
// Before, the away drive's rows went while its folders stayed, out of reach of playback when it came back.
TEST_F(SchedulerLogTest, ADriveWhoseDiskIsAwayKeepsItsRowsWhileAnotherRecycles) {
    using Result = CFolderLocks::Result;
    struct Case {
        const char* name;
        Result d;
        bool dFolders;  // D: holds its days' folders
        std::vector<std::string> rows;
    } cases[] = {
        {"D: away", Result::Away, true, {"D 2024_12_10", "D 2024_12_11", "D 2024_12_12", "E 2024_12_13"}},
        {"D: this client's, without those folders", Result::Acquired, false, {"E 2024_12_13"}},
    };
    const std::string db = dir.Path() + "/data.mdb";
    auto rows = [&] {
        std::vector<std::string> listed;
        for (const FileRow& row : ReadFileRows(db)) listed.push_back(row.path.substr(0, 1) + " " + row.date);
        return listed;
    };
    std::function<bool()> full;
    manager->SetFreeSpaceQuery([&](char, uint64_t* b) {
        *b = (full() ? 0ull : 50ull) << 30;
        return true;
    });
    CFakeClock clock(LocalAt(2024, 12, 20, 10, 0, 0));
    g_SystemSettings.COVER = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->GetDbConnection()->Execute("delete from FILEINFO");
        for (const char* drive : {"D", "E"}) {
            fs::remove_all(dir.Path() + "/" + drive + "/MediaRecord");
            fs::create_directories(dir.Path() + "/" + drive + "/MediaRecord");
        }
        const std::pair<const char*, const char*> days[] = {{"D", "2024_12_10"},
                                                            {"D", "2024_12_11"},
                                                            {"E", "2024_12_12"},
                                                            {"D", "2024_12_12"},
                                                            {"E", "2024_12_13"}};
        for (const auto& [drive, day] : days) {
            if (c.dFolders || drive[0] == 'E') MakeDay(drive, day);
            FILE_RECORD_INFO file;
            const std::string path =
                std::string(drive) + ":\\MediaRecord\\" + day + "\\cam-80-1\\RecordNt_x.264";
            CopyWide(file.path, Utf8ToWide(path).c_str());
            file.kind = kRecordManual;
            ASSERT_EQ(manager->AddFileInfo(&file), 0);
        }
        claims['D' - 'A'] = c.d;
        full = [&] { return DayExists("E", "2024_12_12"); };
        manager->DiskCheck();
        EXPECT_FALSE(DayExists("E", "2024_12_12"));
        EXPECT_TRUE(DayExists("E", "2024_12_13"));
        EXPECT_NE(g_RecordDrive, -1);
        EXPECT_EQ(rows(), c.rows);
        if (!c.dFolders) continue;

        // Back: its oldest day goes first, with its rows; the next stays listed.
        claims['D' - 'A'] = Result::Acquired;
        full = [&] { return DayExists("D", "2024_12_10"); };
        manager->DiskCheck();
        EXPECT_FALSE(DayExists("D", "2024_12_10"));
        EXPECT_TRUE(DayExists("D", "2024_12_11"));
        EXPECT_EQ(rows(), (std::vector<std::string>{"D 2024_12_11", "D 2024_12_12", "E 2024_12_13"}));
    }
}

// A drive passed over for its lock or its disk being away is not a full disk: the hard disk log says which
// drive and why (another client records there, its lock cannot be made, its disk is not mounted), once
// per change of that reason and not at every check, and "Disk has no space" comes only when a drive is
// truly full, whether overwriting is on or off.
TEST_F(SchedulerLogTest, ADrivePassedOverForItsLockIsLoggedWithItsReasonNotAsAFullDisk) {
    using Result = CFolderLocks::Result;
    const std::string held = "Another client records on this drive; it is not used | ";
    const std::string unlockable = "This drive cannot be locked; it is not used | ";
    const std::string away = "This drive's disk is not mounted; it is not used | ";
    const std::string d = "D: (" + dir.Path() + "/D)", e = "E: (" + dir.Path() + "/E)";
    struct Case {
        const char* name;
        Result d, e;
        uint64_t eFreeGb;
        int chosen;
        std::vector<std::string> rows;
        bool full;  // "Disk has no space" is due
    } cases[] = {
        {"D: held elsewhere, E: free", Result::Held, Result::Acquired, 100, 2, {held + d}, false},
        {"no drive can be locked",
         Result::Unusable,
         Result::Unusable,
         100,
         -1,
         {unlockable + d, unlockable + e},
         false},
        {"D: held elsewhere, E: full", Result::Held, Result::Acquired, 0, -1, {held + d}, true},
        {"D: unlockable, E: held elsewhere",
         Result::Unusable,
         Result::Held,
         100,
         -1,
         {unlockable + d, held + e},
         false},
        {"D: its disk away, E: free", Result::Away, Result::Acquired, 100, 2, {away + d}, false},
        {"both disks away", Result::Away, Result::Away, 100, -1, {away + d, away + e}, false},
        {"D: its disk away, E: full", Result::Away, Result::Acquired, 0, -1, {away + d}, true},
    };
    CFakeClock clock(LocalAt(2024, 3, 7, 10, 0, 0));
    uint64_t dFreeGb = 100, eFreeGb = 100;
    manager->SetFreeSpaceQuery([&](char letter, uint64_t* b) {
        *b = (letter == 'D' ? dFreeGb : eFreeGb) << 30;
        return true;
    });
    // Every case runs twice (overwriting off, then on), so each reason is logged again after the drives
    // were usable in between.
    for (int cover = 0; cover < 2; ++cover) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (cover ? ", overwriting on" : ", overwriting off"));
            // Both drives usable and looked at: D: short of space, E: chosen.
            claims['D' - 'A'] = claims['E' - 'A'] = Result::Acquired;
            dFreeGb = 0;
            eFreeGb = 100;
            g_SystemSettings.COVER = cover;
            manager->DiskCheck();
            ASSERT_EQ(g_RecordDrive, 2);
            notify.Take();
            TakeDiskLogRows();

            claims['D' - 'A'] = c.d;
            claims['E' - 'A'] = c.e;
            dFreeGb = 100;
            eFreeGb = c.eFreeGb;
            for (int check = 0; check < 3; ++check) manager->DiskCheck();
            EXPECT_EQ(g_RecordDrive, c.chosen);
            EXPECT_EQ(TakeDiskLogRows(), c.rows);
            const std::vector<Post> posts = notify.Take();
            EXPECT_EQ(std::count(posts.begin(), posts.end(), Post{WM_DEVICE_EVENT, kEventDiskNoSpace, -1}) > 0,
                      c.full);
        }
    }
}

// The drive's claim is asked where each file is made, not only when a drive is chosen (every 10 s): a
// disk mounted over the drive's folder in between, whose lock this client does not hold, gets no file,
// and the recording goes on on a drive of this client's once the next check chooses one. Before, a split
// in those seconds made its file on that disk.
TEST_F(SchedulerTest, AFileIsMadeOnlyOnADriveThisClientHoldsWhenTheFileIsMade) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
    net.autoStream = true;
    ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
    Ch().manualRecord = 1;
    manager->RecordSchedulerTick();
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
    auto filesOn = [&](const char* drive) {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path() + "/" + drive + "/MediaRecord"))
            n += e.is_regular_file();
        return n;
    };
    ASSERT_EQ(filesOn("D"), 1);
    claims['D' - 'A'] = CFolderLocks::Result::Held;
    // RECLEN is 5 minutes: the split comes at the next tick, on D: still, and is made at a key frame.
    clock.Advance(5 * 60);
    manager->RecordSchedulerTick();
    ASSERT_TRUE(WaitUntil([&] { return !w->IsFileOpen(); }));
    // Key frames come every 50 ms; each one tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(w->IsFileOpen());
    EXPECT_EQ(filesOn("D"), 1);
    manager->DiskCheck();
    ASSERT_EQ(g_RecordDrive, 2);
    clock.Advance(1);
    manager->RecordSchedulerTick();
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
    EXPECT_EQ(w->OpenFilePath().substr(0, 3), "E:\\");
    Ch().manualRecord = 0;
    EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
    EXPECT_EQ(filesOn("D"), 1);
    EXPECT_EQ(filesOn("E"), 1);
}

// Files closed while another connection holds the database's write lock (the database takes no writes)
// get their FILEINFO rows once it takes writes again, through the disk watcher's once-a-second retry
// alone: each file once, in the order the files were closed, and the refusal logged once.
TEST_F(SchedulerLogTest, FilesClosedWhileTheDatabaseTakesNoWritesAreListedOnceItDoes) {
    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
    net.autoStream = true;
    ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
    manager->GetDbConnection()->SetBusyTimeout(20);
    CDbConnection other;
    ASSERT_EQ(other.Open(MakeConnectionString(dir.Path() + "/data.mdb")), 1);
    ASSERT_TRUE(other.TryExecute("begin immediate"));

    testing::internal::CaptureStderr();
    std::vector<int> starts;
    for (int i = 0; i < 3; ++i) {
        clock.Advance(60);
        g_CurrentTime.Refresh();
        const int start = SecondOfDay(clock.Value());
        ASSERT_EQ(manager->StartRecordNow(0, 0, 1, start, kRecordManual), 0);
        std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
        ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
        clock.Advance(10);
        g_CurrentTime.Refresh();
        ASSERT_EQ(manager->StopRecord(0, 0, start + 10), 0);
        starts.push_back(start);
    }
    const std::string db = dir.Path() + "/data.mdb";
    EXPECT_TRUE(ReadFileRows(db).empty());
    ASSERT_TRUE(other.TryExecute("rollback"));

    std::thread diskWatch([&] { manager->DiskWatchLoop(); });
    EXPECT_TRUE(WaitUntil([&] {
        CDbRecordset rows(manager->GetDbConnection());
        return rows.Open("select count(*) as N from FILEINFO") == 1 && rows.GetInt("N") >= 3;
    }));
    manager->StopBackgroundLoops();
    diskWatch.join();
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<int> listed;
    for (const FileRow& row : ReadFileRows(db)) listed.push_back(row.start);
    EXPECT_EQ(listed, starts);
    CDbRecordset rs(manager->GetDbConnection());
    ASSERT_EQ(rs.Open("select count(*) as N from LOGS where TYPE = 1 and EVENT = 1 and CONTENT = ?", 1,
                      {"The database takes no writes; rows wait to be written"}),
              1);
    EXPECT_EQ(rs.GetInt("N"), 1);
    EXPECT_NE(err.find("Database: writes are refused (database is locked)"), std::string::npos) << err;
    manager->DisconnectChannel(0, 0);
}

TEST(SchedulerDiskMounts, ADiskThatGoesIsNotRecordedIntoUntilItOrAnotherIsBack) {
    RunSelfInMountNamespace("SchedulerLogTest.DISABLED_InMountNamespace_ADiskThatGoes*");
}

// A recording drive's disk that goes (unmounted, unplugged) leaves a folder that is not the drive: the
// recording goes on on the next drive, nothing is written, recovered or recorded into that folder while
// the client runs or at a start, the log says why once, and the disk, or another one mounted in its
// place, is recorded into again from the next check on. Before, the folder was locked and recorded into
// on the disk beneath, where the disk hid the files when it came back.
TEST_F(SchedulerLogTest, DISABLED_InMountNamespace_ADiskThatGoesIsNotRecordedIntoUntilItOrAnotherIsBack) {
    const std::string d = dir.Path() + "/D", kept = dir.Path() + "/kept";
    const std::string memory = dir.Path() + "/DriveMounts.ini";
    // The folder beneath holds a recording of the drive's own, made before the disk was first mounted
    // (one that holds no frame, which a recovery there would remove).
    const std::string beneath = "/MediaRecord/2024_03_05/cam-80-1/RecordNt_24_03_05_09_00_00.264";
    fs::create_directories(fs::path(d + beneath).parent_path());
    std::ofstream(d + beneath).put('\0');
    auto filesIn = [](const std::string& folder) {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (!e.is_directory()) files.push_back(e.path().string().substr(folder.size()));
        return files;
    };
    // D: is a disk mounted on its folder, kept mounted elsewhere too so that it can come back.
    fs::create_directories(kept);
    ASSERT_TRUE(MountNewDisk(kept));
    ASSERT_TRUE(BindDisk(kept, d));
    CFolderLocks locks;
    auto claims = std::make_unique<CDriveClaims>(locks, memory);
    MakeManager([&](char letter) { return claims->Claim(letter); });
    const std::vector<std::string> awayRow = {
        "This drive's disk is not mounted; it is not used | D: (" + d + ")"};

    CFakeClock clock(LocalAt(2024, 3, 5, 10, 0, 0));
    net.autoStream = true;
    ASSERT_NO_FATAL_FAILURE(StreamOnDriveD());
    Ch().manualRecord = 1;
    manager->RecordSchedulerTick();
    std::shared_ptr<CRecordWriter> w = manager->RecordWriter(0);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen(); }));
    EXPECT_EQ(w->OpenFilePath().substr(0, 3), "D:\\");
    TakeDiskLogRows();

    // Gone while it records: the next check chooses E:, and the next tick splits the file onto it.
    ASSERT_TRUE(DetachDisk(d));
    for (int check = 0; check < 3; ++check) manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 2);
    EXPECT_EQ(TakeDiskLogRows(), awayRow);
    clock.Advance(1);
    manager->RecordSchedulerTick();
    EXPECT_TRUE(WaitUntil([&] { return w->IsFileOpen() && w->OpenFilePath().substr(0, 3) == "E:\\"; }));
    EXPECT_EQ(filesIn(d), std::vector<std::string>{beneath});

    // A start while it is away: nothing there is recovered, chosen or written.
    Ch().manualRecord = 0;
    EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
    manager.reset();
    claims.reset();
    locks.ReleaseAll();
    claims = std::make_unique<CDriveClaims>(locks, memory);
    MakeManager([&](char letter) { return claims->Claim(letter); });
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 2);
    EXPECT_EQ(TakeDiskLogRows(), awayRow);
    EXPECT_EQ(filesIn(d), std::vector<std::string>{beneath});

    // Back: the next check chooses it again, says so once, and it is recorded into.
    ASSERT_TRUE(BindDisk(kept, d));
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 1);
    EXPECT_EQ(TakeDiskLogRows(), std::vector<std::string>{"This drive is used again | D: (" + d + ")"});
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return manager->RecordWriter(0)->QueuedFrames() > 0; }));
    Ch().manualRecord = 1;
    clock.Advance(1);
    manager->RecordSchedulerTick();
    w = manager->RecordWriter(0);
    EXPECT_TRUE(WaitUntil([&] { return w->IsFileOpen() && w->OpenFilePath().substr(0, 3) == "D:\\"; }));

    // Swapped for another, empty disk: that one is the drive, and the recording goes on there.
    Ch().manualRecord = 0;
    EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
    ASSERT_TRUE(DetachDisk(d));
    ASSERT_TRUE(MountNewDisk(d));
    manager->DiskCheck();
    EXPECT_EQ(g_RecordDrive, 1);
    ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return manager->RecordWriter(0)->QueuedFrames() > 0; }));
    Ch().manualRecord = 1;
    clock.Advance(1);
    manager->RecordSchedulerTick();
    w = manager->RecordWriter(0);
    ASSERT_TRUE(WaitUntil([&] { return w->IsFileOpen() && w->OpenFilePath().substr(0, 3) == "D:\\"; }));
    std::string local;
    ASSERT_TRUE(LocalPathOf(w->OpenFilePath(), &local));
    EXPECT_TRUE(fs::exists(local));
    Ch().manualRecord = 0;
    EXPECT_EQ(manager->DisconnectChannel(0, 0), 0);
    EXPECT_TRUE(TakeDiskLogRows().empty());
}
