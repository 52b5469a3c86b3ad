/*
 * Carries one record per connection over a Unix stream socket: three 32-bit words (magic, data
 * word, size), the payload, then a 64-bit answer back. SendCopyData connects and runs the sender's
 * half; Run accepts, checks the peer's uid and has Serve read the record, call the handler and
 * reply. Both ends get the socket's path from SocketPath and move bytes with Transfer, so a change
 * of layout must be made in SendCopyData and Serve together.
 */
#include "platform/command_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/file_util.h"

namespace {

constexpr uint32_t kMagic = 0x44595043;  // "CPYD"
constexpr int kServeTimeoutMs = 5000;

bool SocketPath(const std::string& title, sockaddr_un* addr, std::string* path) {
    std::string dir = RuntimeDir();
    if (dir.empty()) return false;
    *path = dir + "/" + SafeFileName(title) + ".sock";
    // sun_path must hold the terminator too: of its 108 bytes on Linux, a path may fill 107.
    if (path->size() >= sizeof(addr->sun_path)) return false;
    memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    memcpy(addr->sun_path, path->c_str(), path->size() + 1);
    return true;
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast truncates, so 0.9 ms left already gives 0, which callers take as expired.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Moves exactly `size` bytes in either direction before the deadline.
bool Transfer(int fd, void* buf, size_t size, Clock::time_point deadline, bool sending) {
    auto* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < size) {
        pollfd pfd{fd, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
        int left = RemainingMs(deadline);
        if (left == 0 || poll(&pfd, 1, left) <= 0) return false;
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE; the SIGPIPE it would raise
        // otherwise ends the process by default.
        ssize_t n =
            sending ? send(fd, p + done, size - done, MSG_NOSIGNAL) : recv(fd, p + done, size - done, 0);
        // A sender's descriptor is non-blocking, so EAGAIN goes back to poll; a recv of 0 means
        // that the peer closed early.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Nobody listens: no socket file, or one that refuses (its receiver died).
constexpr int kNobody = -1;
// Somebody listens but its queue of connections stayed full until the deadline.
constexpr int kBusy = -2;

// A connection to the receiver titled `title`, or kNobody / kBusy. A full listen queue is retried until
// the deadline: the receiver lives and is only slow to accept.
int ConnectTo(const std::string& title, Clock::time_point deadline) {
    sockaddr_un addr;
    std::string path;
    if (!SocketPath(title, &addr, &path)) return kNobody;
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return kNobody;
        // A Unix socket connect succeeds or fails at once; EAGAIN means the listen queue is full.
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 || errno == EINPROGRESS)
            return fd;
        // Saved first, because close() may overwrite errno.
        int error = errno;
        close(fd);
        if (error != EAGAIN && error != EINTR) return kNobody;
        if (RemainingMs(deadline) == 0) return kBusy;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

constexpr int kProbeMs = 1000;

}  // namespace

CCommandReceiver::~CCommandReceiver() {
    Stop();
}

bool CCommandReceiver::Start(const std::string& title, Handler handler) {
    if (m_listenFd >= 0) return false;
    sockaddr_un addr;
    if (!SocketPath(title, &addr, &m_path)) return false;
    // The probe must come before the unlink below, which would take a live receiver's name away.
    // The unlink is needed because bind() fails while a file exists at the path.
    int probe = ConnectTo(title, Clock::now() + std::chrono::milliseconds(kProbeMs));
    if (probe != kNobody) {  // somebody already answers to this title (perhaps too busy to accept)
        if (probe >= 0) close(probe);
        return false;
    }
    unlink(m_path.c_str());  // a socket file left by a process that died
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    if (pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        close(fd);
        unlink(m_path.c_str());
        return false;
    }
    // These are set before the thread starts, as Run reads them without a lock. A descriptor of 0
    // or more also marks the receiver as started, for Start and Stop.
    m_listenFd = fd;
    m_handler = std::move(handler);
    m_thread = std::thread(&CCommandReceiver::Run, this);
    return true;
}

void CCommandReceiver::Stop() {
    if (m_listenFd < 0) return;
    // One byte wakes the poll in Run. The descriptors are closed only after the join, so the
    // thread never polls a closed or reused number. The handler must not call Stop, since its
    // thread would then join itself.
    char c = 0;
    (void)!write(m_wakePipe[1], &c, 1);
    if (m_thread.joinable()) m_thread.join();
    close(m_listenFd);
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
    m_listenFd = -1;
    m_wakePipe[0] = m_wakePipe[1] = -1;
    unlink(m_path.c_str());
}

void CCommandReceiver::Run() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked first, so a stop wins over connections still waiting in the queue.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ucred cred{};
        socklen_t len = sizeof(cred);
        // A peer that fails this check is closed without an answer, which SendCopyData reports as
        // -2.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid()) Serve(fd);
        close(fd);
    }
}

void CCommandReceiver::Serve(int fd) {
    // One deadline covers header and payload, so a stalled sender holds the only serving thread
    // for about 5 seconds at most.
    auto deadline = Clock::now() + std::chrono::milliseconds(kServeTimeoutMs);
    uint32_t head[3];
    if (!Transfer(fd, head, sizeof(head), deadline, false)) return;
    // The size is checked before the resize: 65536 bytes pass, 65537 end the exchange with nothing
    // allocated.
    if (head[0] != kMagic || head[2] > kMaxCopyDataBytes) return;
    COPY_DATA cd;
    cd.dwData = head[1];
    cd.data.resize(head[2]);
    if (head[2] && !Transfer(fd, cd.data.data(), head[2], deadline, false)) return;
    int64_t result = m_handler ? static_cast<int64_t>(m_handler(cd)) : 0;
    // The reply gets a fresh time limit, because the handler may have used up the first.
    Transfer(fd, &result, sizeof(result), Clock::now() + std::chrono::milliseconds(kServeTimeoutMs), true);
}

bool FindCommandReceiver(const std::string& title) {
    int fd = ConnectTo(title, Clock::now() + std::chrono::milliseconds(kProbeMs));
    // kBusy counts as found: the queue is full, but somebody listens.
    if (fd == kNobody) return false;
    if (fd >= 0) close(fd);
    return true;
}

int SendCopyData(const std::string& title, uint32_t dwData, const void* data, uint32_t size, int timeoutMs,
                 intptr_t* result) {
    if (size > kMaxCopyDataBytes) return -2;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = ConnectTo(title, deadline);
    if (fd == kNobody) return -1;
    if (fd == kBusy) return -2;
    uint32_t head[3] = {kMagic, dwData, size};
    int64_t answer = 0;
    // All steps share one deadline: if connecting took 1200 of 5000 ms, 3800 remain for sending,
    // the handler's run and its answer.
    bool ok = Transfer(fd, head, sizeof(head), deadline, true) &&
              (size == 0 || Transfer(fd, const_cast<void*>(data), size, deadline, true)) &&
              Transfer(fd, &answer, sizeof(answer), deadline, false);
    close(fd);
    // The handler may still have run, for instance when it outlasted the deadline, so -2 does not
    // prove that the record went unhandled.
    if (!ok) return -2;
    if (result) *result = static_cast<intptr_t>(answer);
    return 0;
}
