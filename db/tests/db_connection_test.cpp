#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "db/db_connection.h"
#include "db/db_settings.h"
#include "db/tests/db_fixture.h"

namespace {

TEST(DbConnectionOpen, MissingOrWrongKeyedFileFailsWithoutShowingThePassword) {
    std::string dir = MakeTempDir();
    std::string other = dir + "/other.mdb";
    MakeForeignKeyedFile(other);

    for (const std::string& path : {dir + "/missing.mdb", other}) {
        CDbConnection conn;
        EXPECT_EQ(conn.Open(MakeConnectionString(path, "varnel7319")), 0) << path;
        EXPECT_EQ(conn.IsOpen(), 0);
        EXPECT_EQ(conn.GetLastError().rfind("Connection String = ", 0), 0u);
        EXPECT_EQ(conn.GetLastError().find("varnel7319"), std::string::npos);
        EXPECT_NE(conn.GetLastError().find("****"), std::string::npos);
        // An empty argument retries the kept string.
        EXPECT_EQ(conn.Open(""), 0);
    }
    RemoveTree(dir);
}

TEST(DbConnectionString, PathsWithSeparatorsRoundTrip) {
    std::string path, password;
    ASSERT_TRUE(ParseConnectionString(MakeConnectionString("/a;b/data.mdb", "pw;x"), &path, &password));
    EXPECT_EQ(path, "/a;b/data.mdb");
    EXPECT_EQ(password, "pw;x");
    EXPECT_FALSE(ParseConnectionString("Provider=x", &path, &password));
}

TEST_F(DbTest, ExecuteReportsFailureAndKeepsTheError) {
    EXPECT_EQ(Conn()->Execute("delete from LOGS"), 1);
    EXPECT_EQ(Conn()->Execute("delete form LOGS"), 0);
    EXPECT_EQ(Conn()->GetLastError().rfind("Connection String = ", 0), 0u);
    EXPECT_EQ(Conn()->GetLastError().find(kDefaultDatabasePassword), std::string::npos);
    EXPECT_FALSE(Conn()->TryExecute("delete form LOGS"));
}

// Another process holds a read lock (the host copying the file) past the busy time-out: the COMMIT
// fails. The caller sees it, the transaction is gone and the next one works.
TEST_F(DbTest, FailedCommitRollsBackAndLetsTheNextTransactionBegin) {
    Conn()->SetBusyTimeout(50);
    CDbConnection reader;
    ASSERT_EQ(reader.Open(MakeConnectionString(m_dbPath)), 1);
    ASSERT_EQ(reader.BeginTrans(), 1);
    CDbRecordset held(&reader);
    ASSERT_EQ(held.Open("select count(*) from LOGS"), 1);  // takes the shared lock

    ASSERT_EQ(Conn()->BeginTrans(), 1);
    ASSERT_EQ(Conn()->Execute("insert into LOGS ([CONTENT]) values ('lost')"), 1);
    EXPECT_EQ(Conn()->CommitTrans(), 0);
    EXPECT_NE(Conn()->GetLastError().find("locked"), std::string::npos) << Conn()->GetLastError();
    EXPECT_EQ(Scalar("select count(*) from LOGS where [CONTENT] = 'lost'"), 0);

    ASSERT_EQ(reader.RollbackTrans(), 1);
    ASSERT_EQ(Conn()->BeginTrans(), 1);
    ASSERT_EQ(Conn()->Execute("insert into LOGS ([CONTENT]) values ('kept')"), 1);
    EXPECT_EQ(Conn()->CommitTrans(), 1);
    // Written for good: a new connection sees it.
    CDbConnection other;
    ASSERT_EQ(other.Open(MakeConnectionString(m_dbPath)), 1);
    CDbRecordset rs(&other);
    ASSERT_EQ(rs.Open("select count(*) as n from LOGS where [CONTENT] = 'kept'"), 1);
    EXPECT_EQ(rs.GetInt("n"), 1);
}

// A connection opened while another holds the file to commit waits for the commit, as its statements
// wait for other connections' locks, instead of failing the open.
TEST_F(DbTest, OpenWaitsForAWriteBeingCommitted) {
    ASSERT_TRUE(Conn()->TryExecute("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(Conn()->TryExecute("insert into LOGS ([CONTENT]) values ('held')"));
    std::promise<int> opened;
    std::future<int> seen = opened.get_future();
    std::thread opener([&] {
        CDbConnection other;
        CDbRecordset rs(&other);
        bool ok = other.Open(MakeConnectionString(m_dbPath)) &&
                  rs.Open("select count(*) as n from LOGS where [CONTENT] = 'held'");
        opened.set_value(ok ? rs.GetInt("n") : -1);
    });
    // Committed once the open has returned, or after a while when it waits.
    seen.wait_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Conn()->TryExecute("COMMIT")) << Conn()->GetLastError();
    opener.join();
    EXPECT_EQ(seen.get(), 1);
}

TEST_F(DbTest, OpenRulesAndFieldReads) {
    for (int i = 0; i < 3; ++i)
        Conn()->Execute("insert into LOGS ([TYPE], [SOURCE], [DATE]) values (?, ?, ?)",
                        {-5 + i, DbValue(), "2024-03-05 10:11:12"});
    CDbRecordset rs(Conn());
    EXPECT_EQ(rs.Open("  SeLeCt * from LOGS order by [ID]", 7), 1);  // any mode for a select
    EXPECT_EQ(rs.GetRecordCount(), 3);
    EXPECT_EQ(rs.GetText("TYPE"), "-5");
    std::string text = "x";
    EXPECT_EQ(rs.GetFieldValue("SOURCE", text), 1);  // NULL
    EXPECT_EQ(text, "");
    EXPECT_EQ(rs.GetFieldValue("NOSUCH", text), 0);
    DbDateTime date;
    EXPECT_EQ(rs.GetFieldValue("DATE", date), 1);
    EXPECT_TRUE(date.valid);
    EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 20240305);
    EXPECT_EQ(date.hour * 10000 + date.minute * 100 + date.second, 101112);
    EXPECT_EQ(rs.MoveNext(), 1);
    EXPECT_EQ(rs.GetInt("TYPE"), -4);
    // An empty statement re-opens the kept one, at its first row.
    EXPECT_EQ(rs.Open("", 1), 1);
    EXPECT_EQ(rs.GetInt("TYPE"), -5);
    EXPECT_EQ(rs.Find("[TYPE] = -3", 1), 1);
    EXPECT_EQ(rs.GetAbsolutePosition(), 3);
    EXPECT_EQ(rs.Find("TYPE = 9", 1), 0);
    EXPECT_EQ(rs.IsEOF(), 1);
    // A table name in the table modes; no select in another mode opens nothing.
    EXPECT_EQ(rs.Open("LOGS", 2), 1);
    EXPECT_EQ(rs.GetRecordCount(), 3);
    EXPECT_EQ(rs.Open("LOGS", 5), 0);
    EXPECT_EQ(rs.IsEOF(), 1);  // a reader loop over a failed open ends at once
    EXPECT_EQ(rs.Open("select * from NOSUCH", 1), 0);
    EXPECT_EQ(rs.IsEOF(), 1);
    EXPECT_EQ(rs.GetRecordCount(), -1);
}

TEST_F(DbTest, AddNewAndUpdateWriteBoundValuesAndReadBackTheId) {
    CDbRecordset rs(Conn());
    ASSERT_EQ(rs.Open("select * from MAINGROUP"), 1);
    std::vector<int> ids;
    // Integers through the whole 16-bit range and past it, and texts with quotes.
    for (int value : {-32768, -1, 0, 32767, 32768, 65535, 2000000000}) {
        ASSERT_EQ(rs.AddNew(), 1);
        EXPECT_EQ(rs.SetFieldValue("NAME", "it's \"q\" ' --"), 1);
        EXPECT_EQ(rs.SetFieldValue("SPLIT", value), 1);
        ASSERT_EQ(rs.Update(), 1);
        ids.push_back(rs.GetInt("ID"));
        EXPECT_GT(ids.back(), 0);
        EXPECT_EQ(rs.GetInt("SPLIT"), value);
    }
    CDbRecordset check(Conn());
    check.Open("select * from MAINGROUP where [ID] = ?", 1, {ids[5]});
    EXPECT_EQ(check.GetInt("SPLIT"), 65535);
    EXPECT_EQ(check.GetText("NAME"), "it's \"q\" ' --");
    // A change goes to the current row only.
    ASSERT_EQ(check.SetFieldValue("SPLIT", int16_t{7}), 1);
    ASSERT_EQ(check.Update(), 1);
    EXPECT_EQ(Scalar("select count(*) from MAINGROUP where [SPLIT] = 7"), 1);
    // A join is read-only.
    CDbRecordset join(Conn());
    join.Open("select * from MAINGROUP a, SUBGROUP b where a.[ID] = b.[GROUPID]");
    EXPECT_EQ(join.AddNew(), 0);
}

TEST_F(DbTest, DeletedTopIdIsNeverReused) {
    int64_t first = Conn()->InsertAndGetId("insert into USERINFO ([USERNAME]) values ('a')");
    Conn()->Execute("delete from USERINFO where [ID] = ?", {first});
    int64_t second = Conn()->InsertAndGetId("insert into USERINFO ([USERNAME]) values ('b')");
    EXPECT_GT(second, first);
}

TEST_F(DbTest, StatementsFromSeveralThreadsShareTheConnection) {
    constexpr int kThreads = 4, kRows = 150;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i) {
                int64_t id =
                    Conn()->InsertAndGetId("insert into LOGS ([TYPE], [EVENT]) values (?, ?)", {t, i});
                CDbRecordset rs(Conn());
                rs.Open("select [TYPE], [EVENT] from LOGS where [ID] = ?", 1, {id});
                if (id <= 0 || rs.GetInt("TYPE") != t || rs.GetInt("EVENT") != i) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Scalar("select count(*) from LOGS"), kThreads * kRows);
}

}  // namespace
