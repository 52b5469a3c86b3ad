// Writers whose statements the database refuses report it and keep memory as the database is.
#include <cwchar>
#include <memory>
#include <string>

#include "client/store/tests/store_fixture.h"
#include "db/db_settings.h"

namespace {

// Lets a test make the database itself refuse writes to chosen tables, so that the store's real
// statements run and fail.
class WriterFailureTest : public StoreTest {
  protected:
    // Every insert, update and delete on `table` fails from now on.
    void Refuse(const std::string& table) {
        auto* conn = m_store->GetDbConnection();
        // SQLite runs these triggers once for each row touched, so an update or delete that
        // matches no row still succeeds: tests must add their rows before calling Refuse. Trigger
        // names must be unique, hence table and operation in each, as in refuse_DEVICE_insert.
        for (const char* op : {"insert", "update", "delete"})
            ASSERT_TRUE(conn->TryExecute("create trigger refuse_" + table + "_" + op + " before " + op +
                                         " on " + table + " begin select raise(abort, 'refused'); end"))
                << conn->GetLastError();
    }
    int LogRows() { return Scalar("select count(*) from LOGS"); }
};

TEST_F(WriterFailureTest, ChannelAndDeviceWritersKeepMemoryWhenRefused) {
    int slot = AddDevice(L"10.0.0.1", 80, 2);
    ASSERT_EQ(slot, 0);
    Refuse("CHANNEL");
    Refuse("DEVICE");
    // Counted after the setup, so rows logged by AddDevice do not matter. LOGS is not refused
    // here, so a writer that logged before failing would raise the count.
    int logs = LogRows();
    // ch refers to the live table entry, while alarms is a copy with ALARMMD set to 15. If
    // SaveChannelAlarms changed memory despite the refusal, ch.ALARMMD would read 15 below, not 0.
    const CHANNEL_INFO& ch = g_DeviceTable[0].channels[1];
    CHANNEL_INFO alarms = ch;
    alarms.ALARMMD = 15;
    EXPECT_EQ(m_store->SetChannelOption(0, 1, 1, 7), -1);
    EXPECT_EQ(m_store->SetChannelOption(0, -1, 1, 7), -1);  // every channel of area 0
    EXPECT_EQ(m_store->SaveChannelAlarms(0, 1, &alarms), -1);
    EXPECT_EQ(m_store->SaveChannelCruise(0, 1, 1, 2, 3, 4), -1);
    EXPECT_EQ(m_store->SaveChannelScan(0, 1, 1, 2, 3), -1);
    EXPECT_EQ(m_store->SaveChannelName(0, 1, L"new"), -1);
    EXPECT_EQ(m_store->SetDeviceAlarmEnable(0, 0, 1, false), -1);
    EXPECT_EQ(m_store->SetDeviceAlarmEnable(0, 0, 1, true), -1);
    EXPECT_EQ(m_store->UpdateDeviceAddress(0, L"10.0.0.9", 81), -1);
    EXPECT_EQ(m_store->DeleteDevice(0), -1);
    // The copy asks for 4 channels where the device has 2. After the refusal CHNM must still be 2,
    // and channels[2], the first that would be added, must not be marked loaded.
    auto changed = std::make_unique<DEVICE_INFO>(g_DeviceTable[0]);
    changed->CHNM = 4;
    EXPECT_EQ(m_store->ModifyDevice(0, changed.get()), -1);
    EXPECT_EQ(ch.ALARMMD, 0);
    EXPECT_EQ(ch.CRUISE[0], 0);
    EXPECT_EQ(ch.SCANS, 98);
    EXPECT_STREQ(ch.NAME, L"");
    EXPECT_EQ(g_DeviceTable[0].SETALARM, 0);
    EXPECT_STREQ(g_DeviceTable[0].HOST, L"10.0.0.1");
    EXPECT_EQ(g_DeviceTable[0].CHNM, 2);
    EXPECT_EQ(g_DeviceTable[0].channels[2].loaded, 0);
    EXPECT_EQ(LogRows(), logs);  // nothing is logged as done
}

TEST_F(WriterFailureTest, RefusedPlanAreaGroupAndMapWrites) {
    // Everything is created while the tables still accept writes, which gives the later updates
    // and deletes rows to fail on and lists in memory to compare with.
    AddDevice(L"10.0.0.1", 80, 2);
    int area = -1;
    ASSERT_EQ(m_store->AddArea(0, L"hall", &area), 0);
    GROUP_INFO group;
    CopyWide(group.NAME, L"g");
    group.SPLIT = 4;
    ASSERT_EQ(m_store->AddGroup(0, &group), 0);
    int groupId = g_GroupList->next->ID;
    GROUP_MEMBER member;
    member.device = 0;
    member.channel = 0;
    ASSERT_EQ(m_store->AddGroupMember(groupId, &member), 0);
    // With this second add, members 0 and 1 hold channels 0 and 1, so a swap or removal applied to
    // memory despite the refusal would show in the checks below.
    member.channel = 1;
    ASSERT_EQ(m_store->AddGroupMember(groupId, &member), 0);
    MAP_INFO map;
    CopyWide(map.NAME, L"floor");
    CopyWide(map.PATH, L"floor.bmp");
    ASSERT_EQ(m_store->AddMap(&map), 0);
    EXPECT_GT(map.ID, 0);
    MAP_CHANNEL icon;
    icon.MAPID = map.ID;
    ASSERT_EQ(m_store->AddMapChannel(&icon), 0);
    MAIN_FRAME_LAYOUT layout;
    ASSERT_EQ(m_store->LoadMainFrameLayout(&layout), 0);  // adds the row

    for (const char* table : {"RECORD", "AREA", "MAINGROUP", "SUBGROUP", "MAINMAP", "SUBMAP", "SYSTERM",
                              "CURSCREEN", "MAIN_FRAME"})
        Refuse(table);
    RECORD_PLAN plan = g_DeviceTable[0].channels[0].plan;
    EXPECT_EQ(m_store->SaveRecordPlan(0, 0, &plan), -1);
    EXPECT_EQ(m_store->ModifyArea(area, 0, L"renamed"), -1);
    EXPECT_EQ(m_store->DeleteArea(area), -1);
    EXPECT_EQ(g_AreaList->next->ID, area);
    EXPECT_STREQ(g_AreaList->next->NAME, L"hall");

    // This is a copy, so raising SPLIT from 4 to 9 leaves the list alone; the live group must
    // still read 4 after ModifyGroup fails.
    GROUP_INFO wider = *g_GroupList->next;
    wider.SPLIT = 9;
    EXPECT_EQ(m_store->ModifyGroup(groupId, &wider), -1);
    EXPECT_EQ(m_store->SwapGroupMembers(groupId, 0, 1), -1);
    EXPECT_EQ(m_store->RemoveGroupMember(groupId, 0), -1);
    EXPECT_EQ(m_store->DeleteGroup(groupId), -1);
    ASSERT_NE(g_GroupList->next, nullptr);
    EXPECT_EQ(g_GroupList->next->SPLIT, 4);
    EXPECT_EQ(g_GroupList->next->members[0].channel, 0);
    EXPECT_EQ(g_GroupList->next->members[1].channel, 1);
    EXPECT_EQ(g_DeviceTable[0].channels[0].grouped, 1);

    // A successful AddMap gave map a positive ID above; a refused one must leave this ID at 0.
    MAP_INFO second;
    CopyWide(second.NAME, L"roof");
    EXPECT_EQ(m_store->AddMap(&second), -1);
    EXPECT_EQ(second.ID, 0);
    EXPECT_EQ(m_store->ModifyMap(&map), -1);
    EXPECT_EQ(m_store->DeleteMap(map.ID), -1);
    EXPECT_EQ(m_store->AddMapChannel(&icon), -1);
    EXPECT_EQ(m_store->MoveMapChannel(&icon), -1);
    EXPECT_EQ(m_store->DeleteMapChannel(&icon), -1);

    EXPECT_EQ(m_store->SaveSystemSettings(&g_SystemSettings, 1), -1);
    EXPECT_EQ(m_store->SaveShowMode(0), -1);
    EXPECT_EQ(m_store->SaveLoginMemory(3, 1), -1);
    EXPECT_EQ(g_SystemSettings.USER, -1);
    EXPECT_EQ(m_store->SaveCurrentScreen(-1, 4), -1);
    EXPECT_EQ(m_store->SaveMainFrameLayout(&layout), -1);
}

// Refused log and file rows wait until the database takes them (refused_rows_test.cpp); refused deletes
// of old rows are reported.
TEST_F(WriterFailureTest, RefusedDeletesAreReportedAndRefusedRowsWait) {
    auto* conn = m_store->GetDbConnection();
    // These old rows must go in before the triggers. With no row to match, the delete triggers
    // would not fire and there would be no refusal to report.
    ASSERT_TRUE(conn->TryExecute("insert into LOGS ([DATE]) values ('2000-01-01 00:00:00')"));
    ASSERT_TRUE(conn->TryExecute("insert into FILEINFO ([DATE]) values ('2000_01_01')"));
    Refuse("LOGS");
    Refuse("FILEINFO");
    EXPECT_EQ(m_store->AddLog(1, 1, L"x", L"", L"", L""), 0);
    FILE_RECORD_INFO file;
    CopyWide(file.path, L"D:\\MediaRecord\\2024_03_15\\h-80-1\\x.264");
    EXPECT_EQ(m_store->AddFileInfo(&file), 0);
    EXPECT_EQ(m_store->PurgeOldLogs(), -1);
    EXPECT_EQ(m_store->DeleteFileInfoUpTo(L"2024_03_15"), -1);
    EXPECT_EQ(m_store->IsDatabaseBusy(), 0);
}

// A full table takes no device: no rows that would show up at the next start.
TEST_F(WriterFailureTest, FullDeviceTableWritesNoRows) {
    // Setting HOST straight in memory fills every slot without writing a row, so the zero counts
    // below can only be upset by AddDevice itself.
    for (int i = 0; i < kMaxDevices; ++i) CopyWide(g_DeviceTable[i].HOST, L"taken");
    auto d = std::make_unique<DEVICE_INFO>(MakeDevice(L"10.0.0.1", 80, 4));
    int slot = 7;
    EXPECT_EQ(m_store->AddDevice(d.get(), &slot), -1);
    EXPECT_EQ(Scalar("select count(*) from DEVICE"), 0);
    EXPECT_EQ(Scalar("select count(*) from CHANNEL"), 0);
}

// The host copying the file holds a read lock past the busy time-out: the device is not added, the
// caller hears of it, and later writes are not swallowed by a transaction left open.
TEST_F(WriterFailureTest, CommitRefusedAsBusyFailsTheWriterOnly) {
    m_store->GetDbConnection()->SetBusyTimeout(50);
    CDbConnection host;
    ASSERT_EQ(host.Open(MakeConnectionString(m_dbPath)), 1);
    ASSERT_EQ(host.BeginTrans(), 1);
    CDbRecordset copying(&host);
    // The select takes the read lock, and the open transaction holds it until RollbackTrans. The
    // store's commit meets that lock and gives up after the short time-out set above.
    ASSERT_EQ(copying.Open("select count(*) from DEVICE"), 1);
    auto d = std::make_unique<DEVICE_INFO>(MakeDevice(L"10.0.0.1", 80, 2));
    int slot = -1;
    EXPECT_EQ(m_store->AddDevice(d.get(), &slot), -1);
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[0]));
    host.RollbackTrans();

    // Slot 0 must be free again after the failed add. The restart then matters: writes caught in a
    // transaction left open would look done on this connection but be gone once the file is loaded
    // afresh.
    EXPECT_EQ(AddDevice(L"10.0.0.2", 80, 1), 0);
    EXPECT_EQ(m_store->AddUser(L"ann", L"pw", 1), 0);
    Restart();
    EXPECT_STREQ(g_DeviceTable[0].HOST, L"10.0.0.2");
    EXPECT_FALSE(IsSlotUsed(g_DeviceTable[1]));
    EXPECT_EQ(Scalar("select count(*) from USERINFO where [USERNAME] = 'ann'"), 1);
}

// A text field filled to its last character binds its own characters only, not the next field's.
TEST_F(WriterFailureTest, FullTextFieldsBindTheirOwnCharactersOnly) {
    auto d = std::make_unique<DEVICE_INFO>(MakeDevice(L"h", 80, 1));
    // USER is filled with a different letter, so a bind that ran past the end of HOST would bring
    // 'u' characters into the stored host. USER is filled one character short, which covers the
    // longest text that still leaves room for a terminator.
    std::wmemset(d->HOST, L'h', kTextChars);  // no terminator inside the field
    std::wmemset(d->USER, L'u', kTextChars - 1);
    ASSERT_EQ(m_store->AddDevice(d.get(), nullptr), 0);
    EXPECT_EQ(Text("select [HOST] from DEVICE"), std::string(kTextChars, 'h'));
    EXPECT_EQ(Text("select [USER] from DEVICE"), std::string(kTextChars - 1, 'u'));
}

}  // namespace
