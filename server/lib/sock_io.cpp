/*
 * Moves bytes over sockets by alternating a poll with one non-blocking transfer, so a thread
 * sleeps only in the poll, where the time-out counts. A false readiness or an interrupted call
 * leads back to WaitFor with the full time-out.
 */
#include "server/lib/sock_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace {

// 1 ready, 0 timed out, -1 error.
int WaitFor(int fd, short events, int timeoutMs) {
    pollfd pfd{fd, events, 0};
    for (;;) {
        // poll takes a negative time-out as a wait without end; 0 makes it a single check.
        int r = poll(&pfd, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        // A hang-up or error still lets the next call report what happened.
        return 1;
    }
}

}  // namespace

int Sock_WaitReadable(int fd, int timeoutMs) {
    return WaitFor(fd, POLLIN, timeoutMs);
}

int Sock_RecvAll(int fd, int timeoutMs, void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        int w = WaitFor(fd, POLLIN, timeoutMs);
        if (w == 0) return -2;
        if (w < 0) return -1;
        // With n = 8, a receive of 3 makes the next ask for 5 at p + 3. Bytes taken before a
        // failure are not reported, so the caller cannot resume.
        ssize_t r = recv(fd, p + done, n - done, MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (r <= 0) return -1;
        done += static_cast<size_t>(r);
    }
    return 0;
}

int Sock_RecvOnce(int fd, int timeoutMs, void* buf, size_t* count, size_t size) {
    for (;;) {
        if (WaitFor(fd, POLLIN, timeoutMs) <= 0) return -1;
        ssize_t r = recv(fd, buf, size, MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // A size of 0 would also give 0 here and look like a closed peer.
        if (r <= 0) return -1;
        *count = static_cast<size_t>(r);
        return 0;
    }
}

int Sock_SendAll(int fd, int timeoutMs, const void* data, size_t n, size_t* sent) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    int result = 0;
    while (done < n) {
        int w = WaitFor(fd, POLLOUT, timeoutMs);
        if (w <= 0) {
            result = w == 0 ? -2 : -1;
            // Leaves the loop instead of returning, so that *sent is set on a failure too.
            break;
        }
        ssize_t r = send(fd, p + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (r < 0) {
            result = -1;
            break;
        }
        done += static_cast<size_t>(r);
    }
    if (sent) *sent = done;
    return result;
}
