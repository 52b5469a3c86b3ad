#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "client/store/tests/store_fixture.h"

namespace {

class SettingsStoreTest : public StoreTest {
  protected:
    // The CONTENT of every log row, in the order written.
    std::string LogRows() {
        return Text("select group_concat([CONTENT], ' ') from (select [CONTENT] from LOGS order by [ID])");
    }
};

TEST_F(SettingsStoreTest, MissingRowGetsDefaultsAndSavesRoundTrip) {
    // The shipped file has no SYSTERM row: the first load adds it.
    EXPECT_EQ(Text("select [PRODUCT] from SYSTERM"), "Corvix");
    EXPECT_EQ(g_SystemSettings.RECLEN, 5);
    EXPECT_EQ(g_SystemSettings.AUTOMATIC, 1);
    EXPECT_EQ(g_SystemSettings.USER, -1);
    // The row added holds the same defaults: automatic login stays on at the next start.
    Restart();
    EXPECT_EQ(g_SystemSettings.AUTOMATIC, 1);
    EXPECT_EQ(g_SystemSettings.REMEMBER, 0);
    g_SystemSettings.SCREEN[0] = 3;
    g_SystemSettings.SCREEN[1] = 2;
    g_SystemSettings.SCREEN[2] = 1;
    g_SystemSettings.CHECKTIME = 3600;
    g_SystemSettings.DISK[1] = 1;
    ASSERT_EQ(m_store->SaveSystemSettings(&g_SystemSettings, 1), 0);
    EXPECT_EQ(Scalar("select [SCREEN] from SYSTERM"), 123);
    EXPECT_EQ(Text("select [CHECKTIME] from SYSTERM"), "3600\n");
    EXPECT_EQ(Text("select [ABOUT] from LOGS").substr(0, 22), "General Record Length:");
    EXPECT_NE(Text("select [ABOUT] from LOGS").find("Hard Disk:D:"), std::string::npos);
    ASSERT_EQ(m_store->SaveLoginMemory(7, 1), 0);
    Restart();
    EXPECT_EQ(g_SystemSettings.SCREEN[0] * 100 + g_SystemSettings.SCREEN[1] * 10 + g_SystemSettings.SCREEN[2],
              321);
    EXPECT_EQ(g_SystemSettings.CHECKTIME, 3600);
    EXPECT_EQ(g_SystemSettings.DISK[1], 1);
    EXPECT_EQ(g_SystemSettings.USER, 7);
    EXPECT_EQ(g_SystemSettings.REMEMBER, 1);
    EXPECT_EQ(Scalar("select count(*) from SYSTERM"), 1);
}

TEST_F(SettingsStoreTest, UsersAreHashedAndNamesMatchWithoutCase) {
    // The shipped administrator.
    int id = 0;
    EXPECT_EQ(m_store->CheckLogin(L"ADMIN", L"admin", &id), 0);
    EXPECT_GT(id, 0);
    ASSERT_EQ(m_store->AddUser(L"Ann", L"pw1", 1), 0);
    EXPECT_EQ(m_store->AddUser(L"Ann", L"other", 2), -2);
    EXPECT_EQ(m_store->AddUser(L"ann", L"pw2", 2), 0);  // differs only in case
    EXPECT_EQ(Scalar("select count(*) from USERINFO where [PASSWORD] like 'pw%'"), 0);
    EXPECT_EQ(m_store->CheckLogin(L"ANN", L"pw1", &id), 0);
    int first = id;
    EXPECT_EQ(m_store->CheckLogin(L"ann", L"pw2", &id), 0);
    EXPECT_NE(id, first);
    EXPECT_EQ(m_store->CheckLogin(L"Ann", L"PW1", &id), -1);  // passwords compare exactly
    EXPECT_EQ(id, -1);
    ASSERT_EQ(m_store->ModifyUser(first, L"new", 0), 0);
    EXPECT_EQ(m_store->CheckLogin(L"Ann", L"new", &id), 0);
    std::wstring name;
    int level = -1;
    ASSERT_EQ(m_store->LoadUser(first, &name, &level), 0);
    EXPECT_EQ(name, L"Ann");
    EXPECT_EQ(level, 0);
    ASSERT_EQ(m_store->DeleteUser(first), 0);
    EXPECT_EQ(m_store->CheckLogin(L"Ann", L"new", &id), -1);
}

// The user page changes a level without knowing the password; a refused or empty write is reported.
TEST_F(SettingsStoreTest, UserWritersReportFailuresAndKeepTheHashWithoutAPassword) {
    ASSERT_EQ(m_store->AddUser(L"Ann", L"pw1", 1), 0);
    int id = -1;
    ASSERT_EQ(m_store->CheckLogin(L"Ann", L"pw1", &id), 0);
    std::string hash = Text("select [PASSWORD] from USERINFO where [ID] = ?", {id});
    ASSERT_EQ(m_store->ModifyUser(id, L"", 2), 0);
    EXPECT_EQ(Text("select [PASSWORD] from USERINFO where [ID] = ?", {id}), hash);
    EXPECT_EQ(Scalar("select [LEVEL] from USERINFO where [ID] = ?", {id}), 2);
    EXPECT_EQ(m_store->CheckLogin(L"Ann", L"pw1", &id), 0);

    // No such row: nothing changed, so nothing succeeded.
    EXPECT_EQ(m_store->ModifyUser(9999, L"x", 1), -1);
    EXPECT_EQ(m_store->ModifyUser(9999, L"", 1), -1);
    EXPECT_EQ(m_store->DeleteUser(9999), -1);

    // The database refuses every change of USERINFO.
    auto* conn = m_store->GetDbConnection();
    for (const char* op : {"insert", "update", "delete"})
        ASSERT_TRUE(conn->TryExecute(std::string("create trigger refuse_") + op + " before " + op +
                                     " on USERINFO begin select raise(abort, 'refused'); end"));
    EXPECT_EQ(m_store->AddUser(L"Bob", L"pw", 1), -1);
    EXPECT_EQ(m_store->ModifyUser(id, L"new", 0), -1);
    EXPECT_EQ(m_store->ModifyUser(id, L"", 0), -1);
    EXPECT_EQ(m_store->DeleteUser(id), -1);
    EXPECT_EQ(m_store->CheckLogin(L"Ann", L"pw1", &id), 0);
    EXPECT_EQ(Scalar("select count(*) from USERINFO where [USERNAME] = 'Bob'"), 0);
}

TEST_F(SettingsStoreTest, PurgeCutOffFollowsRetention) {
    struct Case {
        int year, month, day, logMonth;
        const char* kept;     // the oldest row that stays
        const char* removed;  // the newest row that goes
    };
    for (const Case& c : {Case{2024, 3, 15, 1, "2024-02-15 00:00:01", "2024-02-15 00:00:00"},
                          Case{2024, 2, 10, 3, "2023-11-10 00:00:01", "2023-11-10 00:00:00"},
                          Case{2024, 2, 10, 2, "2023-12-10 00:00:01", "2023-12-10 00:00:00"},
                          Case{2024, 2, 10, 0, "2024-01-10 00:00:01", "2024-01-10 00:00:00"},
                          Case{2024, 2, 10, 26, "2021-12-10 00:00:01", "2021-12-10 00:00:00"}}) {
        struct tm tm = {};
        tm.tm_year = c.year - 1900;
        tm.tm_mon = c.month - 1;
        tm.tm_mday = c.day;
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        m_clock->SetNow(mktime(&tm));
        auto* conn = m_store->GetDbConnection();
        conn->Execute("delete from LOGS");
        // In the order they were written: the older row first.
        conn->Execute("insert into LOGS ([DATE]) values (?)", {c.removed});
        conn->Execute("insert into LOGS ([DATE]) values (?)", {c.kept});
        g_SystemSettings.LOGMONTH = c.logMonth;
        ASSERT_EQ(m_store->PurgeOldLogs(), 0);
        EXPECT_EQ(Scalar("select count(*) from LOGS"), 1) << c.kept;
        EXPECT_EQ(Text("select [DATE] from LOGS"), c.kept);
    }
    EXPECT_EQ(g_SystemSettings.LOGMONTH, 26);
}

// A clock that is wrong for a while (set ahead by a wrong time-sync answer or a mistyped year, or set
// back) and then put right: rows written under it and purges run under it and after it take no row that
// a month's retention keeps by the right clock. Once a month and more have really passed, the rows go as
// usual, except those dated ahead of the clock, whose own dates are still to come. Before, a purge under
// a clock set ahead took every row written before the step.
TEST_F(SettingsStoreTest, AClockWrongForAWhileAndPutRightCostsNoRowWithinTheRetention) {
    constexpr time_t kDay = 24 * 3600;
    struct Case {
        const char* name;
        time_t step;             // how far the clock is set
        time_t stood;            // how long it stays wrong
        const char* whileWrong;  // the rows a purge leaves while the clock is wrong
        const char* left;        // what a month and more later leaves
    } cases[] = {
        {"two months ahead for 15 s", 61 * kDay, 15, "month before wrong", "wrong"},
        {"a year ahead for 2.5 min", 366 * kDay, 150, "month before wrong", "wrong"},
        {"a year ahead for 20 h", 366 * kDay, 20 * 3600, "month before wrong", "wrong"},
        // A clock set back deletes less while it is wrong.
        {"two months back for an hour", -61 * kDay, 3600, "old month before wrong", ""},
    };
    auto* conn = m_store->GetDbConnection();
    g_SystemSettings.LOGMONTH = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_clock->SetNow(1710495000);  // 2024-03-15
        conn->Execute("delete from LOGS");
        conn->Execute("insert into LOGS ([DATE], [CONTENT]) values ('2024-01-20 10:00:00', 'old')");
        conn->Execute("insert into LOGS ([DATE], [CONTENT]) values ('2024-02-20 10:00:00', 'month')");
        ASSERT_EQ(m_store->AddLog(1, 1, L"before", L"", L"", L""), 0);

        m_clock->Advance(c.step);
        m_store->clockStep += c.step;
        ASSERT_EQ(m_store->AddLog(1, 1, L"wrong", L"", L"", L""), 0);
        m_clock->Advance(c.stood);
        ASSERT_EQ(m_store->PurgeOldLogs(), 0);
        EXPECT_EQ(LogRows(), c.whileWrong);

        m_clock->Advance(-c.step);
        m_store->clockStep -= c.step;
        ASSERT_EQ(m_store->AddLog(1, 1, L"after", L"", L"", L""), 0);
        ASSERT_EQ(m_store->PurgeOldLogs(), 0);
        EXPECT_EQ(LogRows(), "month before wrong after");

        m_clock->Advance(40 * kDay);
        ASSERT_EQ(m_store->PurgeOldLogs(), 0);
        EXPECT_EQ(LogRows(), c.left);
    }
}

// A step of the clock that stands for a day is its time (a clock put right that was behind since the
// start); a PC that slept for months purges its old rows at the first purge after the start, one that
// was off (a reboot: nothing tells how long) a day after the start.
TEST_F(SettingsStoreTest, AStepThatStandsADayAndAStartAfterMonthsPurgeByTheClock) {
    constexpr time_t kDay = 24 * 3600;
    auto* conn = m_store->GetDbConnection();
    g_SystemSettings.LOGMONTH = 1;
    conn->Execute("delete from LOGS");
    conn->Execute("insert into LOGS ([DATE], [CONTENT]) values ('2024-02-20 10:00:00', 'month')");
    ASSERT_EQ(m_store->AddLog(1, 1, L"before", L"", L"", L""), 0);
    m_clock->Advance(61 * kDay);
    m_store->clockStep += 61 * kDay;
    ASSERT_EQ(m_store->AddLog(1, 1, L"stepped", L"", L"", L""), 0);
    ASSERT_EQ(m_store->PurgeOldLogs(), 0);
    EXPECT_EQ(LogRows(), "month before stepped");
    m_clock->Advance(kDay - 60);
    ASSERT_EQ(m_store->PurgeOldLogs(), 0);
    EXPECT_EQ(LogRows(), "month before stepped");
    m_clock->Advance(60);
    ASSERT_EQ(m_store->PurgeOldLogs(), 0);
    EXPECT_EQ(LogRows(), "stepped");

    // Asleep for four months: the counter ran on, so the start takes the clock as it is.
    Stop();
    m_clock->Advance(122 * kDay);
    Restart();
    ASSERT_EQ(m_store->AddLog(1, 1, L"start", L"", L"", L""), 0);
    ASSERT_EQ(m_store->PurgeOldLogs(), 0);
    EXPECT_EQ(LogRows(), "start");

    // Off for four months: the rows go a day after the start.
    m_clock->Advance(3600);
    ASSERT_EQ(m_store->AddLog(1, 1, L"stop", L"", L"", L""), 0);
    Stop();
    m_clock->Advance(122 * kDay);
    Restart("after a power cut");
    ASSERT_EQ(m_store->AddLog(1, 1, L"again", L"", L"", L""), 0);
    ASSERT_EQ(m_store->PurgeOldLogs(), 0);
    EXPECT_EQ(LogRows(), "start stop again");
    m_clock->Advance(kDay);
    ASSERT_EQ(m_store->PurgeOldLogs(), 0);
    EXPECT_EQ(LogRows(), "again");
}

// The client starts under a clock a year ahead, just before the daily purge: the purge goes by the time
// the last run knew, so no row within the retention goes, until the clock has stood a day. Before, the
// first time seen at the start counted, and the purge took every row.
TEST_F(SettingsStoreTest, AStartUnderAClockAYearAheadCostsNoRowWithinTheRetention) {
    constexpr time_t kDay = 24 * 3600, kYear = 366 * kDay;
    auto* conn = m_store->GetDbConnection();
    g_SystemSettings.LOGMONTH = 1;
    conn->Execute("delete from LOGS");
    conn->Execute("insert into LOGS ([DATE], [CONTENT]) values ('2024-01-20 10:00:00', 'old')");
    conn->Execute("insert into LOGS ([DATE], [CONTENT]) values ('2024-02-20 10:00:00', 'month')");
    ASSERT_EQ(m_store->AddLog(1, 1, L"before", L"", L"", L""), 0);
    for (const char* boot : {"", "after a reboot"}) {
        SCOPED_TRACE(*boot ? boot : "in the same boot");
        m_clock->Advance(kYear);
        m_store->clockStep += kYear;
        Restart(boot);
        ASSERT_EQ(m_store->PurgeOldLogs(), 0);
        EXPECT_EQ(LogRows(), "month before");
        m_clock->Advance(-kYear);
        m_store->clockStep -= kYear;
    }
    // Once the clock has stood a day it is the time, and the rows a year behind it go.
    m_clock->Advance(kYear);
    m_store->clockStep += kYear;
    Restart("after a reboot");
    ASSERT_EQ(m_store->PurgeOldLogs(), 0);
    m_clock->Advance(kDay);
    ASSERT_EQ(m_store->PurgeOldLogs(), 0);
    EXPECT_EQ(LogRows(), "");
}

TEST_F(SettingsStoreTest, WriteGuardHoldsRowsAndWritesThemWithTheirDates) {
    AddDevice(L"h", 80, 1);
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    EXPECT_FALSE(m_store->TrySetWriteGuard());
    EXPECT_EQ(m_store->PurgeOldLogs(), -2);
    EXPECT_EQ(m_store->DeleteDevice(0), -2);
    EXPECT_EQ(m_store->AddArea(0, L"a", nullptr), -2);
    EXPECT_TRUE(IsSlotUsed(g_DeviceTable[0]));
    time_t written = m_clock->Value();
    EXPECT_EQ(m_store->AddLog(1, 3, L"held", L"s", L"u", L"a"), 0);
    FILE_RECORD_INFO file;
    CopyWide(file.path, L"D:\\MediaRecord\\2024_03_15\\h-80-1\\RecordNt_24_03_15_10_00_00.264");
    file.kind = 1;
    EXPECT_EQ(m_store->AddFileInfo(&file), 0);
    EXPECT_EQ(Scalar("select count(*) from LOGS where [CONTENT] = 'held'"), 0);
    EXPECT_EQ(Scalar("select count(*) from FILEINFO"), 0);
    m_clock->Advance(3600);
    m_store->ClearWriteGuard();
    EXPECT_EQ(m_store->IsDatabaseBusy(), 0);
    struct tm tm = LocalTime(written);
    char date[32];
    std::snprintf(date, sizeof date, "%d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    EXPECT_EQ(Text("select [DATE] from LOGS where [CONTENT] = 'held'"), date);
    EXPECT_EQ(Scalar("select count(*) from FILEINFO"), 1);

    // Rows still held back when the store ends are written, not dropped.
    ASSERT_TRUE(m_store->TrySetWriteGuard());
    m_store->AddLog(1, 3, L"at exit", L"", L"", L"");
    Restart();
    EXPECT_EQ(Scalar("select count(*) from LOGS where [CONTENT] = 'at exit'"), 1);
}

// Writers on other threads while the guarded deletes run again and again: every row lands exactly once.
TEST_F(SettingsStoreTest, RowsWrittenDuringGuardedDeletesAreNeverLost) {
    constexpr int kThreads = 4, kRows = 60;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            FILE_RECORD_INFO file;
            CopyWide(file.path, L"D:\\MediaRecord\\2024_03_15\\h-80-1\\x.264");
            for (int i = 0; i < kRows; ++i) {
                file.start = t * 1000 + i;
                EXPECT_EQ(m_store->AddLog(1, 1, L"w", L"", L"", L""), 0);
                EXPECT_EQ(m_store->AddFileInfo(&file), 0);
            }
            --running;
        });
    }
    int guarded = 0;
    while (running.load() > 0) {
        // Earlier days and month-old logs go; today's rows stay.
        if (m_store->DeleteFileInfoUpTo(L"2024_03_14") == 0) ++guarded;
        if (m_store->PurgeOldLogs() == 0) ++guarded;
    }
    for (auto& w : writers) w.join();
    EXPECT_GT(guarded, 0);
    EXPECT_EQ(m_store->IsDatabaseBusy(), 0);
    EXPECT_EQ(Scalar("select count(*) from LOGS where [CONTENT] = 'w'"), kThreads * kRows);
    EXPECT_EQ(Scalar("select count(distinct [STIME]) from FILEINFO"), kThreads * kRows);
    EXPECT_EQ(Scalar("select count(*) from FILEINFO"), kThreads * kRows);
}

}  // namespace
