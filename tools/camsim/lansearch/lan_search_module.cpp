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

namespace {

std::string DeviceIdOf(const SimCamera& cam) {
    if (!cam.serial.empty()) return cam.serial;
    char buf[32];
    snprintf(buf, sizeof buf, "SIMCAM%04d", cam.index);
    return buf;
}

// A port as the settings order carries it: decimal digits only, 1..65535; 0 when it is anything else.
int PortOf(const std::string& s) {
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int port = std::stoi(s);
    return port <= 65535 ? port : 0;
}

bool IsIpv4(const std::string& s) {
    in_addr a;
    return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

class CLanSearchModule : public ISimModule {
  public:
    CLanSearchModule(std::string group, int port) : m_groupText(std::move(group)), m_port(port) {}
    ~CLanSearchModule() override { Stop(); }
    const char* Name() const override { return "lansearch"; }

    bool Start(SimWorld* world) override {
        m_world = world;
        in_addr iface{};
        if (inet_pton(AF_INET, world->bindAddress.c_str(), &iface) != 1) return false;
        m_fd = OpenLanMulticastSocket(m_groupText, m_port, iface, 1, &m_group);
        if (m_fd < 0) return false;
        m_quit = false;
        m_thread = std::thread([this] { Run(); });
        Log("lansearch: answering on %s:%d via %s\n", m_groupText.c_str(), m_port,
            world->bindAddress.c_str());
        return true;
    }

    void Stop() override {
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

    void Send(const LanMessage& m) {
        const std::string text = BuildLanMessage(m);
        sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&m_group),
               sizeof m_group);
    }

    void Run() {
        char buf[kLanMaxDatagram + 1];
        while (!m_quit) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            LanMessage m;
            if (n <= 0 || !ParseLanMessage(buf, size_t(n), &m)) continue;
            if (m.kind == kLanSearchKind) {
                AnswerSearch();
            } else if (m.kind == kLanSetKind) {
                ApplySettings(m);
            }
        }
    }

    void AnswerSearch() {
        std::vector<LanMessage> replies;
        {
            std::lock_guard<std::mutex> lock(m_world->lock);
            for (const SimCamera& cam : m_world->cameras) {
                const int port = cam.httpPort ? cam.httpPort : cam.port;
                replies.push_back(LanMessage{kLanReplyKind,
                                             {{"id", DeviceIdOf(cam)},
                                              {"version", "V1.0.0 " + cam.model},
                                              {"extra", cam.name},
                                              {"port", std::to_string(port)},
                                              {"ip", cam.ip},
                                              {"mask", cam.mask},
                                              {"mac", cam.mac},
                                              {"gateway", cam.gateway},
                                              {"dns1", cam.dns},
                                              {"dns2", ""},
                                              {"a", std::to_string(cam.port)},
                                              {"b", std::to_string(cam.channels)}}});
            }
        }
        Log("lansearch: search, %zu cameras answer\n", replies.size());
        for (const LanMessage& r : replies) Send(r);
    }

    void ApplySettings(const LanMessage& m) {
        const std::string id = m.Get("id"), nonce = m.Get("nonce");
        std::string status;
        {
            std::lock_guard<std::mutex> lock(m_world->lock);
            SimCamera* cam = nullptr;
            for (SimCamera& c : m_world->cameras) {
                if (DeviceIdOf(c) == id) cam = &c;
            }
            if (!cam) return;  // for a camera of another simulator
            // A replayed order (same nonce) is refused like a wrong account.
            const bool replay =
                std::find(m_seenNonces.begin(), m_seenNonces.end(), nonce) != m_seenNonces.end();
            if (nonce.empty() || replay || m.Get("user") != cam->user ||
                !VerifyLanMessage(m, cam->password)) {
                status = "401 Unauthorized";
            } else if (m.Get("mode") == "1" && IsIpv4(m.Get("ip")) && IsIpv4(m.Get("mask")) &&
                       (m.Get("gateway").empty() || IsIpv4(m.Get("gateway")))) {
                cam->ip = m.Get("ip");
                cam->mask = m.Get("mask");
                cam->gateway = m.Get("gateway");
                if (!m.Get("dns1").empty()) cam->dns = m.Get("dns1");
                status = "200 OK";
            } else if (m.Get("mode") == "2" && PortOf(m.Get("port")) > 0) {
                cam->httpPort = PortOf(m.Get("port"));
                status = "200 OK";
            } else {
                status = "400 Bad Request";
            }
            if (!nonce.empty()) {
                m_seenNonces.push_back(nonce);
                if (m_seenNonces.size() > 256) m_seenNonces.pop_front();
            }
            Log("lansearch: camera %d network setting (mode %s): %s\n", cam->index, m.Get("mode").c_str(),
                status.c_str());
        }
        Send(LanMessage{kLanResultKind, {{"id", id}, {"nonce", nonce}, {"status", status}}});
    }

    const std::string m_groupText;
    const int m_port;
    SimWorld* m_world = nullptr;
    int m_fd = -1;
    sockaddr_in m_group{};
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
