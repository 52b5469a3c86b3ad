/*
 * Wraps IPv4 TCP sockets in deadlines and frames messages on top of them. ConnectTcp makes its
 * socket non-blocking, so the waiting happens in WaitFor, which polls for as long as MsLeft still
 * grants. WriteMessage sends header and payload through SendAll as one buffer. ReadMessage goes
 * the other way in steps over RecvExact: first byte, rest of the header, check, then payload.
 */
#include "sdk/devproto/wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace devproto {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait forever". A deadline 40 ms in the
// past gives 0, so poll only looks and returns.
int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, timeoutMs);
        // An error or hang-up also makes poll return above 0; the caller's next socket call then
        // reports it.
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// kTimeout only when nothing at all was read and `idle` allowed waiting that long.
ReadResult RecvExact(int fd, void* data, size_t length, Clock::time_point deadline) {
    auto* p = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < length) {
        // Running out of time with part of the bytes read leaves the stream in the middle of a
        // message, hence kBad instead of kTimeout.
        if (!WaitFor(fd, POLLIN, MsLeft(deadline))) return got == 0 ? ReadResult::kTimeout : ReadResult::kBad;
        ssize_t n = recv(fd, p + got, length - got, 0);
        if (n == 0) return ReadResult::kClosed;
        if (n < 0) {
            // poll can report data that recv then does not find; going round again waits only for
            // what is left of the deadline.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return ReadResult::kClosed;
        }
        got += static_cast<size_t>(n);
    }
    return ReadResult::kOk;
}

void SetCommonOptions(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // Without O_NONBLOCK, connect and send could block past the caller's time-out instead of
    // returning EINPROGRESS or EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

int ConnectTcp(const std::string& host, uint16_t port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return -1;
    int fd = -1;
    // Addresses are tried in order until one connects, and each gets the full timeoutMs.
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        SetCommonOptions(fd);
        int r = connect(fd, a->ai_addr, a->ai_addrlen);
        // The socket turns writable when the attempt ends, whether it worked or not; SO_ERROR
        // tells which.
        if (r != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, timeoutMs)) {
            int err = 0;
            socklen_t len = sizeof(err);
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
        }
        if (r != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    return fd;
}

int ListenTcp(const std::string& address, uint16_t port, uint16_t* boundPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    // Lets a restarted listener bind while old connections on the port are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof(sa);
    // With port 0 the system picks the port at bind, so the real number has to be read back.
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    if (boundPort) *boundPort = ntohs(sa.sin_port);
    return fd;
}

void CloseSocket(int fd) {
    if (fd >= 0) close(fd);
}

bool SendAll(int fd, const void* data, size_t length, int timeoutMs) {
    const auto* p = static_cast<const uint8_t*>(data);
    // One deadline covers the whole buffer; partial sends do not extend it.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (length > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the process.
        ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, MsLeft(deadline)))
            continue;
        return false;
    }
    return true;
}

std::vector<uint8_t> BuildMessage(uint16_t type, uint32_t seq, const void* payload, size_t length) {
    MessageHeader h{};
    std::memcpy(h.magic, kMagic, 4);
    h.type = type;
    h.seq = seq;
    h.length = static_cast<uint32_t>(length);
    std::vector<uint8_t> out(sizeof(h) + length);
    std::memcpy(out.data(), &h, sizeof(h));
    if (length) std::memcpy(out.data() + sizeof(h), payload, length);
    return out;
}

bool WriteMessage(int fd, uint16_t type, uint32_t seq, const void* payload, size_t length, int timeoutMs) {
    if (length > kMaxPayload) return false;
    // One buffer so a message never leaves as two small segments.
    std::vector<uint8_t> out = BuildMessage(type, seq, payload, length);
    return SendAll(fd, out.data(), out.size(), timeoutMs);
}

ReadResult ReadMessage(int fd, MessageHeader* header, std::vector<uint8_t>* payload, int idleMs, int bodyMs,
                       uint32_t maxPayload) {
    // Only the first byte may take idleMs. Reading it alone lets the bodyMs deadline start when
    // the message does.
    ReadResult r = RecvExact(fd, header, 1, Clock::now() + std::chrono::milliseconds(idleMs));
    if (r != ReadResult::kOk) return r;
    auto deadline = Clock::now() + std::chrono::milliseconds(bodyMs);
    r = RecvExact(fd, reinterpret_cast<uint8_t*>(header) + 1, sizeof(*header) - 1, deadline);
    // The first byte is already consumed, so a time-out here is a broken message. kTimeout
    // therefore means that nothing was read and the caller may simply call again.
    if (r != ReadResult::kOk) return r == ReadResult::kTimeout ? ReadResult::kBad : r;
    // The length must be checked before the resize below, which would otherwise allocate whatever
    // size the peer named.
    if (std::memcmp(header->magic, kMagic, 4) != 0 || header->length > maxPayload) return ReadResult::kBad;
    payload->resize(header->length);
    if (header->length == 0) return ReadResult::kOk;
    r = RecvExact(fd, payload->data(), header->length, deadline);
    return r == ReadResult::kTimeout ? ReadResult::kBad : r;
}

}  // namespace devproto
