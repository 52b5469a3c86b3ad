/*
 * Spawns the program with its output on a pipe and lets tests wait for a line or for the exit. The
 * constructor starts a reader thread that splits the pipe into `lines` and sets `ended` when the
 * pipe closes; both are guarded by CWaiter's lock. A test checks Started() before it sends signals
 * or waits.
 */
#pragma once
// The camsim program started as a user starts it, its output collected line by line.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tools/camsim/tests/sim_fixture.h"

extern char** environ;

const std::string kCamsim = std::string(SUITE_APP_DIR) + "/camsim";

// A child process whose standard output and error are collected line by line.
class CChild : public CWaiter {
  public:
    // argv points into the strings of `args`, so the program path is inserted before any pointer
    // is taken.
    explicit CChild(std::vector<std::string> args) {
        args.insert(args.begin(), kCamsim);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        // Close-on-exec leaves the child only the copies made by dup2, and keeps other spawned
        // programs from holding the pipe open.
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        if (posix_spawn(&m_pid, kCamsim.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held this write end, the reader would never see the end of the output.
        close(out[1]);
        m_reader = std::thread([this, fd = out[0]] { ReadLines(fd); });
    }
    ~CChild() {
        // The kill comes before the join because the reader stops only when the pipe closes. After
        // WaitExit the process id may belong to another process, hence m_reaped.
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
        // A death by signal follows the shell's convention: SIGKILL, 9, gives 137.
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
            // Ended output stops the wait early, with `seen` still false.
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
        // The unfinished last line and `ended` are published together, so a waiter that sees the
        // end has every line.
        Update([&] {
            if (!partial.empty()) lines.push_back(partial);
            ended = true;
        });
    }

    pid_t m_pid = -1;
    bool m_reaped = false;
    std::thread m_reader;
};
