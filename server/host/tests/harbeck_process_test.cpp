// Harbeck as a process: commanded through its channel, answering a viewer from the database.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host_fixture.h"
#include "platform/command_channel.h"
#include "server/host/host_control.h"
#include "server/lib/viewer/viewer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class HarbeckProcessTest : public HostDbTest {
  protected:
    void SetUp() override {
        HostDbTest::SetUp();
        fs::create_directories(folder / "run");
        setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        fs::copy_file(fs::path(SUITE_APP_DIR) / "Harbeck", folder / "Harbeck");
        std::ofstream(folder / "Config.ini") << "[REWINDO]\nLISTEN=127.0.0.1\n";
    }
    void TearDown() override {
        // A host the client started is not our child: ask it to end.
        if (FindCommandReceiver("Harbeck")) SendRecorderServerCommand("CLOSE", 0);
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unsetenv("XDG_RUNTIME_DIR");
        HostDbTest::TearDown();
    }

    pid_t Spawn() {
        pid_t pid = fork();
        if (pid == 0) {
            std::string out = (folder / "stdout.txt").string();
            freopen(out.c_str(), "a", stdout);
            execl((folder / "Harbeck").c_str(), "Harbeck", nullptr);
            _exit(127);
        }
        children.push_back(pid);
        return pid;
    }
    // The exit code, or -1 when the process is still running after the time.
    int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(children, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // A "STOP" waits for logins still inside the host's database: allow for a loaded machine.
    static void Command(const std::string& text, uint32_t word) {
        ASSERT_EQ(SendCopyData("Harbeck", word, text.data(), static_cast<uint32_t>(text.size()), 60000), 0);
    }

    std::vector<pid_t> children;
};

TEST_F(HarbeckProcessTest, AnswersAViewerAndObeysItsCommands) {
    AddUser("viewer", "secret");
    AddDevice("192.168.1.10", 80, 2);
    AddFile("D:\\MediaRecord\\2011_12_26\\192.168.1.10-80-2\\RecordNt_11_12_26_08_00_00.264", 28800, 29000, 1,
            "0.500000");
    pid_t host = Spawn();
    ASSERT_TRUE(WaitFor([] { return FindCommandReceiver("Harbeck"); }, 10s));

    // A second instance ends at once, silently, and leaves the first running.
    pid_t second = Spawn();
    EXPECT_EQ(WaitExit(second, 10s), 0);
    EXPECT_TRUE(FindCommandReceiver("Harbeck"));

    // Move the server to a port of the test's own: STOP, then START with the port in the data word.
    uint16_t port = 0;
    Reply r;
    Viewer session;
    for (int attempt = 0; attempt < 10 && port == 0; ++attempt) {
        Command("STOP", 0);
        uint16_t p = FreeLoopbackPort();
        Command("START", p);
        if (session.Login(p, "viewer", "secret", &r)) port = p;
    }
    ASSERT_NE(port, 0);
    EXPECT_EQ(r.value, 0);
    ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));
    EXPECT_EQ(Viewer::DeviceNames(r),
              (std::vector<std::string>{"192.168.1.10:80-C01", "192.168.1.10:80-C02"}));
    ASSERT_TRUE(
        session.Request(4, 0, 0, Viewer::QueryPayload("192.168.1.10:80-C02", 0, 2011, 12, 26, 0, 86400), &r));
    auto recs = Viewer::Records(r);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].size, 524288);
    EXPECT_EQ(recs[0].start[3], 8);
    EXPECT_TRUE(fs::exists(folder / "TempData.mdb"));

    // After the session's questions, since a session ends after 10 silent seconds and a loaded machine
    // may spend that long on one login. Commands in another case, or with more text, are ignored: the
    // server stays where it is.
    Command("stop", 0);
    Command("STOP ", 0);
    Viewer wrong;
    ASSERT_TRUE(wrong.Login(port, "viewer", "nope", &r));
    EXPECT_EQ(r.value, 0x10012);

    // The client's "CLOSE" ends the host, which removes its snapshot.
    SendRecorderServerCommand("CLOSE", 0);
    EXPECT_EQ(WaitExit(host, 60s), 0);
    EXPECT_FALSE(fs::exists(folder / "TempData.mdb"));
    EXPECT_TRUE(session.ClosedWithin(5000));
    std::ifstream out(folder / "stdout.txt");
    std::string log((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("START SERVER, PORT:" + std::to_string(port)), std::string::npos);
    EXPECT_NE(log.find("EXIT SERVER"), std::string::npos);
    // With no host running the command does nothing.
    SendRecorderServerCommand("CLOSE", 0);
}

// SIGTERM ends the host as "CLOSE" does: the server is stopped and the program ends normally.
TEST_F(HarbeckProcessTest, ATerminationSignalEndsTheHostAsCloseDoes) {
    pid_t host = Spawn();
    ASSERT_TRUE(WaitFor([] { return FindCommandReceiver("Harbeck"); }, 10s));
    ASSERT_EQ(kill(host, SIGTERM), 0);
    EXPECT_EQ(WaitExit(host, 60s), 0);
    EXPECT_FALSE(FindCommandReceiver("Harbeck"));
}

TEST_F(HarbeckProcessTest, TheClientStartsTheHostAndClosesIt) {
    // A descriptor the client has open (here a pipe, as its standard output may be) must not reach the host.
    int leak[2];
    ASSERT_EQ(pipe(leak), 0);
    std::string leaked = fs::read_symlink("/proc/self/fd/" + std::to_string(leak[1])).string();
    // A setting the server reads as another number is named in the host's log.
    std::ofstream(folder / "Config.ini") << "[REWINDO]\nLISTEN=127.0.0.1\nMAXCONNECTIONS=2\n";
    // Started from the program folder with no arguments, detached: it outlives the call.
    ASSERT_TRUE(StartRecorderServerHost());
    close(leak[0]);
    close(leak[1]);
    ASSERT_TRUE(WaitFor([] { return FindCommandReceiver("Harbeck"); }, 10s));
    pid_t host = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "exe", ec) == folder / "Harbeck")
            host = std::stoi(entry.path().filename());
    }
    ASSERT_NE(host, 0);
    std::string fds = "/proc/" + std::to_string(host) + "/fd";
    for (const auto& fd : fs::directory_iterator(fds)) {
        std::error_code ec;
        EXPECT_NE(fs::read_symlink(fd.path(), ec).string(), leaked) << fd.path();
    }
    EXPECT_EQ(fs::read_symlink(fds + "/1"), folder / "run" / "tovrel" / "Harbeck.log");
    std::ifstream status("/proc/" + std::to_string(host) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            EXPECT_NE(std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u);
        }
    }
    // The host takes its own "START" after its channel is up; a "CLOSE" before it would find no server.
    const fs::path logPath = folder / "run" / "tovrel" / "Harbeck.log";
    auto readLog = [&logPath] {
        std::ifstream logFile(logPath);
        return std::string((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    };
    EXPECT_TRUE(WaitFor([&] { return readLog().find("START SERVER") != std::string::npos; }, 20s)) << readLog();
    SendRecorderServerCommand("CLOSE", 0);
    EXPECT_TRUE(WaitFor([] { return !FindCommandReceiver("Harbeck"); }, 20s));
    const std::string log = readLog();
    EXPECT_NE(log.find("[REWINDO] MAXCONNECTIONS=2 is outside 128 to 1024 and is read as 128\n"),
              std::string::npos)
        << log;
    // No program in the folder: nothing to start.
    fs::remove(folder / "Harbeck");
    EXPECT_FALSE(StartRecorderServerHost());
}

}  // namespace
