// The sockets and the thread of the discovery responders: each datagram that arrived on an
// interface camsim answers on goes to the families listening on its socket.
#include <arpa/inet.h>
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

// One socket with the handlers of the families that share it. It does not close fd itself, so
// copies are harmless and CDiscoveryResponders::Stop closes each socket once.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    bool group = false;  // joined to a multicast group: not shared with unicast families
    std::vector<Handler> handlers;
};

}  // namespace

void CResponderContext::Log(const std::string& text) const {
    if (world->verbose) fprintf(stderr, "camsim discovery: %s\n", text.c_str());
}

sockaddr_in CResponderContext::Broadcast(uint16_t port, const SimDatagram& request) {
    sockaddr_in to = SimAddress("255.255.255.255", port);
    // Port 0 means the port the request came from; it is copied as it stands because sin_port is
    // already in network byte order.
    if (port == 0) to.sin_port = request.from.sin_port;
    return to;
}

// Is itself the context the handlers receive, so they reach the settings and Reply through one
// reference.
struct CDiscoveryResponders::Impl : CResponderContext {
    Impl(SimWorld* w, const DiscoverySimSettings& s) : CResponderContext(w, s) {}

    // Sends from the socket the request arrived on, which Run noted in the datagram.
    void Reply(const std::string& cameraIP, const std::string& bytes, const sockaddr_in& to,
               const SimDatagram& request) override {
        SendSimUdp(request.fd, bytes, to, request.ifindex, cameraIP);
    }

    // Registers a family on a port. Two unicast families with the same non-zero port get one
    // socket with two handlers. Port 0 never shares, so each such family gets its own free port,
    // reported through *bound.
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
        l.fd = OpenSimUdp(port, &l.port);
        if (l.fd < 0) return false;
        if (multicastGroup && !JoinSimGroup(l.fd, settings.j3Group, interfaces)) {
            // The socket is not in the list yet, so Stop would not find it; it has to be closed
            // here.
            close(l.fd);
            return false;
        }
        l.group = multicastGroup;
        l.handlers.push_back(h);
        listeners.push_back(l);
        *bound = l.port;
        return true;
    }

    void Run() {
        std::vector<pollfd> fds;
        // Entry i of this array belongs to listeners[i], so the listeners must not change while
        // the thread runs. Start adds them all beforehand.
        for (const Listener& l : listeners) fds.push_back(pollfd{l.fd, POLLIN, 0});
        while (!stop) {
            // The timeout of 200 ms bounds how long Stop waits for the thread. A timeout and a
            // poll error both lead back to the stop test.
            if (poll(fds.data(), fds.size(), 200) <= 0) continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                SimDatagram d;
                if (!ReceiveSimUdp(fds[i].fd, &d) || d.bytes.empty()) continue;
                if (!interfaces.Allows(d.ifindex)) continue;  // from a network camsim does not answer on
                d.fd = fds[i].fd;
                // Handlers on a shared port all see the datagram; each must ignore what is not its
                // own, as RespondG2 does by the prefix.
                for (Handler h : listeners[i].handlers) h(*this, d);
            }
        }
    }

    CSimInterfaces interfaces;
    std::vector<Listener> listeners;
    // Indexed by TSimFamily, so Start must fill it in the order of that enum.
    uint16_t ports[5] = {};
    std::atomic<bool> stop{false};
    std::thread thread;
};

CDiscoveryResponders::CDiscoveryResponders(DiscoverySimSettings settings) : m_settings(std::move(settings)) {}

CDiscoveryResponders::~CDiscoveryResponders() {
    Stop();
}

// Ends an earlier run first, then opens all sockets before the thread starts. It is all or
// nothing: any failure leaves no socket and no thread behind.
bool CDiscoveryResponders::Start(SimWorld* world) {
    Stop();
    m_impl = std::make_unique<Impl>(world, m_settings);
    std::string error;
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(world->lock);
        // Copied so that the world lock is not held while interfaces are resolved and sockets
        // opened.
        names = world->lanInterfaces;
    }
    if (!m_impl->interfaces.Resolve(names, &error)) {
        m_impl->Log(error);
        m_impl.reset();
        return false;
    }
    const DiscoverySimSettings& s = m_settings;
    // The chain ends at the first port that fails; the Stop call below closes those already open.
    bool ok = m_impl->Add(s.gPort, RespondG, false, &m_impl->ports[0]) &&
              m_impl->Add(s.g2Port, RespondG2, false, &m_impl->ports[1]) &&
              m_impl->Add(s.j3Port, RespondJ3, IsMulticastAddress(s.j3Group), &m_impl->ports[2]) &&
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
    m_impl->Log(std::string("listening: ") + text +
                (names.empty() ? std::string(" (loopback only)") : " (loopback and the LAN interfaces)"));
    // The thread uses a plain pointer, which stays valid because Stop joins it before freeing the
    // object.
    Impl* impl = m_impl.get();
    m_impl->thread = std::thread([impl] { impl->Run(); });
    return true;
}

void CDiscoveryResponders::Stop() {
    if (!m_impl) return;
    m_impl->stop = true;
    // Joined before the sockets are closed, or the thread could poll a closed descriptor, or one
    // the system has given out again.
    if (m_impl->thread.joinable()) m_impl->thread.join();
    for (Listener& l : m_impl->listeners) close(l.fd);
    m_impl.reset();
}

// The port really bound, also when 0 was configured; 0 while not running.
uint16_t CDiscoveryResponders::Port(TSimFamily family) const {
    return m_impl ? m_impl->ports[static_cast<int>(family)] : 0;
}

// Changes the stored settings for the next Start and, if running, the live context too. RespondG2
// loads its port for each request, so the next answer already uses the new one.
void CDiscoveryResponders::SetReplyPorts(uint16_t g2ReplyPort, uint16_t j3ReplyPort) {
    m_settings.g2ReplyPort = g2ReplyPort;
    m_settings.j3ReplyPort = j3ReplyPort;
    if (!m_impl) return;
    m_impl->g2ReplyPort = g2ReplyPort;
    m_impl->j3ReplyPort = j3ReplyPort;
}

std::vector<std::unique_ptr<ISimModule>> CreateDiscoveryModules() {
    // The empty braces select the overload below with default settings.
    return CreateDiscoveryModules({});
}

std::vector<std::unique_ptr<ISimModule>> CreateDiscoveryModules(const DiscoverySimSettings& settings) {
    std::vector<std::unique_ptr<ISimModule>> modules;
    modules.push_back(std::make_unique<CDiscoveryResponders>(settings));
    return modules;
}
