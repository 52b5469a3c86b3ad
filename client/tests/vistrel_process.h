#pragma once
// Vistrel as a process for the tests: a copy of the program folder in a temporary folder, its own
// runtime folder (the instance lock and the crash report live there), offscreen, without the splash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
        // The program folder's files; the libraries are found beside the built program.
        fs::create_directories(m_dir + "/app");
        for (const char* file : {"Vistrel", "langchn.dat", "Config.ini", "splash.bmp", "logo.bmp"})
            fs::copy_file(std::string(SUITE_APP_DIR "/") + file, m_dir + "/app/" + file);
        // The database as built, without what a user of the program folder may have added.
        const std::string pristine = SUITE_DB_DIR "/data.mdb";
        fs::copy_file(fs::exists(pristine) ? pristine : std::string(SUITE_APP_DIR "/data.mdb"),
                      m_dir + "/app/data.mdb");
        fs::create_directories(m_dir + "/run");
        fs::permissions(m_dir + "/run", fs::perms::owner_all);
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
    // Starts the copied program with its standard error in `errFile`; `extraEnv` adds or overrides.
    pid_t Start(const std::string& errFile, const std::vector<std::string>& extraEnv = {}) {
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
        std::string program = m_dir + "/app/Vistrel";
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

    std::string m_dir, m_savedRuntime;
    std::vector<pid_t> m_pids;
};

using VistrelProcessTest = VistrelProcessFixture<>;
