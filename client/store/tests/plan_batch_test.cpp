// The plan batch of "Copy to all" and Save plans, and the settings writers' failures.
#include <string>
#include <vector>

#include "client/store/tests/store_fixture.h"

namespace {

// Reads the tables back with SQL instead of through the store's own loaders, so each check sees
// what the database holds and not what the store keeps in memory.
class PlanBatchTest : public StoreTest {
  protected:
    // Gives one write per channel in channel order, so the entry at index c is channel c. The
    // tests rely on this when they spoil a single entry.
    std::vector<PLAN_WRITE> EveryChannel(int slot, wchar_t mark) {
        std::vector<PLAN_WRITE> writes;
        for (int c = 0; c < g_DeviceTable[slot].CHNM; ++c) {
            PLAN_WRITE w;
            w.device = slot;
            w.channel = c;
            for (auto& day : w.plan.day) CopyWide(day, std::wstring(48, mark).c_str());
            writes.push_back(w);
        }
        return writes;
    }
    // The row is found by the channel's database ID, not by its index in the slot.
    std::string Monday(int slot, int channel) {
        return Text("select [MON] from RECORD where [CHNID] = ?", {g_DeviceTable[slot].channels[channel].ID});
    }
    int LogRows() { return Scalar("select count(*) from LOGS"); }
};

TEST_F(PlanBatchTest, WritesEveryPlanWithItsLogRowInOneTransaction) {
    const int slot = AddDevice(L"10.0.0.1", 80, 4);
    // Counted after AddDevice, so the difference later on comes from the batch alone.
    const int logs = LogRows();
    ASSERT_EQ(m_store->SaveRecordPlans(EveryChannel(slot, L'P')), 0);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Monday(slot, c), std::string(48, 'P')) << c;
    EXPECT_EQ(LogRows(), logs + 4);
    // The highest ID belongs to the last channel written. Index 3 appears as C4, so channel
    // numbers in the log start at 1.
    EXPECT_EQ(Text("select [SOURCE] from LOGS order by [ID] desc limit 1"), "10.0.0.1:80-C4");
    // The records in memory are the caller's: the batch leaves them.
    EXPECT_NE(std::wstring(g_DeviceTable[slot].channels[0].plan.day[kMonday]), std::wstring(48, L'P'));
    // A channel that lost its RECORD row gets one.
    ASSERT_EQ(Scalar("select count(*) from RECORD where [CHNID] = ?", {g_DeviceTable[slot].channels[2].ID}),
              1);
    // With the row gone an update alone would change nothing, so the next batch has to insert it.
    // That batch writes N instead of P, so plans left by the first one cannot satisfy the checks.
    m_store->GetDbConnection()->Execute("delete from RECORD where [CHNID] = ?",
                                        {g_DeviceTable[slot].channels[2].ID});
    ASSERT_EQ(m_store->SaveRecordPlans(EveryChannel(slot, L'N')), 0);
    EXPECT_EQ(Monday(slot, 2), std::string(48, 'N'));
    // The batch leaves the table in memory alone, so only a reload can bring the new plan into it.
    Restart();
    EXPECT_EQ(std::wstring(g_DeviceTable[slot].channels[3].plan.day[kSaturday]), std::wstring(48, L'N'));
}

TEST_F(PlanBatchTest, AFailedRowOrBusyStoreWritesNothing) {
    const int slot = AddDevice(L"10.0.0.1", 80, 3);
    const int logs = LogRows();
    const std::string before = Monday(slot, 0);
    // The last channel's row is refused: the first two are rolled back with it, and so are the log rows.
    auto* conn = m_store->GetDbConnection();
    // SQLite's raise(abort) undoes only the refused statement and leaves the transaction open. The
    // first two channels therefore go back only if the store itself rolls back. The ID is put into
    // the text because a trigger cannot hold bound parameters.
    ASSERT_TRUE(conn->TryExecute("create trigger refuse_last before update on RECORD when new.[CHNID] = " +
                                 std::to_string(g_DeviceTable[slot].channels[2].ID) +
                                 " begin select raise(abort, 'refused'); end"));
    EXPECT_EQ(m_store->SaveRecordPlans(EveryChannel(slot, L'P')), -1);
    EXPECT_EQ(Monday(slot, 0), before);
    EXPECT_EQ(LogRows(), logs);

    // The test holds the guard itself, so the batch finds it taken and returns -2, apart from the
    // -1 of a failed write. It must be cleared before the next call, which expects -1.
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    EXPECT_EQ(m_store->SaveRecordPlans(EveryChannel(slot, L'P')), -2);
    m_store->ClearWriteGuard();
    // A channel outside the table refuses the whole batch before anything runs.
    std::vector<PLAN_WRITE> bad = EveryChannel(slot, L'P');
    bad[1].channel = 128;
    EXPECT_EQ(m_store->SaveRecordPlans(bad), -1);
    EXPECT_EQ(LogRows(), logs);
}

TEST_F(PlanBatchTest, SettingsWritersReportAMissingRowOrAFailedStatement) {
    SYSTEM_SETTINGS s = g_SystemSettings;
    s.RECLEN = 7;
    // Both writers succeed first, which shows that the -1 further down comes from the trigger.
    ASSERT_EQ(m_store->SaveSystemSettings(&s, 1), 0);
    ASSERT_EQ(m_store->SaveShowMode(0), 0);
    auto* conn = m_store->GetDbConnection();
    ASSERT_TRUE(
        conn->TryExecute("create trigger refuse_settings before update on SYSTERM"
                         " begin select raise(abort, 'refused'); end"));
    EXPECT_EQ(m_store->SaveSystemSettings(&s, 1), -1);
    EXPECT_EQ(m_store->SaveShowMode(1), -1);
    ASSERT_TRUE(conn->TryExecute("drop trigger refuse_settings"));
    // No settings row to update is no success either.
    ASSERT_TRUE(conn->TryExecute("delete from SYSTERM"));
    // An update that matches no row is no error in SQL, so success has to depend on the rows
    // changed.
    EXPECT_EQ(m_store->SaveSystemSettings(&s, 0), -1);
    EXPECT_EQ(m_store->SaveShowMode(1), -1);
}

TEST_F(PlanBatchTest, ChannelWordWritersReportAChannelWithoutARow) {
    const int slot = AddDevice(L"10.0.0.1", 80, 2);
    auto* conn = m_store->GetDbConnection();
    // Only the database row goes. The channel stays in g_DeviceTable, so its index is still valid
    // and the writers fail at the row.
    ASSERT_TRUE(conn->TryExecute("delete from CHANNEL where [ID] = ?", {g_DeviceTable[slot].channels[1].ID}));
    CHANNEL_INFO source = g_DeviceTable[slot].channels[0];
    source.ALARMMD = 9;
    EXPECT_EQ(m_store->SetChannelOption(slot, 1, 1, 9), -1);
    EXPECT_EQ(m_store->SaveChannelAlarms(slot, 1, &source), -1);
    // A failed write must not leave the new value in memory, or the table would differ from the
    // database until the next load.
    EXPECT_EQ(g_DeviceTable[slot].channels[1].ALARMMD, 0);
    EXPECT_EQ(m_store->SaveChannelAlarms(slot, 0, &source), 0);
    EXPECT_EQ(g_DeviceTable[slot].channels[0].ALARMMD, 9);
}

}  // namespace
