// SIGTERM of a Vistrel that records ends it as its Exit does: every AVI it was writing is finished (header
// counts and sizes, index) and listed in FILEINFO before anything could repair it at a next start, and the
// process ends with status 0. TERM and HUP that follow (a logout, a closing terminal, a service manager)
// leave that exit alone; only a second Ctrl+C cuts it, and says which recordings it leaves.
#include <cstring>
#include <set>

#include "client/store/data_store.h"
#include "client/tests/recording_client.h"
#include "media/avi_format.h"
#include "platform/text_convert.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

class EndSignalTest : public RecordingClientTest {
  protected:
    // The client ends by itself within 90 s, with status 0.
    void ExpectCleanEnd(pid_t client, const std::string& err, const char* when) {
        const int status = WaitExit(client, 90);
        ASSERT_NE(status, -1) << "still running " << when << "\n" << Read(err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                    : "status " + std::to_string(status))
            << "\n"
            << Read(err);
    }
};

// The example of a logout: TERM, then the terminal's HUP while the exit finishes the recordings.
TEST_F(EndSignalTest, HupWhileTheExitRunsLeavesItToFinish) {
    PrepareRecordingClient();
    const std::string err = m_dir + "/vistrel.err";
    const pid_t client = Start(err, HoldExitEnv());
    ASSERT_TRUE(WaitFor([&] { return Recording(2); }, 90)) << Read(err);
    ASSERT_EQ(::kill(client, SIGTERM), 0);
    ASSERT_TRUE(WaitExitHeld(err)) << Read(err);
    SendAndWaitTaken(client, SIGHUP);
    ASSERT_TRUE(ReleaseExit(client)) << "ended while held\n" << Read(err);
    ExpectCleanEnd(client, err, "after SIGTERM and SIGHUP");

    ExpectFinishedAndListed();
}

TEST_F(EndSignalTest, SecondCtrlCEndsAtOnceAndNamesTheOpenRecordings) {
    PrepareRecordingClient();
    const std::string err = m_dir + "/vistrel.err";
    const pid_t client = Start(err, HoldExitEnv());
    ASSERT_TRUE(WaitFor([&] { return Recording(2); }, 90)) << Read(err);
    ASSERT_EQ(::kill(client, SIGINT), 0);
    ASSERT_TRUE(WaitExitHeld(err)) << Read(err);
    const auto open = Recordings();
    ASSERT_EQ(::kill(client, SIGINT), 0);
    const int status = WaitExit(client);
    ASSERT_NE(status, -1) << Read(err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << "\n" << Read(err);
    const std::string said = Read(err);
    EXPECT_NE(said.find("Vistrel: 再次按下 Ctrl+C，Vistrel 在退出完成前即已结束。\n退出开始时仍在写入的录像"),
              std::string::npos)
        << said;
    for (const std::string& file : open)
        EXPECT_NE(said.find(fs::path(file).filename().string() + "\n"), std::string::npos) << file;
}

TEST_F(EndSignalTest, TermFinishesTheRecordingsAndEndsWithStatusZero) {
    PrepareRecordingClient();
    const std::string err = m_dir + "/vistrel.err";
    const pid_t client = Start(err);
    ASSERT_TRUE(WaitFor([&] { return Recording(2); }, 90)) << Read(err);
    ASSERT_EQ(::kill(client, SIGTERM), 0);
    ExpectCleanEnd(client, err, "after SIGTERM");

    ExpectFinishedAndListed();
}

// The X server goes away under a recording client (the window system's plugin then ends the process with
// exit()): the recordings are finished and listed as at Exit.
TEST_F(EndSignalTest, DisplayThatGoesAwayEndsTheClientAsExitDoes) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "needs Xvfb";
    OwnXServer x;
    ASSERT_TRUE(x.Start(m_dir + "/xvfb.log")) << Read(m_dir + "/xvfb.log");
    PrepareRecordingClient();
    const std::string err = m_dir + "/vistrel.err";
    const pid_t client = Start(err, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display});
    ASSERT_TRUE(WaitFor([&] { return Recording(2); }, 90)) << Read(err);
    x.Stop();
    ExpectCleanEnd(client, err, "without its display");

    ExpectFinishedAndListed();
}

// A box runs its own loop over the start-up when the signal comes (here the refusal of a screen that is
// too small): the box is closed, the code that opened it returns, and the client ends with status 0. A
// logout (SIGHUP) and Ctrl+C (SIGINT) ask the same as a service manager's SIGTERM.
class BoxOnScreenTest : public VistrelProcessTest {
  protected:
    pid_t StartWithTheBoxUp(const std::string& err) {
        const std::string screen = m_dir + "/small-screen.json";
        std::ofstream(screen)
            << R"({"screens": [{"name": "Small", "x": 0, "y": 0, "width": 800, "height": 600}]})";
        const pid_t client = Start(err, {"QT_QPA_PLATFORM=offscreen:configfile=" + screen});
        EXPECT_TRUE(WaitForText(err, "屏幕分辨率不能低于1024*768")) << Read(err);
        return client;
    }
};

TEST_F(BoxOnScreenTest, EachEndSignalClosesTheBoxAndEnds) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string err = m_dir + "/vistrel.err";
        const pid_t client = StartWithTheBoxUp(err);
        ASSERT_EQ(::kill(client, sig), 0);
        const int status = WaitExit(client);
        ASSERT_NE(status, -1) << "still waiting on its box\n" << Read(err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Read(err);
    }
}

// Signals that come together (a logout's TERM and the terminal's HUP, Ctrl+C and either) ask once: those
// after the first leave the exit alone. Both arrive while the process is stopped, so both are pending
// when it goes on.
TEST_F(BoxOnScreenTest, SignalsThatComeTogetherEndAsOne) {
    for (const auto& [a, b] : {std::pair{SIGTERM, SIGHUP}, {SIGINT, SIGTERM}, {SIGHUP, SIGINT}}) {
        SCOPED_TRACE(std::string(strsignal(a)) + " with " + strsignal(b));
        const std::string err = m_dir + "/vistrel.err";
        const pid_t client = StartWithTheBoxUp(err);
        ASSERT_EQ(::kill(client, SIGSTOP), 0);
        ASSERT_TRUE(WaitFor([&] {
            return Read("/proc/" + std::to_string(client) + "/stat").find(") T ") != std::string::npos;
        }));
        ASSERT_EQ(::kill(client, a), 0);
        ASSERT_EQ(::kill(client, b), 0);
        ASSERT_EQ(::kill(client, SIGCONT), 0);
        const int status = WaitExit(client);
        ASSERT_NE(status, -1) << Read(err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Read(err);
    }
}

// Signals sent while the exit runs (held where the engine is about to end): a logout, a closing terminal
// and a service manager's repeats are ignored and the exit ends with status 0; a second Ctrl+C, and only
// that, ends the process at once by SIGINT and says what it leaves.
class HeldExitTest : public VistrelProcessTest {
  protected:
    struct Case {
        const char* name;
        int first;
        std::vector<int> whileEnding;
    };
    // The wait status of a client that got `c.first`, then `c.whileEnding` while its exit was held.
    int EndWith(const Case& c, const std::string& err) {
        std::filesystem::remove(HoldPipe());
        const pid_t client = Start(err, HoldExitEnv());
        EXPECT_TRUE(WaitFor(LockHeld)) << Read(err);
        EXPECT_EQ(::kill(client, c.first), 0);
        EXPECT_TRUE(WaitExitHeld(err)) << Read(err);
        for (int sig : c.whileEnding) SendAndWaitTaken(client, sig);
        ReleaseExit(client);
        return WaitExit(client);
    }
};

TEST_F(HeldExitTest, LogoutAndTerminalSignalsLeaveTheExitToFinish) {
    const std::vector<Case> cases = {
        {"a logout's TERM, then the terminal's HUP", SIGTERM, {SIGHUP}},
        {"a service manager's TERM, again, then HUP", SIGTERM, {SIGTERM, SIGHUP}},
        {"a closing terminal's HUP, then a logout's TERM", SIGHUP, {SIGTERM, SIGHUP}},
        {"Ctrl+C, then the terminal closes", SIGINT, {SIGHUP, SIGTERM}},
        {"TERM, then one Ctrl+C", SIGTERM, {SIGINT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = m_dir + "/vistrel.err";
        const int status = EndWith(c, err);
        ASSERT_NE(status, -1) << Read(err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                    : "status " + std::to_string(status))
            << "\n"
            << Read(err);
        EXPECT_EQ(Read(err).find("Ctrl+C"), std::string::npos) << Read(err);
    }
}

TEST_F(HeldExitTest, SecondCtrlCEndsAtOnce) {
    const std::vector<Case> cases = {
        {"Ctrl+C twice", SIGINT, {SIGINT}},
        {"TERM, then Ctrl+C twice", SIGTERM, {SIGINT, SIGINT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = m_dir + "/vistrel.err";
        const int status = EndWith(c, err);
        ASSERT_NE(status, -1) << Read(err);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << "\n" << Read(err);
        // Nothing was recorded, and the client says so.
        EXPECT_NE(Read(err).find("Vistrel: 再次按下 Ctrl+C，Vistrel 在退出完成前即已结束。\n"
                                 "退出开始时没有正在写入的录像。\n"),
                  std::string::npos)
            << Read(err);
    }
}

}  // namespace
