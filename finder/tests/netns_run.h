#pragma once
// Runs the test binary again inside a private network namespace whose loopback carries the limited
// broadcast and multicast, so that real broadcasts reach nothing but the namespace.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/tests/namespace_run.h"

namespace netns_detail {

// `setup` runs first inside the namespace; then this binary runs `filter` with `env` set.
inline void RunSelf(const char* flags, const std::string& env, const std::string& setup,
                    const std::string& filter) {
    RunSelfInNamespaces(flags, env, setup, filter, "command -v ip", "iproute2");
}

}  // namespace netns_detail

// Runs the disabled test `filter` of this binary there, with `env` ("NAME=value ", or empty) set for it;
// skips where namespaces or iproute2 are missing.
inline void RunSelfInNetns(const std::string& env, const std::string& filter) {
    netns_detail::RunSelf("-rn", env,
                          "ip link set lo up && ip link set lo multicast on && "
                          "ip route add broadcast 255.255.255.255 dev lo table local && ",
                          filter);
}

// The same, with a mount namespace of its own in which /etc/resolv.conf names one DNS server,
// 127.0.0.1, tried once for `lookupSeconds`: the test plays that server (CDnsServerThatNeverAnswers).
inline void RunSelfWithLoopbackDns(const std::string& filter, int lookupSeconds) {
    char conf[] = "/tmp/finder-resolv-XXXXXX";
    int fd = mkstemp(conf);
    ASSERT_GE(fd, 0);
    std::string text =
        "nameserver 127.0.0.1\noptions timeout:" + std::to_string(lookupSeconds) + " attempts:1\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    netns_detail::RunSelf("-rnm", "",
                          std::string("ip link set lo up && mount --bind ") + conf + " /etc/resolv.conf && ",
                          filter);
    unlink(conf);
}

// A DNS server on 127.0.0.1:53 that takes every query and answers none (inside the namespace above).
class CDnsServerThatNeverAnswers {
  public:
    CDnsServerThatNeverAnswers() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(53);
        m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~CDnsServerThatNeverAnswers() { close(m_fd); }
    bool Bound() const { return m_bound; }
    // Waits up to `ms` for a query to arrive, which shows that a lookup is under way.
    bool WaitForQuery(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, ms) == 1;
    }

  private:
    int m_fd = -1;
    bool m_bound = false;
};
