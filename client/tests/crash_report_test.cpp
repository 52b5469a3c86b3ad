// A running Vistrel that crashes (a fault, abort() after heap corruption, a signal from outside) leaves
// its report on standard error and in the runtime folder; the next start takes it once, says it on
// standard error in the language file's words, shows it over the main window once that is up, and waits
// for nobody to read it.
#include "client/tests/recording_client.h"
#include "db/db_connection.h"
#include "db/db_settings.h"

namespace {

const char* const kShownReport = "Vistrel: Vistrel 上次运行时意外终止：\n\n程序遇到未知异常";

std::string ReportFileIn(const std::string& testDir) {
    return testDir + "/run/tovrel/vistrel-crash.txt";
}

class CrashReportTest : public VistrelProcessTest {
  protected:
    std::string ReportFile() const { return ReportFileIn(m_dir); }
    // The log's rows of crashes (TYPE 1, EVENT 1 as the start and exit rows), as "CONTENT | ABOUT".
    std::vector<std::string> CrashRows() {
        std::vector<std::string> rows;
        CDbConnection db;
        if (db.Open(MakeConnectionString(m_dir + "/app/data.mdb")) != 1) return rows;
        CDbRecordset rs(&db);
        if (rs.Open("select CONTENT, ABOUT from LOGS where TYPE = 1 and EVENT = 1 and CONTENT = ? order by ID", 1,
                    {std::string(kCrashRow)}) != 1)
            return rows;
        for (; !rs.IsEOF(); rs.MoveNext()) rows.push_back(rs.GetText("CONTENT") + " | " + rs.GetText("ABOUT"));
        return rows;
    }
    void RemoveCrashRows() {
        CDbConnection db;
        ASSERT_EQ(db.Open(MakeConnectionString(m_dir + "/app/data.mdb")), 1);
        EXPECT_EQ(db.Execute("delete from LOGS where CONTENT = ?", {std::string(kCrashRow)}), 1);
    }
    static constexpr const char* kCrashRow = "Vistrel 意外终止";
};

struct CrashCase {
    const char* name;
    int signal;                    // sent once the client runs; 0: the client crashes by itself
    std::vector<std::string> env;  // how it is made to crash by itself
    int endsBy;                    // the signal the process ends with
    const char* code;              // the code line of the report
};

TEST_F(CrashReportTest, EachCrashLeavesAReportThatTheNextStartShows) {
    const std::vector<CrashCase> cases = {
        {"kill -ABRT", SIGABRT, {}, SIGABRT, "代码：0x00000006"},
        {"kill -SEGV", SIGSEGV, {}, SIGSEGV, "代码：0x0000000B"},
        // The sanitizer of the test build finds the double free before the C library would; told to
        // abort() as the C library does, it ends through the same SIGABRT.
        {"double free",
         0,
         {"VISTREL_TEST_DOUBLE_FREE=1", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
         SIGABRT,
         "代码：0x00000006"},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string crashErr = m_dir + "/crash.err", nextErr = m_dir + "/next.err";
        const pid_t crashing = Start(crashErr, c.env);
        ASSERT_TRUE(WaitFor(LockHeld)) << Read(crashErr);
        if (c.signal) {
            ASSERT_EQ(::kill(crashing, c.signal), 0);
        }
        const int status = WaitExit(crashing);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << Read(crashErr);
        EXPECT_EQ(WTERMSIG(status), c.endsBy);
        EXPECT_NE(Read(crashErr).find(std::string("程序遇到未知异常，具体信息如下： \n") + c.code),
                  std::string::npos)
            << Read(crashErr);
        EXPECT_NE(Read(crashErr).find("地址：0x00000000 \n"), std::string::npos)
            << "a sent signal has no fault address";
        ASSERT_TRUE(std::filesystem::exists(ReportFile()));

        // Offscreen the report goes to standard error, and the start goes on to the main window, which a
        // request to end then closes as the exit does.
        const pid_t next = Start(nextErr);
        ASSERT_TRUE(WaitForText(nextErr, c.code)) << Read(nextErr);
        const std::string shown = Read(nextErr);
        EXPECT_NE(shown.find(kShownReport), std::string::npos) << shown;
        EXPECT_FALSE(std::filesystem::exists(ReportFile())) << "shown once, then removed";
        ASSERT_EQ(::kill(next, SIGTERM), 0);
        const int nextStatus = WaitExit(next);
        EXPECT_TRUE(WIFEXITED(nextStatus) && WEXITSTATUS(nextStatus) == 0) << nextStatus << "\n"
                                                                           << Read(nextErr);
        // The log keeps a row that names the crash, once.
        const std::vector<std::string> rows = CrashRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(rows[0].find(c.code), std::string::npos) << rows[0];
        EXPECT_NE(rows[0].find(" | 20"), std::string::npos) << "the crash's date: " << rows[0];
        RemoveCrashRows();
    }
}

// A client that a supervisor or an autostart restarts after a crash, on a screen nobody watches: its
// cameras connect and record at once, while the report waits over the main window for whoever comes.
class CrashOnScreenTest : public RecordingClientTest {};

TEST_F(CrashOnScreenTest, TheStartAfterACrashConnectsWithNobodyClicking) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "needs Xvfb";
    OwnXServer x;
    ASSERT_TRUE(x.Start(m_dir + "/xvfb.log")) << Read(m_dir + "/xvfb.log");
    PrepareRecordingClient();
    const std::vector<std::string> screen = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display};
    const auto connected = [&] { return device->Connections(0) > 0; };
    const std::string crashErr = m_dir + "/crash.err", nextErr = m_dir + "/next.err";
    const pid_t crashing = Start(crashErr, screen);
    ASSERT_TRUE(WaitFor(connected)) << Read(crashErr);
    ASSERT_EQ(::kill(crashing, SIGSEGV), 0);
    const int status = WaitExit(crashing);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << Read(crashErr);
    ASSERT_TRUE(WaitFor([&] { return !connected(); })) << "the crashed client's connections stay";
    ASSERT_TRUE(std::filesystem::exists(ReportFileIn(m_dir)));

    const pid_t next = Start(nextErr, screen);
    EXPECT_TRUE(WaitFor(connected)) << "the start waits on the report\n" << Read(nextErr);
    EXPECT_NE(Read(nextErr).find(kShownReport), std::string::npos) << Read(nextErr);
    // The report's notice holds up the exit no more than the start.
    ASSERT_EQ(::kill(next, SIGTERM), 0);
    const int nextStatus = WaitExit(next);
    EXPECT_TRUE(WIFEXITED(nextStatus) && WEXITSTATUS(nextStatus) == 0) << nextStatus << "\n" << Read(nextErr);
}

}  // namespace
