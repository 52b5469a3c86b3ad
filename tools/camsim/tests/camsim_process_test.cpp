// The camsim program itself, started as a user starts it: its help, its printed start-up, the control
// interface (the socket and --send) and a clean stop on SIGTERM. --no-lan keeps it off the multicast
// group that other tests use.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "sdk/devproto/config_blocks.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/control_socket.h"
#include "tools/camsim/tests/sim_fixture.h"

extern char** environ;

namespace {

const std::string kCamsim = std::string(SUITE_APP_DIR) + "/camsim";

// A child process whose standard output and error are collected line by line.
class CChild : public CWaiter {
  public:
    explicit CChild(std::vector<std::string> args) {
        args.insert(args.begin(), kCamsim);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        if (posix_spawn(&m_pid, kCamsim.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_reader = std::thread([this, fd = out[0]] { ReadLines(fd); });
    }
    ~CChild() {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable()) m_reader.join();
    }

    bool Started() const { return m_pid > 0; }
    void Signal(int sig) { kill(m_pid, sig); }

    // The exit status once the output has ended (the process closed it by exiting), -1 on time-out.
    int WaitExit(std::chrono::seconds timeout = std::chrono::seconds(20)) {
        if (!WaitFor([&] { return ended; }, timeout)) return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Waits for the first line that contains `text`; the whole line in *found.
    bool WaitLine(const std::string& text, std::string* found = nullptr) {
        bool seen = false;
        WaitFor([&] {
            for (const std::string& line : lines) {
                if (line.find(text) == std::string::npos) continue;
                if (found) *found = line;
                seen = true;
                return true;
            }
            return ended;
        });
        return seen;
    }

    std::string Output() {
        std::lock_guard l(lock);
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;
    bool ended = false;

  private:
    void ReadLines(int fd) {
        std::string partial;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
            if (n < 0) continue;
            partial.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = partial.find('\n')) != std::string::npos) {
                std::string line = partial.substr(0, end);
                partial.erase(0, end + 1);
                Update([&] { lines.push_back(line); });
            }
        }
        close(fd);
        Update([&] {
            if (!partial.empty()) lines.push_back(partial);
            ended = true;
        });
    }

    pid_t m_pid = -1;
    bool m_reaped = false;
    std::thread m_reader;
};

std::string ControlPath() {
    return "/tmp/camsim-proc-" + std::to_string(getpid()) + ".sock";
}

TEST(CamsimProcessTest, HelpAndBadOptions) {
    CChild help({"--help"});
    ASSERT_TRUE(help.Started());
    EXPECT_EQ(help.WaitExit(), 0);
    std::string text = help.Output();
    for (const char* option : {"--cameras", "--base-port", "--password", "--no-lan", "--control", "--send",
                               "--address", "--shared-address", "--lan-interface"})
        EXPECT_NE(text.find(option), std::string::npos) << option;

    CChild bad({"--cameras", "0"});
    EXPECT_EQ(bad.WaitExit(), 2);
    EXPECT_NE(bad.Output().find("--cameras takes 1..256"), std::string::npos);

    // --send with nobody listening says so and fails.
    CChild lonely({"--control", ControlPath() + ".none", "--send", "list"});
    EXPECT_EQ(lonely.WaitExit(), 1);
    EXPECT_NE(lonely.Output().find("no camsim answers"), std::string::npos);
}

struct Seen : CWaiter {
    std::vector<std::array<int, 3>> alarms;
    std::vector<int> events;
};

int OnAlarm(TM_HANDLE, int kind, int word1, int word2, intptr_t user) {
    auto* seen = reinterpret_cast<Seen*>(user);
    seen->Update([&] { seen->alarms.push_back({kind, word1, word2}); });
    return 0;
}

int OnEvent(TM_HANDLE, int type, intptr_t user) {
    auto* seen = reinterpret_cast<Seen*>(user);
    seen->Update([&] { seen->events.push_back(type); });
    return 0;
}

TEST(CamsimProcessTest, ServesCamerasAndTakesControlCommandsUntilStopped) {
    const std::string control = ControlPath();
    CChild sim({"--cameras", "2", "--base-port", "0", "--no-lan", "--control", control, "--password",
                "first-pw,second-pw", "--channels", "1,2"});
    ASSERT_TRUE(sim.Started());
    std::string line;
    // Each camera on its own loopback address.
    ASSERT_TRUE(sim.WaitLine("camera 1: listening on 127.0.0.12:", &line)) << sim.Output();
    EXPECT_NE(line.find(", user \"admin\", 2 channels"), std::string::npos) << line;
    const uint16_t port = static_cast<uint16_t>(std::stoi(line.substr(line.find("127.0.0.12:") + 11)));
    ASSERT_TRUE(sim.WaitLine("control socket " + control)) << sim.Output();
    // --no-lan: neither the LAN search nor the discovery responders started.
    EXPECT_EQ(sim.Output().find("lansearch"), std::string::npos);
    EXPECT_EQ(sim.Output().find("discovery"), std::string::npos);
    // The account is never printed.
    EXPECT_EQ(sim.Output().find("second-pw"), std::string::npos);

    TM_HANDLE h = 0;
    EXPECT_EQ(TM_Login(&h, "admin", "first-pw", "127.0.0.12", port), TM_ERR_AUTH);
    ASSERT_EQ(TM_Login(&h, "admin", "second-pw", "127.0.0.12", port), 0);
    Seen seen;
    TM_SetAlarmCallback(h, OnAlarm, reinterpret_cast<intptr_t>(&seen));
    TM_SetEventCallback(h, OnEvent, reinterpret_cast<intptr_t>(&seen));

    // The command-line client of the control socket.
    CChild send({"--control", control, "--send", "alarm 1 input 2"});
    EXPECT_EQ(send.WaitExit(), 0);
    EXPECT_EQ(send.Output(), "ok\n");
    ASSERT_TRUE(seen.WaitFor([&] { return !seen.alarms.empty(); }));
    {
        std::lock_guard lock(seen.lock);
        EXPECT_EQ(seen.alarms[0], (std::array<int, 3>{TM_ALARM_INPUT, 2, 1}));
    }
    EXPECT_TRUE(sim.WaitLine("input alarm on channel 2 raised, sent to 1 client"));

    // A setting changed by command is what a client reads next.
    std::string reply;
    ASSERT_TRUE(SendControlCommand(control, "set 1 image.brightness 77", &reply));
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << reply;
    QV_IMAGE_CFG image{};
    ASSERT_EQ(TM_GetConfig(h, QV_CFG_IMAGE, &image, sizeof(image)), 0);
    EXPECT_EQ(image.brightness, 77);

    // Dropping the connection: the library reports the loss and comes back by itself.
    ASSERT_TRUE(SendControlCommand(control, "drop 1", &reply));
    ASSERT_TRUE(
        seen.WaitFor([&] { return !seen.events.empty() && seen.events.back() == TM_EVENT_CONNECTED; }));
    {
        std::lock_guard lock(seen.lock);
        EXPECT_EQ(seen.events.front(), TM_EVENT_LOST);
    }
    TM_Destroy(h);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.WaitExit(), 0);
    EXPECT_NE(sim.Output().find("camsim: stopping"), std::string::npos);
    EXPECT_NE(access(control.c_str(), F_OK), 0);  // the socket file is gone
}

}  // namespace
