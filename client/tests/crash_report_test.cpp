// A running Vistrel that crashes (a fault, abort() after heap corruption, a signal from outside) leaves
// its report on standard error and in the runtime folder; the next start shows it once, in the language
// file's words, and goes on starting even where no box can be seen.
#include "client/tests/vistrel_process.h"

namespace {

class CrashReportTest : public VistrelProcessTest {
  protected:
    std::string ReportFile() const { return m_dir + "/run/tovrel/vistrel-crash.txt"; }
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
        EXPECT_NE(shown.find("Vistrel: Vistrel 上次运行时意外终止：\n\n程序遇到未知异常"), std::string::npos)
            << shown;
        EXPECT_FALSE(std::filesystem::exists(ReportFile())) << "shown once, then removed";
        ASSERT_EQ(::kill(next, SIGTERM), 0);
        const int nextStatus = WaitExit(next);
        EXPECT_TRUE(WIFEXITED(nextStatus) && WEXITSTATUS(nextStatus) == 0) << nextStatus << "\n"
                                                                           << Read(nextErr);
    }
}

}  // namespace
