/*
 * Runs a sound server as a child process for as long as the object lives. The constructor makes a
 * temporary folder, forks and starts the server with its socket in that folder, then polls the
 * socket until it answers and only then exports PULSE_SERVER. When a step fails it records an
 * error and leaves no process id, which is what Running() reports. Kill undoes whatever was
 * reached, both after a failed start and on destruction.
 */
#include "client/audio/tests/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// Tells whether something is listening on the socket; the connection is closed again at once. The
// address starts zeroed and the copy stops one byte short, so the path stays terminated.
bool CanConnect(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

CPulseServer::CPulseServer() {
    const char* binary = "/usr/bin/pulseaudio";
    if (::access(binary, X_OK) != 0) {
        m_error = "pulseaudio is not installed";
        return;
    }
    // mkdtemp replaces the X characters in place, so it needs a writable string, which then holds
    // the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "audio-pulse-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        m_error = "no temporary folder";
        return;
    }
    m_dir = pattern;
    const std::string socketPath = m_dir + "/native";
    std::vector<std::string> args = {
        binary,
        "-n",
        "--daemonize=no",
        "--exit-idle-time=30",  // gone by itself too, should both guards fail
        "--use-pid-file=no",
        "--system=no",
        "--log-target=stderr",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath,
        "--load=module-null-sink sink_name=test_out",
        "--load=module-null-source source_name=test_in"};
    // The server keeps its state in the temporary folder, not in the user's home.
    std::vector<std::string> env = {"HOME=" + m_dir, "XDG_RUNTIME_DIR=" + m_dir, "XDG_CONFIG_HOME=" + m_dir,
                                    "PATH=/usr/bin:/bin"};
    // execve wants null-terminated pointer arrays. They point into args and env, which must not
    // change from here on, and are built before the fork so that the child need not allocate
    // memory.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Close-on-exec drops this descriptor in the server, while the copies that dup2 makes on 1 and
    // 2 stay open.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The server goes with the test process, even when that one dies without cleaning up.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the test process died before prctl took effect, no signal would come. The child then
        // has a different parent and quits by itself.
        if (::getppid() != parent) ::_exit(127);
        if (devNull >= 0) {
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        ::execve(binary, argv.data(), envp.data());
        ::_exit(127);
    }
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) {
        m_error = "cannot start pulseaudio";
        return;
    }
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!CanConnect(socketPath)) {
        int status = 0;
        // Asks without blocking whether the child has ended. That also reaps it, so its id must be
        // forgotten before Kill could signal a process that has since been given the same number.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) m_pid = -1;  // it quit: nothing left to kill
        if (m_pid < 0 || std::chrono::steady_clock::now() > deadline) {
            m_error = "pulseaudio did not come up";
            Kill();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a condition, with a deadline
    }
    ::setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
}

CPulseServer::~CPulseServer() {
    Kill();
}

// May be called repeatedly: the id and the folder name are cleared once dealt with. The wait comes
// before the folder is removed, so the server is no longer writing into it.
void CPulseServer::Kill() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        m_dir.clear();
    }
}
