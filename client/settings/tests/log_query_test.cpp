/*
 * Checks the log query's rules without a window: the range check, export file names, which entries
 * may be opened, and the SQL built from a filter. The first three tests call plain functions, one
 * of them on real files in a temporary directory. The last runs the built statement on eight rows,
 * several of them near misses for the device filter. Expected results name rows by ID, so the
 * insertion order in SetUp must not change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "client/settings/log_query.h"
#include "db/tests/db_fixture.h"

namespace {

LogDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return {y, mo, d, h, mi, s};
}

TEST(LogQuery, RangeChecks) {
    // Dates are compared before times, and each has its own message: a later start date gives the
    // first, a later start time on the same day the second. Equal ends are accepted.
    EXPECT_STREQ(CheckLogRange(At(2024, 5, 2, 0, 0, 0), At(2024, 5, 1, 23, 59, 59)),
                 "Start date end date is not less than!");
    EXPECT_STREQ(CheckLogRange(At(2024, 5, 1, 9, 0, 0), At(2024, 5, 1, 8, 0, 0)),
                 "Not be less than the start time end time!");
    EXPECT_EQ(CheckLogRange(At(2024, 5, 1, 9, 0, 0), At(2024, 5, 2, 8, 0, 0)), nullptr);
    EXPECT_EQ(CheckLogRange(At(2024, 5, 1, 9, 0, 0), At(2024, 5, 1, 9, 0, 0)), nullptr);
    // Month and day both go down here; the year alone has to decide.
    EXPECT_EQ(CheckLogRange(At(2023, 12, 31, 0, 0, 0), At(2024, 1, 1, 0, 0, 0)), nullptr);
    EXPECT_EQ(LogTimeText(At(2024, 5, 1, 9, 3, 7)), "2024-05-01 09:03:07");
}

TEST(LogQuery, ExportNamesAndBase) {
    struct Case {
        int rows;
        std::vector<std::pair<std::string, int>> files;
    } cases[] = {
        {0, {}},
        {1, {{"/t/log.xlsx", 1}}},
        {4999, {{"/t/log.xlsx", 4999}}},
        {5000, {{"/t/log_01.xlsx", 5000}}},
        {5001, {{"/t/log_01.xlsx", 5000}, {"/t/log_02.xlsx", 1}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, int>> got;
        int next = 0;
        for (const ExportFile& f : ExportFilesFor("/t/log", c.rows)) {
            // Each file must begin where the one before ended: for 5001 rows the first starts at 0
            // and the second at 5000.
            EXPECT_EQ(f.firstRow, next);
            next += f.rows;
            got.emplace_back(f.path, f.rows);
        }
        EXPECT_EQ(got, c.files) << c.rows;
    }
    EXPECT_EQ(ExportBaseName("/t/log"), "/t/log");
    EXPECT_EQ(ExportBaseName("/t/log.xlsx"), "/t/log");
    EXPECT_EQ(ExportBaseName("/t/log.XLS"), "/t/log");
    // Only the all-lower and all-upper spellings tried above are cut off; a mixed-case one stays
    // part of the name.
    EXPECT_EQ(ExportBaseName("/t/log.Xls"), "/t/log.Xls");
    EXPECT_EQ(ExportBaseName("/t.d/log"), "/t.d/log");
}

TEST(LogQuery, OpenEntryRule) {
    // The code is type * 100 + event, so 204 is type 2, event 4. This check looks at the code and
    // the text only, so the files need not exist; IsOpenableLogFile looks at the disk.
    EXPECT_TRUE(LogEntryNamesFile(204, "x.jpg"));
    EXPECT_TRUE(LogEntryNamesFile(301, "x.264"));
    EXPECT_TRUE(LogEntryNamesFile(302, "x.avi"));
    EXPECT_FALSE(LogEntryNamesFile(302, ""));
    EXPECT_FALSE(LogEntryNamesFile(202, "x.jpg"));
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/a.JPG") << "x";
    std::ofstream(dir + "/a.sh") << "x";
    EXPECT_TRUE(IsOpenableLogFile(dir + "/a.JPG"));
    EXPECT_FALSE(IsOpenableLogFile(dir + "/a.sh"));
    EXPECT_FALSE(IsOpenableLogFile(dir + "/missing.jpg"));
    // An existing directory is refused too, not just a missing file.
    EXPECT_FALSE(IsOpenableLogFile(dir));
    RemoveTree(dir);
}

class LogStatementTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // Entries already in the table would add to the results and could shift the IDs the cases
        // expect.
        ASSERT_EQ(Conn()->Execute("delete from LOGS"), 1);
        struct Row {
            int type, event;
            const char* source;
            const char* date;
        } rows[] = {
            {1, 1, "System", "2024-05-01 08:00:00"},                 // 1
            {1, 2, "10.0.1.1:80", "2024-05-01 09:00:00"},            // 2
            {2, 2, "10.0.1.10:80", "2024-05-01 10:00:00"},           // 3 not a match for 10.0.1.1
            {3, 1, "10.0.1.1 Channel 01", "2024-05-01 11:00:00"},    // 4
            {3, 2, "10.0.1.1", "2024-05-02 00:00:00"},               // 5 outside the day
            {2, 1, "o'hara%_x:80", "2024-05-01 12:00:00"},           // 6
            {2, 1, "o'haraAAx:80", "2024-05-01 12:30:00"},           // 7 would match unescaped % and _
            {3, 1, "x10.0.1.1:80", "2024-05-01 13:00:00"},           // 8
        };
        for (const Row& r : rows)
            ASSERT_EQ(Conn()->Execute("insert into LOGS (TYPE, EVENT, SOURCE, DATE) values (?, ?, ?, ?)",
                                      {r.type, r.event, r.source, r.date}),
                      1);
    }
    std::vector<int> Ids(const LogFilter& f) {
        const LogStatement st = BuildLogStatement(f);
        CDbRecordset rs(Conn());
        // gtest's ASSERT macros need a function returning void, so this one uses EXPECT and prints
        // the statement on failure.
        EXPECT_EQ(rs.Open(st.sql, 1, st.params), 1) << st.sql;
        std::vector<int> ids;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            int32_t id = 0;
            rs.GetFieldValue("ID", id);
            ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(LogStatementTest, TypeSubTypeAndDevice) {
    const LogDateTime from = At(2024, 5, 1, 0, 0, 0), to = At(2024, 5, 1, 23, 59, 59);
    struct Case {
        // 0 stands for no restriction, and with type 0 the event is ignored as well.
        int type, event;
        std::string host;
        std::vector<int> ids;
    } cases[] = {
        {0, 2, "", {8, 7, 6, 4, 3, 2, 1}},  // all logs ignore the sub-type
        {1, 0, "", {2, 1}},
        {1, 2, "", {2}},
        {3, 1, "", {8, 4}},
        {0, 0, "10.0.1.1", {4, 2}},  // not 10.0.1.10, not x10.0.1.1, not the next day
        {3, 0, "10.0.1.1", {4}},
        {2, 1, "o'hara%_x", {6}},
        {2, 1, "o'hara%", {}},
    };
    for (const Case& c : cases) {
        LogFilter f{c.type, c.event, c.host, from, to};
        // The order of the IDs is compared too: newest first, which for these rows means
        // descending IDs.
        EXPECT_EQ(Ids(f), c.ids) << c.type << "/" << c.event << "/" << c.host;
    }
}

}  // namespace
