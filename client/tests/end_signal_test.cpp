// SIGTERM of a Vistrel that records ends it as its Exit does: every AVI it was writing is finished (header
// counts and sizes, index) and listed in FILEINFO before anything could repair it at a next start, and the
// process ends with status 0. TERM and HUP that follow (a logout, a closing terminal, a service manager)
// leave that exit alone; only a second Ctrl+C cuts it, and says which recordings it leaves.
#include <poll.h>

#include <cstring>
#include <set>

#include "client/store/data_store.h"
#include "client/tests/vistrel_process.h"
#include "media/avi_format.h"
#include "platform/text_convert.h"
#include "tools/camsim/tests/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

// An X server of the test's own, on a display number it chooses itself, reachable by its socket only.
class OwnXServer {
  public:
    ~OwnXServer() { Stop(); }
    bool Start(const std::string& log) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char program[] = "/usr/bin/Xvfb";
        std::vector<std::string> args = {program, "-displayfd",   "3",         "-screen",
                                         "0",     "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool spawned = posix_spawn(&m_pid, program, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        // The server writes its display number once it accepts connections.
        for (char c; spawned && number.find('\n') == std::string::npos;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0 || ::read(fds[0], &c, 1) != 1) break;
            number += c;
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) return false;
        display = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    std::string display;

  private:
    pid_t m_pid = -1;
};

class EndSignalTest : public VistrelProcessFixture<SimFixture> {
  protected:
    // One camera of two channels, both recorded as AVI by a plan that records all day, shown in the
    // live view; no login at start.
    void PrepareRecordingClient() {
        StartSim(1, 2, "qorbe");
        CDataStore store;
        ASSERT_EQ(store.OpenAndLoad(m_dir + "/app/data.mdb"), 0);
        int area = -1;
        ASSERT_EQ(store.AddArea(0, L"camsim", &area), 0);
        auto device = std::make_unique<DEVICE_INFO>();
        CopyWide(device->HOST, L"127.0.0.1");
        CopyWide(device->USER, L"admin");
        CopyWide(device->PASS, L"qorbe");
        CopyWide(device->NAME, L"Camera 0");
        device->PORT = Port(0);
        device->CHNM = 2;
        device->AREA = area;
        int slot = -1;
        ASSERT_EQ(store.AddDevice(device.get(), &slot), 0);
        SYSTEM_SETTINGS s = g_SystemSettings;
        s.RECLEN = 5;
        s.PLANREC = 1;
        s.AUTOMATIC = 1;
        s.CONNECT = 1;
        s.RECTYPE = 0;  // AVI
        s.DISKREMAIN = 1;
        s.DISK[1] = 1;  // D: is <program folder>/Drives/D
        ASSERT_EQ(store.SaveSystemSettings(&s, 0), 0);
        std::vector<PLAN_WRITE> plans;
        for (int c = 0; c < 2; ++c) {
            PLAN_WRITE w;
            w.device = slot;
            w.channel = c;
            FillPlan(&w.plan, L'P');
            plans.push_back(w);
            ASSERT_EQ(store.SaveCurrentScreen(c, g_DeviceTable[slot].channels[c].ID), 0);
        }
        ASSERT_EQ(store.SaveRecordPlans(plans), 0);
        store.SaveCurrentScreen(-1, 2);
    }
    std::vector<std::string> Recordings() const {
        std::vector<std::string> files;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(m_dir + "/app/Drives/D", ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".avi") files.push_back(it->path().string());
        return files;
    }
    // Each recording holds more than its header and a key frame's worth of chunks.
    bool Recording(size_t files) const {
        const auto found = Recordings();
        if (found.size() < files) return false;
        for (const auto& f : found) {
            std::error_code ec;
            if (fs::file_size(f, ec) < 200 * 1024 || ec) return false;
        }
        return true;
    }
    static uint32_t U32At(const std::string& bytes, size_t at) {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    std::set<std::string> ListedFiles() {
        std::set<std::string> names;
        CDataStore store;
        if (store.OpenAndLoad(m_dir + "/app/data.mdb") != 0) return names;
        CDbRecordset rs(store.GetDbConnection());
        rs.Open("select [PATH] from FILEINFO", 1);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const std::string path = rs.GetText("PATH");
            names.insert(path.substr(path.find_last_of('\\') + 1));
        }
        return names;
    }
    // Every AVI of the run is finished (sizes and counts in its headers, the index closing the file)
    // and has its FILEINFO row.
    void ExpectFinishedAndListed() {
        const std::set<std::string> listed = ListedFiles();
        const auto files = Recordings();
        ASSERT_GE(files.size(), 2u);
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            const std::string bytes = Read(file);
            ASSERT_GT(bytes.size(), kAviFirstChunkOffset);
            EXPECT_EQ(U32At(bytes, kAviRiffSizeOffset), bytes.size() - 8) << "RIFF size";
            EXPECT_GT(U32At(bytes, kAviTotalFramesOffset), 0u) << "frame count of the main header";
            EXPECT_GT(U32At(bytes, kAviVideoLengthOffset), 0u) << "length of the video stream";
            const uint32_t movi = U32At(bytes, kAviMoviSizeOffset);
            ASSERT_NE(movi, 0u) << "movi list never closed";
            const size_t index = kAviMoviSizeOffset + 4 + movi;
            ASSERT_LE(index + 8, bytes.size());
            EXPECT_EQ(bytes.substr(index, 4), "idx1");
            const uint32_t indexSize = U32At(bytes, index + 4);
            EXPECT_GT(indexSize, 0u);
            EXPECT_EQ(index + 8 + indexSize, bytes.size()) << "the index ends the file";
            EXPECT_EQ(listed.count(fs::path(file).filename().string()), 1u) << "listed in FILEINFO";
        }
    }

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
