// A port on loopback that is free right now, for a server or responder a test starts on it (or for a
// port where nothing listens), and a listening socket on one. Header-only, plain POSIX: every folder's tests may include it.
#pragma once

#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>

namespace free_port_detail {
// Binds `fd` to loopback at a port of the system's choice: that port, 0 when none could be had.
inline uint16_t BindLoopback(int fd) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}
}  // namespace free_port_detail

// `type` SOCK_STREAM (TCP) or SOCK_DGRAM (UDP); 0 when none could be had.
inline uint16_t FreeLoopbackPort(int type = SOCK_STREAM) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    uint16_t port = free_port_detail::BindLoopback(fd);
    close(fd);
    return port;
}

// Whether TCP `port` on loopback can be bound right now.
inline bool IsFreeLoopbackPort(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    return free;
}

// A TCP port free on loopback now, picked at random in 21000..30999: below the range the system hands
// to outgoing connections, so none of those takes it before the code under test listens there (a camera
// told to move to it); 0 when none was found.
inline uint16_t FreeLoopbackPortToMoveTo() {
    std::random_device seed;
    std::uniform_int_distribution<int> pick(21000, 30999);
    for (int tries = 0; tries < 1000; ++tries) {
        const int port = pick(seed);
        if (IsFreeLoopbackPort(port)) return static_cast<uint16_t>(port);
    }
    return 0;
}

// A TCP socket listening on loopback at a port of the system's choice, which goes to *port; -1 (and
// port 0) on failure. For the servers that tests play.
inline int ListenOnLoopback(int backlog, uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    *port = free_port_detail::BindLoopback(fd);
    if (*port != 0 && listen(fd, backlog) == 0) return fd;
    if (fd >= 0) close(fd);
    *port = 0;
    return -1;
}

// A UDP port kept from every other socket for as long as this object lives, for code under test that
// binds it shared (SO_REUSEADDR): a port picked free and let go can be handed to another test's socket
// before that code binds it, and two shared sockets on one port take each other's datagrams. The
// holder shares the port too, but it is connected to an address that sends nothing, so it never takes
// a datagram (unicast or group) meant for the code; sockets that do not share cannot bind the port.
class CHeldUdpPort {
  public:
    CHeldUdpPort() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        if (m_fd < 0 || setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return;
        m_port = free_port_detail::BindLoopback(m_fd);
        sockaddr_in nobody{};
        nobody.sin_family = AF_INET;
        nobody.sin_port = htons(9);
        nobody.sin_addr.s_addr = inet_addr("127.0.0.254");
        if (m_port == 0 || connect(m_fd, reinterpret_cast<sockaddr*>(&nobody), sizeof nobody) != 0) m_port = 0;
    }
    ~CHeldUdpPort() {
        if (m_fd >= 0) close(m_fd);
    }
    CHeldUdpPort(const CHeldUdpPort&) = delete;
    CHeldUdpPort& operator=(const CHeldUdpPort&) = delete;
    uint16_t Port() const { return m_port; }  // 0 when none could be had

  private:
    int m_fd = -1;
    uint16_t m_port = 0;
};
