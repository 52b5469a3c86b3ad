#pragma once
// The scheduler's fixture: a manager over fake network and player libraries with one camera of one
// channel and drives D: and E: ticked, in a folder of its own.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/engine/channel_manager.h"
#include "client/engine/record_settings_guard.h"
#include "db/db_connection.h"
#include "db/db_settings.h"
#include "engine_fakes.h"
#include "media/recording_layout.h"
#include "platform/clock.h"
#include "platform/drive_table.h"
#include "platform/text_convert.h"

namespace scheduler_fixture {
namespace fs = std::filesystem;

// A manager whose folder deletion can be made to fail for one path, or be taken over (held, or made to
// remove part of a day) by `onDelete`, which may call the real one through Delete.
class TestManager : public CChannelManager {
  public:
    using CChannelManager::CChannelManager;
    int DeleteFolderTree(const std::string& drive, const std::string& relative) override {
        if (!stuck.empty() && relative.ends_with(stuck)) return -1;
        if (onDelete) return onDelete(drive, relative);
        return Delete(drive, relative);
    }
    int Delete(const std::string& drive, const std::string& relative) {
        return CChannelManager::DeleteFolderTree(drive, relative);
    }
    std::string stuck;
    std::function<int(const std::string& drive, const std::string& relative)> onDelete;
};

class SchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_DriveTable.Clear();
        g_DriveTable.Set('D', dir.Path() + "/D");
        g_DriveTable.Set('E', dir.Path() + "/E");
        fs::create_directories(dir.Path() + "/D/MediaRecord");
        fs::create_directories(dir.Path() + "/E/MediaRecord");
        for (auto& claim : claims) claim = CFolderLocks::Result::Acquired;
        MakeManager([this](char letter) { return claims[letter - 'A'].load(); });
    }
    // A manager (a start of the client) whose drives' claims `claim` answers (and `letGo` lets go), with
    // one camera of one channel and drives D: and E: ticked.
    void MakeManager(std::function<CFolderLocks::Result(char)> claim, std::function<void(char)> letGo = {}) {
        manager.reset();
        EngineDeps deps;
        deps.net = &net;
        deps.player = &player;
        deps.databasePath = dir.Path() + "/" + databaseFile;
        deps.claimDrive = std::move(claim);
        deps.letDriveGo = std::move(letGo);
        manager = std::make_unique<TestManager>(deps);
        DEVICE_INFO& d = g_DeviceTable[0];
        CopyWide(d.HOST, L"cam");
        d.PORT = 80;
        d.CHNM = 1;
        d.channels[0].loaded = 1;
        g_SystemSettings.SHOWMODE = 0;
        g_SystemSettings.RECTYPE = 1;
        g_SystemSettings.RECLEN = 5;
        g_SystemSettings.ALARMLEN = 5;
        g_SystemSettings.PREREC = 1;
        g_SystemSettings.DISK[1] = 1;  // D:
        g_SystemSettings.DISK[2] = 1;  // E:
        g_SystemSettings.DISKREMAIN = 1;
        manager->SetNotifyWindow(&notify);
        manager->SetFreeSpaceQuery([this](char, uint64_t* b) {
            *b = freeGb << 30;
            return true;
        });
    }
    void TearDown() override {
        manager.reset();
        g_DriveTable.Clear();
        g_CurrentTime.Set(0);
    }
    CHANNEL_INFO& Ch() { return g_DeviceTable[0].channels[0]; }
    void MakeDay(const char* drive, const char* day) {
        fs::create_directories(dir.Path() + "/" + drive + "/MediaRecord/" + day + "/cam-80-1");
        std::FILE* f = std::fopen(
            (dir.Path() + "/" + drive + "/MediaRecord/" + day + "/cam-80-1/RecordNt_x.264").c_str(), "w");
        std::fclose(f);
    }
    // A file of `day` on `drive` and its row, as the recording lists it.
    void AddListedFile(const char* drive, const char* day, const char* name = "RecordNt_x.264") {
        const std::string folder = dir.Path() + "/" + drive + "/MediaRecord/" + day + "/cam-80-1";
        fs::create_directories(folder);
        std::fclose(std::fopen((folder + "/" + name).c_str(), "w"));
        AddRowOnly(drive, day, name);
    }
    void AddRowOnly(const char* drive, const char* day, const char* name) {
        FILE_RECORD_INFO file;
        const std::string path = std::string(drive) + ":\\MediaRecord\\" + day + "\\cam-80-1\\" + name;
        CopyWide(file.path, Utf8ToWide(path).c_str());
        file.kind = kRecordManual;
        ASSERT_EQ(manager->AddFileInfo(&file), 0);
    }
    bool DayExists(const char* drive, const char* day) {
        return fs::exists(dir.Path() + "/" + drive + "/MediaRecord/" + day);
    }
    // D: has no free space while `day` is on it, and room once it is deleted.
    void FullWhileDayExists(const char* day) {
        manager->SetFreeSpaceQuery([this, day](char, uint64_t* b) {
            *b = (DayExists("D", day) ? 0ull : 50ull) << 30;
            return true;
        });
    }
    // Channel 0 connected and streaming, with D: chosen for its recordings.
    void StreamOnDriveD() {
        ASSERT_EQ(manager->ConnectChannel(0, 0), 0);
        ASSERT_TRUE(WaitUntil([&] { return manager->RecordWriter(0)->QueuedFrames() > 0; }));
        manager->DiskCheck();
        ASSERT_EQ(g_RecordDrive, 1);
    }

    CTempDir dir;
    FakeNet net;
    FakePlayer player;
    FakeNotify notify;
    uint64_t freeGb = 100;
    std::string databaseFile = "none.mdb";
    // What claiming each drive letter's lock answers.
    std::array<std::atomic<CFolderLocks::Result>, 26> claims;
    std::unique_ptr<TestManager> manager;
};

// Over a copy of the shipped database, whose log rows the tests read back.
class SchedulerLogTest : public SchedulerTest {
  protected:
    void SetUp() override {
        fs::copy_file(fs::path(SUITE_DB_DIR) / "data.mdb", dir.Path() + "/data.mdb");
        databaseFile = "data.mdb";
        SchedulerTest::SetUp();
    }
    // The rows of the hard disk log (TYPE 1, EVENT 3) written since the last call, as "CONTENT | ABOUT".
    std::vector<std::string> TakeDiskLogRows() {
        std::vector<std::string> rows;
        CDbConnection db;
        EXPECT_EQ(db.Open(MakeConnectionString(dir.Path() + "/data.mdb")), 1);
        CDbRecordset rs(&db);
        if (rs.Open("select ID, CONTENT, ABOUT from LOGS where TYPE = 1 and EVENT = 3 and ID > ? order by ID", 1,
                    {m_lastLogId}) != 1)
            return rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            m_lastLogId = rs.GetInt("ID");
            rows.push_back(rs.GetText("CONTENT") + " | " + rs.GetText("ABOUT"));
        }
        return rows;
    }
    int m_lastLogId = 0;
};


}  // namespace scheduler_fixture

using scheduler_fixture::SchedulerLogTest;
using scheduler_fixture::SchedulerTest;
using scheduler_fixture::TestManager;
