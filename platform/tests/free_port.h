// A port on loopback that is free right now, for a server or responder a test starts on it (or for a
// port where nothing listens), and a listening socket on one. Header-only, plain POSIX: every folder's tests may include it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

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

inline int FreeUdpPort() {
    return FreeLoopbackPort(SOCK_DGRAM);
}
