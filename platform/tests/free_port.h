// A port on loopback that is free right now, for a server or responder a test starts on it (or for a
// port where nothing listens). Header-only, plain POSIX: every folder's tests may include it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// `type` SOCK_STREAM (TCP) or SOCK_DGRAM (UDP); 0 when none could be had.
inline uint16_t FreeLoopbackPort(int type = SOCK_STREAM) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

inline int FreeUdpPort() {
    return FreeLoopbackPort(SOCK_DGRAM);
}
