/*
 * Carries one text command per connection over a Unix stream socket, in both directions. Start
 * claims the path and launches a thread that accepts a client, checks its user, reads a line,
 * passes it to the handler and sends the answer back with a newline. Clients are handled one after
 * another on that thread, so a slow handler delays the next one. On the client side the end of the
 * answer is the server closing the connection, not the newline.
 */
#include "tools/camsim/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sdk/devproto/wire.h"

namespace {

constexpr size_t kMaxLine = 1024;
constexpr int kTimeoutMs = 5000;

// The zeroed structure supplies the terminator, so the path must be shorter than sun_path: on
// Linux, with 108 bytes there, 107 characters still fit.
bool MakeAddress(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof(*a));
    a->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(a->sun_path)) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size());
    return true;
}

int ConnectUnix(const std::string& path) {
    sockaddr_un a;
    if (!MakeAddress(path, &a)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);  // every wait below has a time-out
    return fd;
}

// Reads until newline, end of stream, kMaxLine bytes or the time-out.
std::string ReadText(int fd, bool toNewline) {
    std::string text;
    char buffer[512];
    // A command line stops at 1024 bytes and an answer at 1 MiB. The last read can pass the limit
    // by up to 511 bytes, which the cut below removes for a line.
    while (text.size() < (toNewline ? kMaxLine : 1u << 20)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kTimeoutMs) <= 0) break;
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (toNewline && text.find('\n') != std::string::npos) break;
    }
    if (toNewline) text = text.substr(0, std::min(text.find('\n'), kMaxLine));
    return text;
}

}  // namespace

bool CControlSocket::Start(const std::string& path, Handler handler, std::string* error) {
    sockaddr_un a;
    if (!MakeAddress(path, &a)) {
        *error = "control socket path too long";
        return false;
    }
    // Probing must come before the unlink: a path that still accepts a connection belongs to a
    // running instance and must not be taken from it.
    int other = ConnectUnix(path);
    if (other >= 0) {
        close(other);
        *error = "another camsim answers on " + path;
        return false;
    }
    unlink(path.c_str());  // a stale socket of a camsim that ended
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(m_fd, 4) != 0) {
        *error = "cannot listen on " + path + ": " + std::strerror(errno);
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        return false;
    }
    chmod(path.c_str(), 0600);
    m_path = path;
    m_handler = std::move(handler);
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CControlSocket::Stop() {
    if (m_fd < 0) return;
    m_stop = true;
    shutdown(m_fd, SHUT_RDWR);
    // Join before the close, so that Run cannot poll or accept on a descriptor number that has
    // been closed and perhaps reused.
    if (m_thread.joinable()) m_thread.join();
    close(m_fd);
    m_fd = -1;
    unlink(m_path.c_str());
}

void CControlSocket::Run() {
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The half-second limit bounds how long a raised m_stop can go unseen.
        if (poll(&p, 1, 500) <= 0) continue;
        int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        ucred peer{};
        socklen_t len = sizeof(peer);
        // Only the user that runs camsim may steer it.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == getuid()) {
            std::string reply = m_handler(ReadText(fd, true)) + "\n";
            devproto::SendAll(fd, reply.data(), reply.size(), kTimeoutMs);
        }
        close(fd);
    }
}

bool SendControlCommand(const std::string& path, const std::string& command, std::string* reply) {
    int fd = ConnectUnix(path);
    if (fd < 0) return false;
    std::string line = command + "\n";
    bool ok = devproto::SendAll(fd, line.data(), line.size(), kTimeoutMs);
    if (ok) *reply = ReadText(fd, false);
    close(fd);
    return ok;
}
