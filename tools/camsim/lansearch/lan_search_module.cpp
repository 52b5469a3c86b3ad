/*
 * Answers search datagrams on a multicast group for the simulated cameras and applies network
 * settings orders addressed to one of them. Start resolves the interfaces, opens and joins the
 * socket, then launches one thread, which polls, parses and passes each message to AnswerSearch or
 * ApplySettings by its kind. Both work on the cameras under the world's lock, first finishing a
 * restart that is due, and send only after letting the lock go. Stop joins the thread before it
 * closes the socket the thread uses.
 */
#include "tools/camsim/lansearch/lan_search_module.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <thread>

#include "sdk/ploven/lan_protocol.h"
#include "tools/camsim/network_restart.h"
#include "tools/camsim/sim_net.h"

namespace {

// Search replies carry this id and settings orders are matched against it, so both have to be made
// here. A camera without a serial takes its index: 7 gives SIMCAM0007.
std::string DeviceIdOf(const SimCamera& cam) {
    if (!cam.serial.empty()) return cam.serial;
    char buf[32];
    snprintf(buf, sizeof buf, "SIMCAM%04d", cam.index);
    return buf;
}

// A port as the settings order carries it: decimal digits only, 1..65535; 0 when it is anything else.
int PortOf(const std::string& s) {
    // Five digits at most keep stoi from overflowing, so it cannot throw; "70000" passes this line
    // and is turned away by the range check below.
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int port = std::stoi(s);
    return port <= 65535 ? port : 0;
}

// inet_pton wants all four decimal parts, so "10.1" and the empty string both fail.
bool IsIpv4(const std::string& s) {
    in_addr a;
    return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

bool EmptyOrIpv4(const std::string& s) {
    return s.empty() || IsIpv4(s);
}

// The seen nonces are touched by the thread alone and need no lock; m_quit is atomic because Stop
// sets it from another thread.
class CLanSearchModule : public ISimModule {
  public:
    CLanSearchModule(std::string group, int port) : m_groupText(std::move(group)), m_port(port) {}
    ~CLanSearchModule() override { Stop(); }
    const char* Name() const override { return "lansearch"; }

    bool Start(SimWorld* world) override {
        // Makes a second Start possible: assigning to m_thread while it is still joinable would
        // end the program.
        Stop();
        m_world = world;
        std::vector<std::string> names;
        {
            // The names are copied so that resolving them does not hold up other users of the
            // world.
            std::lock_guard<std::mutex> lock(world->lock);
            names = world->lanInterfaces;
        }
        std::string error;
        if (!m_interfaces.Resolve(names, &error)) {
            Log("lansearch: %s\n", error.c_str());
            return false;
        }
        if (!IsMulticastAddress(m_groupText)) return false;
        m_group = SimAddress(m_groupText, static_cast<uint16_t>(m_port));
        m_fd = OpenSimUdp(static_cast<uint16_t>(m_port), nullptr);
        // The thread does not exist yet here, so Stop only has the socket to close, if it was
        // opened at all.
        if (m_fd < 0 || !JoinSimGroup(m_fd, m_groupText, m_interfaces)) {
            Stop();
            return false;
        }
        // Stop above left the flag set; unless it is cleared before the thread starts, Run would
        // return at once.
        m_quit = false;
        m_thread = std::thread([this] { Run(); });
        Log("lansearch: answering on %s:%d (%s)\n", m_groupText.c_str(), m_port,
            names.empty() ? "loopback only" : "loopback and the LAN interfaces");
        return true;
    }

    void Stop() override {
        // An idle Run looks at the flag about every 100 ms, the poll timeout, so the join is
        // short. Closing the socket earlier could leave the thread polling a closed or reused
        // descriptor. A repeated call finds nothing to join or close.
        m_quit = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

  private:
    template <typename... Args>
    void Log(const char* fmt, Args... args) {
        if (m_world && m_world->verbose) {
            printf(fmt, args...);
            fflush(stdout);
        }
    }

    // Answers go to the group, out of the interface the request came in on.
    void Send(const LanMessage& m, int ifindex, const std::string& from) {
        SendSimUdp(m_fd, BuildLanMessage(m), m_group, ifindex, from);
    }

    void Run() {
        while (!m_quit) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            SimUdpDatagram d;
            LanMessage m;
            // A datagram from an interface outside the resolved set, or one that does not parse,
            // is dropped without an answer.
            if (!ReceiveSimUdp(m_fd, &d) || !m_interfaces.Allows(d.ifindex) ||
                !ParseLanMessage(d.bytes.data(), d.bytes.size(), &m))
                continue;
            if (m.kind == kLanSearchKind) {
                AnswerSearch(d.ifindex);
            } else if (m.kind == kLanSetKind) {
                ApplySettings(m, d.ifindex);
            }
        }
    }

    void AnswerSearch(int ifindex) {
        // Replies are collected under the lock and sent after it, so slow sends do not block
        // whoever needs the cameras.
        std::vector<std::pair<LanMessage, std::string>> replies;
        {
            std::lock_guard<std::mutex> lock(m_world->lock);
            const auto now = std::chrono::steady_clock::now();
            for (SimCamera& cam : m_world->cameras) {
                // Finishing comes first so that a camera whose restart has just ended answers with
                // its new address.
                FinishRestart(cam, now);
                if (Restarting(cam, now)) continue;
                LanMessage reply{kLanReplyKind,
                                 {{"id", DeviceIdOf(cam)},
                                  {"version", "V1.0.0 " + cam.model},
                                  {"extra", cam.name},
                                  {"port", std::to_string(SimHttpPort(cam))},
                                  {"ip", cam.ip},
                                  {"mask", cam.mask},
                                  {"mac", cam.mac},
                                  {"gateway", cam.gateway},
                                  {"dns1", cam.dns},
                                  {"dns2", cam.dns2},
                                  {"a", std::to_string(cam.port)},
                                  {"b", std::to_string(cam.channels)}}};
                replies.emplace_back(std::move(reply), cam.ip);
            }
        }
        Log("lansearch: search, %zu cameras answer\n", replies.size());
        for (const auto& [r, from] : replies) Send(r, ifindex, from);
    }

    void ApplySettings(const LanMessage& m, int ifindex) {
        const std::string id = m.Get("id"), nonce = m.Get("nonce");
        std::string status, from;
        {
            std::lock_guard<std::mutex> lock(m_world->lock);
            SimCamera* cam = nullptr;
            for (SimCamera& c : m_world->cameras) {
                if (DeviceIdOf(c) == id) cam = &c;
            }
            const auto now = std::chrono::steady_clock::now();
            if (cam) FinishRestart(*cam, now);
            if (!cam || Restarting(*cam, now)) return;  // another simulator's camera, or one not up
            // A replayed order (same nonce) is refused like a wrong account.
            const bool replay =
                std::find(m_seenNonces.begin(), m_seenNonces.end(), nonce) != m_seenNonces.end();
            if (nonce.empty() || replay || m.Get("user") != cam->user ||
                !VerifyLanMessage(m, cam->password)) {
                status = "401 Unauthorized";
            } else if (m.Get("mode") == "1" && IsIpv4(m.Get("ip")) && IsIpv4(m.Get("mask")) &&
                       EmptyOrIpv4(m.Get("gateway")) && EmptyOrIpv4(m.Get("dns1")) &&
                       EmptyOrIpv4(m.Get("dns2"))) {
                // Empty DNS fields are the ones the page left at 0.0.0.0: they keep their value.
                SimNetworkChange next = NextNetwork(*cam);
                // The change starts from NextNetwork, so what this order does not carry, such as
                // the HTTP port, stays. An empty gateway is stored as empty, unlike empty DNS
                // fields.
                next.ip = m.Get("ip");
                next.mask = m.Get("mask");
                next.gateway = m.Get("gateway");
                if (!m.Get("dns1").empty()) next.dns = m.Get("dns1");
                if (!m.Get("dns2").empty()) next.dns2 = m.Get("dns2");
                TakeNetwork(*cam, next, now);
                status = "200 OK";
            } else if (m.Get("mode") == "2" && PortOf(m.Get("port")) > 0) {
                // Only the HTTP port changes; addresses already waiting for a restart are carried
                // along.
                SimNetworkChange next = NextNetwork(*cam);
                next.httpPort = PortOf(m.Get("port"));
                TakeNetwork(*cam, next, now);
                status = "200 OK";
            } else {
                status = "400 Bad Request";
            }
            // The nonce is remembered whatever the outcome, so an order refused once cannot be
            // repeated under it. Beyond 256 entries the oldest goes, which bounds the memory.
            if (!nonce.empty()) {
                m_seenNonces.push_back(nonce);
                if (m_seenNonces.size() > 256) m_seenNonces.pop_front();
            }
            Log("lansearch: camera %d network setting (mode %s): %s\n", cam->index, m.Get("mode").c_str(),
                status.c_str());
            // Read after TakeNetwork: a change applied at once is answered from the new address,
            // one that waits for the restart from the old.
            from = cam->ip;
        }
        Send(LanMessage{kLanResultKind, {{"id", id}, {"nonce", nonce}, {"status", status}}}, ifindex, from);
    }

    const std::string m_groupText;
    const int m_port;
    SimWorld* m_world = nullptr;
    int m_fd = -1;
    sockaddr_in m_group{};
    CSimInterfaces m_interfaces;
    std::atomic<bool> m_quit{false};
    std::deque<std::string> m_seenNonces;
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<ISimModule> CreateLanSearchModule() {
    return CreateLanSearchModule("239.255.255.250", 8002);
}

std::unique_ptr<ISimModule> CreateLanSearchModule(const std::string& group, int port) {
    return std::make_unique<CLanSearchModule>(group, port);
}
