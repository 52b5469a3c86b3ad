// The sockets and the thread of the discovery responders: each datagram goes to the families
// listening on its socket.
#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tools/camsim/discovery/responder_context.h"

namespace {

using Handler = void (*)(CResponderContext&, const SimDatagram&);

struct Listener {
    int fd = -1;
    uint16_t port = 0;
    bool group = false;  // bound for a multicast group: not shared with unicast families
    std::vector<Handler> handlers;
};

int OpenUdp(const std::string& host, uint16_t port, uint16_t* bound) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in a = SimAddress(host, port);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    if (bound) *bound = ntohs(a.sin_port);
    return fd;
}

bool IsMulticast(const std::string& host) {
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1 && IN_MULTICAST(ntohl(a.s_addr));
}

}  // namespace

sockaddr_in SimAddress(const std::string& host, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) a.sin_addr.s_addr = htonl(INADDR_ANY);
    return a;
}

void CResponderContext::Log(const std::string& text) const {
    if (world->verbose) fprintf(stderr, "camsim discovery: %s\n", text.c_str());
}

struct CDiscoveryResponders::Impl : CResponderContext {
    Impl(SimWorld* w, const DiscoverySimSettings& s) : CResponderContext(w, s) {}

    void Reply(const std::string& cameraIP, const std::string& bytes, const sockaddr_in& to,
               int fd) override {
        int own = OpenUdp(cameraIP, 0, nullptr);
        int use = own >= 0 ? own : fd;
        if (IN_MULTICAST(ntohl(to.sin_addr.s_addr))) {
            // Group answers stay on this host.
            ip_mreqn m{};
            m.imr_ifindex = static_cast<int>(if_nametoindex("lo"));
            setsockopt(use, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m);
        }
        sendto(use, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (own >= 0) close(own);
    }

    bool Add(uint16_t port, Handler h, bool multicastGroup, uint16_t* bound) {
        if (!multicastGroup && port != 0) {
            for (Listener& l : listeners)
                if (l.port == port && !l.group) {
                    l.handlers.push_back(h);
                    *bound = port;
                    return true;
                }
        }
        Listener l;
        std::string host = multicastGroup ? std::string("0.0.0.0") : world->bindAddress;
        l.fd = OpenUdp(host, port, &l.port);
        if (l.fd < 0) return false;
        if (multicastGroup) JoinEverywhere(l.fd);
        l.group = multicastGroup;
        l.handlers.push_back(h);
        listeners.push_back(l);
        *bound = l.port;
        return true;
    }

    void JoinEverywhere(int fd) {
        struct if_nameindex* names = if_nameindex();
        for (struct if_nameindex* n = names; n && n->if_index; ++n) {
            ip_mreqn m{};
            inet_pton(AF_INET, settings.j3Group.c_str(), &m.imr_multiaddr);
            m.imr_ifindex = static_cast<int>(n->if_index);
            setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
        }
        if (names) if_freenameindex(names);
    }

    void Run() {
        std::vector<pollfd> fds;
        for (const Listener& l : listeners) fds.push_back(pollfd{l.fd, POLLIN, 0});
        std::string buf(65536, '\0');
        while (!stop) {
            if (poll(fds.data(), fds.size(), 200) <= 0) continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                SimDatagram d;
                socklen_t len = sizeof d.from;
                ssize_t n = recvfrom(fds[i].fd, buf.data(), buf.size(), 0,
                                     reinterpret_cast<sockaddr*>(&d.from), &len);
                if (n <= 0) continue;
                d.bytes.assign(buf.data(), static_cast<size_t>(n));
                d.fd = fds[i].fd;
                for (Handler h : listeners[i].handlers) h(*this, d);
            }
        }
    }

    std::vector<Listener> listeners;
    uint16_t ports[5] = {};
    std::atomic<bool> stop{false};
    std::thread thread;
};

CDiscoveryResponders::CDiscoveryResponders(DiscoverySimSettings settings) : m_settings(std::move(settings)) {}

CDiscoveryResponders::~CDiscoveryResponders() {
    Stop();
}

bool CDiscoveryResponders::Start(SimWorld* world) {
    Stop();
    m_impl = std::make_unique<Impl>(world, m_settings);
    const DiscoverySimSettings& s = m_settings;
    bool ok = m_impl->Add(s.gPort, RespondG, false, &m_impl->ports[0]) &&
              m_impl->Add(s.g2Port, RespondG2, false, &m_impl->ports[1]) &&
              m_impl->Add(s.j3Port, RespondJ3, IsMulticast(s.j3Group), &m_impl->ports[2]) &&
              m_impl->Add(s.j6Port, RespondJ6, false, &m_impl->ports[3]) &&
              m_impl->Add(s.j7Port, RespondJ7, false, &m_impl->ports[4]);
    if (!ok) {
        m_impl->Log("cannot bind the discovery ports");
        Stop();
        return false;
    }
    char text[160];
    snprintf(text, sizeof text, "G %u, G2 %u, J3 %u, J6 %u, J7 %u", m_impl->ports[0], m_impl->ports[1],
             m_impl->ports[2], m_impl->ports[3], m_impl->ports[4]);
    m_impl->Log(std::string("listening: ") + text);
    Impl* impl = m_impl.get();
    m_impl->thread = std::thread([impl] { impl->Run(); });
    return true;
}

void CDiscoveryResponders::Stop() {
    if (!m_impl) return;
    m_impl->stop = true;
    if (m_impl->thread.joinable()) m_impl->thread.join();
    for (Listener& l : m_impl->listeners) close(l.fd);
    m_impl.reset();
}

uint16_t CDiscoveryResponders::Port(TSimFamily family) const {
    return m_impl ? m_impl->ports[static_cast<int>(family)] : 0;
}

void CDiscoveryResponders::SetReplyPorts(uint16_t g2ReplyPort, uint16_t j3ReplyPort) {
    m_settings.g2ReplyPort = g2ReplyPort;
    m_settings.j3ReplyPort = j3ReplyPort;
    if (!m_impl) return;
    m_impl->g2ReplyPort = g2ReplyPort;
    m_impl->j3ReplyPort = j3ReplyPort;
}

std::vector<std::unique_ptr<ISimModule>> CreateDiscoveryModules() {
    return CreateDiscoveryModules({});
}

std::vector<std::unique_ptr<ISimModule>> CreateDiscoveryModules(const DiscoverySimSettings& settings) {
    std::vector<std::unique_ptr<ISimModule>> modules;
    modules.push_back(std::make_unique<CDiscoveryResponders>(settings));
    return modules;
}
