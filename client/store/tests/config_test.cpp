#include <atomic>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "client/store/tests/store_fixture.h"
#include "db/db_settings.h"

namespace {

namespace fs = std::filesystem;

class ConfigTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        int area = 0, sub = 0;
        ASSERT_EQ(m_store->AddArea(0, L"hall", &area), 0);
        ASSERT_EQ(m_store->AddArea(area, L"room", &sub), 0);
        AddDevice(L"10.0.0.1", 80, 4, area);
        AddDevice(L"10.0.0.2", 8080, 8, 0);
        m_store->SaveChannelName(1, 7, L"gate");
        m_store->SetChannelOption(1, 2, 0, 0);                  // STREAM 0 is exported as 1
        RECORD_PLAN& plan = g_DeviceTable[1].channels[5].plan;  // the caller changes memory itself
        plan.day[kFriday][3] = L'P';
        m_store->SaveRecordPlan(1, 5, &plan);
        GROUP_INFO g;
        CopyWide(g.NAME, L"front");
        g.SPLIT = 4;
        m_store->AddGroup(0, &g);
        int gid = g_GroupList->next->ID;
        for (int c : {1, 3}) {
            GROUP_MEMBER m;
            m.device = 1;
            m.channel = c;
            m_store->AddGroupMember(gid, &m);
        }
        // A place whose channel is gone (its row ID remains) is left out of the export.
        g_GroupList->next->members[2] = {999, -1, -1, 2};
        g_SystemSettings.RECLEN = 17;
        g_SystemSettings.AUTOMATIC = 0;
        g_SystemSettings.ENABLEOSD = 1;
        m_store->SaveSystemSettings(&g_SystemSettings, 0);
        m_store->SaveShowMode(0);
        g_SystemSettings.SHOWMODE = 0;
        m_export = m_dir + "/export.dat";
        fs::copy_file(m_templatePath, m_export);
    }
    int CountIn(const std::string& path, const std::string& sql) {
        CDbConnection conn;
        EXPECT_EQ(conn.Open(MakeConnectionString(path)), 1);
        CDbRecordset rs(&conn);
        rs.Open(sql);
        return rs.GetInt(rs.GetFieldName(0));
    }
    std::string m_export;
};

TEST_F(ConfigTest, ExportWritesLinkedRows) {
    ASSERT_EQ(m_store->ExportConfig(m_export), 0);
    EXPECT_EQ(CountIn(m_export, "select count(*) from DEVICE"), 2);
    EXPECT_EQ(CountIn(m_export, "select count(*) from CHANNEL"), 12);
    EXPECT_EQ(CountIn(m_export, "select count(*) from RECORD r, CHANNEL c where r.[CHNID] = c.[ID]"), 12);
    EXPECT_EQ(CountIn(m_export, "select count(*) from CHANNEL where [STREAM] <> 1"), 0);
    EXPECT_EQ(CountIn(m_export, "select count(*) from AREA"), 2);
    EXPECT_EQ(CountIn(m_export,
                      "select count(*) from SUBGROUP s, CHANNEL c, DEVICE d where s.[CHNID] = c.[ID] and "
                      "c.[DEVID] = d.[ID] and d.[PORT] = 8080"),
              2);
    EXPECT_EQ(CountIn(m_export, "select [RECLEN] from SYSTERM"), 17);
}

TEST_F(ConfigTest, ImportRestoresTheExportedConfiguration) {
    ASSERT_EQ(m_store->ExportConfig(m_export), 0);
    ASSERT_EQ(m_store->DeleteDevice(1), 0);
    ASSERT_EQ(m_store->DeleteArea(g_AreaList->next->ID), 0);
    // The database holds other values than the file, so what the import takes from where shows.
    g_SystemSettings.RECLEN = 3;
    g_SystemSettings.AUTOMATIC = 1;
    g_SystemSettings.ENABLEOSD = 1;  // the file's is 0
    ASSERT_EQ(m_store->SaveSystemSettings(&g_SystemSettings, 0), 0);
    ASSERT_EQ(m_store->SaveShowMode(1), 0);
    ASSERT_EQ(Scalar("select [AUTOMATIC] * 100 + [SHOWMODE] * 10 + [ENABLEOSD] from SYSTERM"), 111);
    ASSERT_EQ(CountIn(m_export, "select [AUTOMATIC] * 100 + [SHOWMODE] * 10 + [ENABLEOSD] from SYSTERM"), 0);
    m_store->AddUser(L"kept", L"pw", 1);

    ASSERT_EQ(m_store->ImportConfig(m_export), 0);
    EXPECT_STREQ(g_DeviceTable[0].HOST, L"10.0.0.1");
    EXPECT_STREQ(g_DeviceTable[1].HOST, L"10.0.0.2");
    EXPECT_STREQ(g_DeviceTable[1].channels[7].NAME, L"gate");
    EXPECT_EQ(g_DeviceTable[1].channels[2].STREAM, 1);
    EXPECT_EQ(g_DeviceTable[1].channels[5].plan.day[kFriday][3], L'P');
    EXPECT_STREQ(g_AreaList->next->NAME, L"hall");
    EXPECT_EQ(g_AreaList->next->next->parentID, g_AreaList->next->ID);
    EXPECT_EQ(g_DeviceTable[0].AREA, g_AreaList->next->ID);
    ASSERT_NE(g_GroupList->next, nullptr);
    EXPECT_EQ(g_GroupList->next->members[0].channel, 1);
    EXPECT_EQ(g_GroupList->next->members[1].channel, 3);
    EXPECT_EQ(g_SystemSettings.RECLEN, 17);
    EXPECT_EQ(g_SystemSettings.AUTOMATIC, 0);
    EXPECT_EQ(g_SystemSettings.SHOWMODE, 0);
    EXPECT_EQ(g_SystemSettings.ENABLEOSD, 1);  // not part of a configuration
    EXPECT_EQ(Scalar("select count(*) from USERINFO where [USERNAME] = 'kept'"), 1);
    EXPECT_EQ(Scalar("select count(*) from CHANNEL"), 12);
    EXPECT_FALSE(fs::exists(m_dbPath + ".import"));
    Restart();
    EXPECT_STREQ(g_DeviceTable[1].channels[7].NAME, L"gate");
}

TEST_F(ConfigTest, RefusedFilesChangeNothing) {
    ASSERT_EQ(m_store->ExportConfig(m_export), 0);
    {
        CDbConnection conn;
        ASSERT_EQ(conn.Open(MakeConnectionString(m_export)), 1);
        conn.Execute("update SYSTERM set [PRODUCT] = 'corvix'");
    }
    EXPECT_EQ(m_store->ImportConfig(m_export), -1);
    // Keyed with another password, or not there at all.
    std::string foreign = m_dir + "/foreign.dat";
    MakeForeignKeyedFile(foreign);
    for (const std::string& path : {foreign, m_dir + "/missing.dat"}) {
        EXPECT_EQ(m_store->ImportConfig(path), -1) << path;
        EXPECT_EQ(m_store->ExportConfig(path), -1) << path;
    }
    EXPECT_STREQ(g_DeviceTable[1].channels[7].NAME, L"gate");
    EXPECT_EQ(Scalar("select count(*) from DEVICE"), 2);
}

TEST_F(ConfigTest, ImportThatFailsMidwayLeavesTheDatabaseWhole) {
    ASSERT_EQ(m_store->ExportConfig(m_export), 0);
    // Groups cannot be written into the database: the import stops after deleting and writing devices.
    m_store->GetDbConnection()->Execute(
        "create trigger refuse before insert on MAINGROUP begin select raise(abort, 'refused'); end");
    EXPECT_EQ(m_store->ImportConfig(m_export), -1);
    EXPECT_EQ(Scalar("select count(*) from DEVICE"), 2);
    EXPECT_EQ(Scalar("select count(*) from MAINGROUP"), 1);
    EXPECT_STREQ(g_DeviceTable[1].HOST, L"10.0.0.2");
    EXPECT_EQ(g_GroupList->next->members[0].channel, 1);
    EXPECT_EQ(m_store->IsDatabaseBusy(), 0);
}

// A crashed import left its copy's journal behind. Played back into the next import's copy, it would
// put old pages of "data.mdb" back (here: lose a user added since).
TEST_F(ConfigTest, StaleImportJournalIsNotPlayedBack) {
    ASSERT_EQ(m_store->ExportConfig(m_export), 0);
    std::string copy = m_dbPath + ".import";
    fs::copy_file(m_dbPath, copy);
    {
        CDbConnection crashed;
        ASSERT_EQ(crashed.Open(MakeConnectionString(copy)), 1);
        // A small cache spills pages into the file mid-transaction, after the journal was synced: the
        // state a crash leaves.
        ASSERT_EQ(crashed.Execute("pragma cache_size = 2"), 1);
        ASSERT_EQ(crashed.BeginTrans(), 1);
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ(crashed.Execute("insert into USERINFO ([USERNAME], [PASSWORD]) values (?, ?)",
                                      {"old" + std::to_string(i), std::string(200, 'x')}),
                      1);
        ASSERT_TRUE(fs::exists(copy + "-journal"));
        fs::copy_file(copy + "-journal", m_dir + "/journal");
        crashed.RollbackTrans();
    }
    fs::remove(copy);
    fs::rename(m_dir + "/journal", copy + "-journal");
    ASSERT_EQ(m_store->AddUser(L"late", L"pw", 1), 0);

    ASSERT_EQ(m_store->ImportConfig(m_export), 0);
    EXPECT_EQ(Scalar("select count(*) from USERINFO where [USERNAME] = 'late'"), 1);
    EXPECT_EQ(Scalar("select count(*) from USERINFO where [USERNAME] like 'old%'"), 0);
    EXPECT_FALSE(fs::exists(copy + "-journal"));
}

// Log and file rows written by other threads while imports run all land in the database.
TEST_F(ConfigTest, RowsWrittenDuringAnImportAreKept) {
    ASSERT_EQ(m_store->ExportConfig(m_export), 0);
    constexpr int kThreads = 3, kRows = 30;
    std::atomic<int> running{kThreads}, written{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&] {
            FILE_RECORD_INFO file;
            CopyWide(file.path, L"D:\\MediaRecord\\2024_03_15\\h-80-1\\x.264");
            for (int i = 0; i < kRows; ++i) {
                if (m_store->AddLog(1, 1, L"w", L"", L"", L"") == 0) ++written;
                if (m_store->AddFileInfo(&file) == 0) ++written;
            }
            --running;
        });
    }
    do EXPECT_EQ(m_store->ImportConfig(m_export), 0);
    while (running > 0);
    for (auto& w : writers) w.join();
    m_store->FlushPendingRows();
    EXPECT_EQ(written.load(), 2 * kThreads * kRows);
    EXPECT_EQ(
        Scalar("select count(*) from LOGS where [CONTENT] = 'w'") + Scalar("select count(*) from FILEINFO"),
        written.load());
}

TEST_F(ConfigTest, PartialExportIsAFailure) {
    {
        CDbConnection conn;
        ASSERT_EQ(conn.Open(MakeConnectionString(m_export)), 1);
        conn.Execute(
            "create trigger refuse before insert on RECORD begin select raise(abort, 'refused'); end");
    }
    EXPECT_EQ(m_store->ExportConfig(m_export), -1);
    EXPECT_EQ(CountIn(m_export, "select count(*) from DEVICE"), 0);
}

// The database does not open again once the import's copy took its place: the previous file is put
// back and reopened, so the store keeps working on the old configuration, and the import fails.
TEST_F(ConfigTest, AFailedReopenAfterTheSwapKeepsTheOldDatabase) {
    ASSERT_EQ(m_store->ExportConfig(m_export), 0);
    ASSERT_EQ(m_store->DeleteDevice(1), 0);  // the file holds two devices, the database one
    m_store->failReopens = 1;
    EXPECT_EQ(m_store->ImportConfig(m_export), -1);
    EXPECT_EQ(m_store->failReopens, 0);
    EXPECT_EQ(m_store->IsDatabaseBusy(), 0);
    ASSERT_TRUE(m_store->GetDbConnection()->IsOpen());
    EXPECT_EQ(Scalar("select count(*) from DEVICE"), 1);
    EXPECT_STREQ(g_DeviceTable[0].HOST, L"10.0.0.1");
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[1]));
    EXPECT_STREQ(g_AreaList->next->NAME, L"hall");
    EXPECT_FALSE(fs::exists(m_dbPath + ".previous"));
    EXPECT_FALSE(fs::exists(m_dbPath + ".import"));
    // The connection writes into the database file itself.
    ASSERT_EQ(m_store->AddUser(L"after", L"pw", 1), 0);
    Restart();
    EXPECT_EQ(Scalar("select count(*) from USERINFO where [USERNAME] = 'after'"), 1);
    EXPECT_EQ(Scalar("select count(*) from DEVICE"), 1);
    EXPECT_EQ(m_store->ImportConfig(m_export), 0);
    EXPECT_EQ(Scalar("select count(*) from DEVICE"), 2);
}

// Not even the previous file opens again: the import fails, and the database file is still the old
// one for the next start.
TEST_F(ConfigTest, NoReopenAtAllLeavesTheOldFileInPlace) {
    ASSERT_EQ(m_store->ExportConfig(m_export), 0);
    ASSERT_EQ(m_store->DeleteDevice(1), 0);
    m_store->failReopens = 2;
    EXPECT_EQ(m_store->ImportConfig(m_export), -1);
    EXPECT_EQ(m_store->IsDatabaseBusy(), 0);
    EXPECT_FALSE(fs::exists(m_dbPath + ".previous"));
    Restart();
    EXPECT_EQ(Scalar("select count(*) from DEVICE"), 1);
}

// Threads other than the UI thread read the mirrors holding the mirror lock shared; an import frees
// and rewrites them only while it holds the lock. Under the tsan preset a replacement outside the lock
// is reported: the reader's walks have no order with the import's writes but the lock's.
TEST_F(ConfigTest, AnImportReplacesTheMirrorsOnlyUnderTheMirrorLock) {
    ASSERT_EQ(m_store->ExportConfig(m_export), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0}, seen{0};
    std::thread reader([&] {
        // Relaxed: these flags must not order the reader after the import; only the lock may.
        while (!stop.load(std::memory_order_relaxed)) {
            int n = 0;
            {
                std::shared_lock lock(MirrorLock());
                for (const AREA_INFO* a = g_AreaList; a; a = a->next) n += a->ID >= 0 ? 1 : 0;
                for (const GROUP_INFO* g = g_GroupList; g; g = g->next)
                    n += g->members[0].channel >= 0 ? 1 : 0;
                for (const DEVICE_INFO& d : g_DeviceTable)
                    if (IsSlotUsed(d)) n += d.channels[0].loaded + (g_SystemSettings.RECLEN > 0 ? 1 : 0);
            }
            seen.store(n, std::memory_order_relaxed);
            walks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    auto walksPast = [&](int count) {
        while (walks.load(std::memory_order_relaxed) < count) std::this_thread::yield();
    };
    walksPast(1);  // the reader has walked the old mirrors
    const int before = walks.load(std::memory_order_relaxed);
    EXPECT_EQ(m_store->ImportConfig(m_export), 0);
    walksPast(before + 2);  // and at least once more since the import began
    stop = true;
    reader.join();
    // Two areas, one group with a member, two devices with a loaded first channel.
    EXPECT_EQ(seen.load(), 3 + 1 + 4);
}

}  // namespace
