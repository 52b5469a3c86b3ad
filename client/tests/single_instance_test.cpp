// A second Vistrel is refused with the translated "System is running!" while the first runs, and starts
// once the first is gone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "db/tests/db_fixture.h"
#include "platform/named_lock.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        // The program folder's files; the libraries are found beside the built program.
        fs::create_directories(m_dir + "/app");
        for (const char* file : {"Vistrel", "data.mdb", "langchn.dat", "Config.ini", "splash.bmp", "logo.bmp"})
            fs::copy_file(std::string(SUITE_APP_DIR "/") + file, m_dir + "/app/" + file);
        fs::create_directories(m_dir + "/run");
        fs::permissions(m_dir + "/run", fs::perms::owner_all);
        m_savedRuntime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
        setenv("XDG_RUNTIME_DIR", (m_dir + "/run").c_str(), 1);
    }
    void TearDown() override {
        for (pid_t pid : m_pids) Kill(pid);
        if (m_savedRuntime.empty()) unsetenv("XDG_RUNTIME_DIR");
        else setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        RemoveTree(m_dir);
    }
    pid_t Start(const std::string& errFile) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "VISTREL_SPLASH_MS=0",
                                        "XDG_RUNTIME_DIR=" + m_dir + "/run", "ASAN_OPTIONS=detect_leaks=0",
                                        "PULSE_SERVER=unix:/nonexistent/vistrel-test", "HOME=" + m_dir};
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
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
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

    std::string m_dir, m_savedRuntime;
    std::vector<pid_t> m_pids;
};

TEST_F(SingleInstanceTest, SecondStartRefusedUntilTheFirstIsGone) {
    pid_t first = Start(m_dir + "/first.err");
    ASSERT_TRUE(WaitFor(LockHeld)) << Read(m_dir + "/first.err");
    pid_t second = Start(m_dir + "/second.err");
    EXPECT_TRUE(WaitFor([&] { return Read(m_dir + "/second.err").find("Vistrel: 系统正在运行！") != std::string::npos; }))
        << Read(m_dir + "/second.err");
    Kill(second);
    EXPECT_EQ(::kill(first, 0), 0) << "the first keeps running";
    Kill(first);
    pid_t third = Start(m_dir + "/third.err");
    EXPECT_TRUE(WaitFor(LockHeld)) << Read(m_dir + "/third.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Read(m_dir + "/third.err").find("Vistrel: "), std::string::npos) << Read(m_dir + "/third.err");
    EXPECT_EQ(::kill(third, 0), 0);
}

}  // namespace
