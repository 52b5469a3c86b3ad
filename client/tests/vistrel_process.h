#pragma once
// Vistrel as a process for the tests: a copy of the program folder in a temporary folder, its own
// runtime folder (the instance lock and the crash report live there), offscreen, without the splash;
// and an X server for a client that must run with a display.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/tests/db_fixture.h"
#include "platform/named_lock.h"

extern char** environ;

// `Base`: the fixture of what the test runs beside the client (a camera simulator).
template <class Base = ::testing::Test>
class VistrelProcessFixture : public Base {
  protected:
    void SetUp() override {
        Base::SetUp();
        namespace fs = std::filesystem;
        m_dir = MakeTempDir();
        CopyProgramFolder(m_dir + "/app");
        MakeRuntimeFolder(m_dir + "/run");
        m_savedRuntime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
        setenv("XDG_RUNTIME_DIR", (m_dir + "/run").c_str(), 1);
    }
    void TearDown() override {
        for (pid_t pid : m_pids) Kill(pid);
        if (m_savedRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        RemoveTree(m_dir);
        Base::TearDown();
    }
    // The program folder's files; the libraries are found beside the built program.
    static void CopyProgramFolder(const std::string& folder) {
        namespace fs = std::filesystem;
        fs::create_directories(folder);
        for (const char* file : {"Vistrel", "langchn.dat", "Config.ini", "splash.bmp", "logo.bmp"})
            fs::copy_file(std::string(SUITE_APP_DIR "/") + file, folder + "/" + file);
        // The database as built, without what a user of the program folder may have added.
        const std::string pristine = SUITE_DB_DIR "/data.mdb";
        fs::copy_file(fs::exists(pristine) ? pristine : std::string(SUITE_APP_DIR "/data.mdb"),
                      folder + "/data.mdb");
    }
    static void MakeRuntimeFolder(const std::string& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    // Starts the copied program with its standard error in `errFile`; `extraEnv` adds or overrides;
    // `appFolder`: another program folder than the fixture's.
    pid_t Start(const std::string& errFile, const std::vector<std::string>& extraEnv = {},
                const std::string& appFolder = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "VISTREL_SPLASH_MS=0",
                                        "XDG_RUNTIME_DIR=" + m_dir + "/run",
                                        "ASAN_OPTIONS=detect_leaks=0",
                                        "PULSE_SERVER=unix:/nonexistent/vistrel-test",
                                        "HOME=" + m_dir,
                                        "XDG_CONFIG_HOME=" + m_dir + "/config",
                                        "TZ=UTC"};
        for (const std::string& extra : extraEnv) {
            const std::string name = extra.substr(0, extra.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            env.push_back(extra);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = (appFolder.empty() ? m_dir + "/app" : appFolder) + "/Vistrel";
        char* argv[] = {program.data(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        m_pids.push_back(pid);
        return pid;
    }
    static void Kill(pid_t pid) {
        if (pid <= 0 || ::kill(pid, 0) != 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    // The wait status once the process has ended, or -1 when it still runs after `seconds`.
    int WaitExit(pid_t pid, int seconds = 60) {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(m_pids, pid);
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // True once some process holds the client's instance lock.
    static bool LockHeld() {
        CNamedLock probe;
        return !probe.Acquire("Vistrel Client");
    }
    // True while some process holds an flock on `file`; reads the kernel's list, so it never takes the
    // lock itself and cannot stand in a starting client's way.
    static bool FlockHeldOn(const std::string& file) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return false;
        char device[64];
        std::snprintf(device, sizeof device, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino));
        std::istringstream locks(Read("/proc/locks"));
        for (std::string line; std::getline(locks, line);)
            if (line.find("FLOCK") != std::string::npos && line.find(device) != std::string::npos)
                return true;
        return false;
    }
    // True once no signal sent to the process waits to be taken: each has reached its handler (or the
    // process is gone).
    static bool NoSignalPending(pid_t pid) {
        if (Ended(pid)) return true;
        const std::string status = Read("/proc/" + std::to_string(pid) + "/status");
        const size_t at = status.find("ShdPnd:");
        return at == std::string::npos ||
               status.compare(status.find_first_not_of(" \t", at + 7), 16, "0000000000000000") == 0;
    }
    template <class F>
    static bool WaitFor(F condition, int seconds = 60) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    bool WaitForText(const std::string& file, const std::string& text, int seconds = 60) {
        return WaitFor([&] { return Read(file).find(text) != std::string::npos; }, seconds);
    }
    static bool Ended(pid_t pid) {
        const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
        return stat.empty() || stat.find(") Z ") != std::string::npos;
    }
    // Sends `sig` and waits until a handler has taken it (or the process has ended).
    static void SendAndWaitTaken(pid_t pid, int sig) {
        ASSERT_EQ(::kill(pid, sig), 0);
        ASSERT_TRUE(WaitFor([&] { return NoSignalPending(pid); })) << "signal " << sig << " never taken";
    }

    // The test build's hold of the exit, where the engine is about to end with its recordings still
    // open: the environment that asks for it, the wait until the client holds there, and the release.
    std::vector<std::string> HoldExitEnv() {
        EXPECT_EQ(::mkfifo(HoldPipe().c_str(), 0600), 0);
        return {"VISTREL_TEST_HOLD_EXIT=" + HoldPipe()};
    }
    bool WaitExitHeld(const std::string& err) { return WaitForText(err, "Vistrel test: the exit holds"); }
    // Lets the held exit go on; false when the process ended before.
    bool ReleaseExit(pid_t pid) {
        bool released = false;
        WaitFor([&] {
            const int fd = ::open(HoldPipe().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return Ended(pid);  // no reader yet, or none any more
            released = ::write(fd, "x", 1) == 1;
            ::close(fd);
            return true;
        });
        return released;
    }
    std::string HoldPipe() const { return m_dir + "/hold"; }

    std::string m_dir, m_savedRuntime;
    std::vector<pid_t> m_pids;
};

using VistrelProcessTest = VistrelProcessFixture<>;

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
