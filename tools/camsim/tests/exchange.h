#pragma once
// One plain TCP exchange with a simulated camera, as the camsim tests make it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sdk/devproto/wire.h"

// Sends `parts` with a pause between them and returns everything the camera sent until it closed.
inline std::string Exchange(const std::string& host, uint16_t port, const std::vector<std::string>& parts) {
    int fd = devproto::ConnectTcp(host, port, 2000);
    if (fd < 0) return "(no connection)";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        send(fd, parts[i].data(), parts[i].size(), MSG_NOSIGNAL);
    }
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0) break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return got;
}
