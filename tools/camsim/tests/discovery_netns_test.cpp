// camsim started as ./run starts it, searched from outside in a private network namespace (the test
// binary runs itself again under `unshare -rn`): requests are built byte for byte as the families and
// the LAN search send them, answers are read strictly. Every camera answers with its own address and
// the port where it serves both the device protocol and HTTP, and every set shows in the next search.
#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>

#include <climits>
#include <cstring>
#include <map>

#include "finder/discovery_defaults.h"
#include "sdk/devproto/wire.h"
#include "sdk/ploven/ploven.h"
#include "sdk/tunmar/tunmar.h"
#include "tools/camsim/tests/sim_process.h"

namespace {

bool InsideNamespace() {
    return getenv("CAMSIM_NETNS_CHILD") != nullptr;
}

// A UDP socket as the finder's components have them: bound to a port on every address, shared.
class CUdp {
  public:
    // On `device` (sending and hearing only there), loopback by default.
    explicit CUdp(uint16_t port, const char* group = nullptr, const char* device = "lo") {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        ip_mreqn m{};
        m.imr_ifindex = static_cast<int>(if_nametoindex(device));
        bound = setsockopt(m_fd, SOL_SOCKET, SO_BINDTODEVICE, device, strlen(device)) == 0;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        bound &= bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &m, sizeof m);
        if (group) {
            inet_pton(AF_INET, group, &m.imr_multiaddr);
            bound &= setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
        }
    }
    ~CUdp() { close(m_fd); }
    void Send(const std::string& bytes, const char* host, uint16_t port) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, host, &to.sin_addr);
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Datagrams that arrive within `ms` and contain `mark`.
    std::vector<std::string> Collect(const std::string& mark, int ms = 600) const {
        std::vector<std::string> got;
        char buffer[4096];
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count());
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) return got;
            ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            std::string d(buffer, n > 0 ? static_cast<size_t>(n) : 0);
            if (d.find(mark) != std::string::npos) got.push_back(d);
        }
    }
    bool bound = false;

  private:
    int m_fd = -1;
};

constexpr const char* kBroadcast = finder_wire::kLimitedBroadcast;
constexpr const char* kGroup = finder_wire::kJ3Group;

std::string Field(const std::string& d, size_t at, size_t size) {
    std::string f = d.substr(at, size);
    return f.substr(0, f.find('\0'));
}

// "-key value" or "Key=value" lines of a text answer.
std::string LineValue(const std::string& text, const std::string& prefix) {
    size_t at = text.find("\n" + prefix);
    if (at == std::string::npos) return {};
    at += prefix.size() + 1;
    return text.substr(at, text.find('\r', at) - at);
}

std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> items;
    size_t pos = 0;
    for (;;) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma - pos);
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
            item = item.substr(1, item.size() - 2);
        items.push_back(item);
        if (comma == std::string::npos) return items;
        pos = comma + 1;
    }
}

// --- the five families' searches: camera address -> (HTTP port, name) ---
using Found = std::map<std::string, std::pair<int, std::string>>;

Found SearchG(const CUdp& udp = CUdp(finder_wire::kGPort)) {
    std::string search("MO_I\0\0\0\0\0\0\0\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\x01", 27);
    udp.Send(search, kBroadcast, finder_wire::kGPort);
    Found found;
    for (const std::string& d : udp.Collect("MO_I")) {
        if (d.size() != 23 + 195 || d[4] != 1) continue;
        char ip[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, d.data() + 57, ip, sizeof ip);
        found[ip] = {static_cast<unsigned char>(d[85]) << 8 | static_cast<unsigned char>(d[86]),
                     Field(d, 36, 21)};
    }
    return found;
}

Found SearchG2(const CUdp& send, const CUdp& receive) {
    send.Send("TARVIKQUERY,0", kBroadcast, finder_wire::kG2DevicePort);
    Found found;
    for (const std::string& d : receive.Collect("TARVIKREPLY,0,")) {
        std::vector<std::string> it = Items(d);
        if (it.size() < 17) continue;
        size_t colon = it[3].find(':');
        found[it[3].substr(0, colon)] = {atoi(it[3].c_str() + colon + 1), it[6]};
    }
    return found;
}

std::string J3Request(const std::string& first, const std::string& cseq, const std::string& extra,
                      const std::string& body) {
    return first + "\r\nCSeq:" + cseq + "\r\nClient-ID:probe-0123\r\nAccept-Type:text/YMP\r\n" + extra +
           "Content-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Found SearchJ3(const CUdp& send, const CUdp& receive, std::map<std::string, std::string>* ids = nullptr) {
    send.Send(J3Request("SEARCH * YMS/1.0", "1", "", ""), kGroup, finder_wire::kJ3Port);
    Found found;
    for (const std::string& d : receive.Collect("YMS/1.0 200 OK")) {
        if (d.find("probe-0123") == std::string::npos) continue;
        std::string ip = LineValue(d, "IP=");
        found[ip] = {atoi(LineValue(d, "Http-Port=").c_str()), LineValue(d, "Device-Name=")};
        if (ids) (*ids)[ip] = LineValue(d, "Device-ID=");
    }
    return found;
}

Found SearchJ6(std::map<std::string, std::string>* identities = nullptr) {
    CUdp udp(finder_wire::kJ6LocalPort);
    udp.Send(std::string("\x10\x10\x01\x0F\0\0\0\0", 8), kBroadcast, finder_wire::kJ6DevicePort);
    Found found;
    for (const std::string& d : udp.Collect("\x10\x10\x01\x8F")) {
        if (d.size() != 140 || d[8] != 0 || d[9] != 0) continue;
        std::string id = d.substr(12, 128), ip = Field(id, 0, 16);
        found[ip] = {static_cast<unsigned char>(id[80]) | static_cast<unsigned char>(id[81]) << 8,
                     Field(id, 104, 24)};
        if (identities) (*identities)[ip] = id;
    }
    return found;
}

Found SearchJ7(const CUdp& udp, std::map<std::string, std::string>* serials = nullptr) {
    udp.Send("SEARCH * CTP/1.0\r\nFrom:0.0.0.0\r\n", kBroadcast, finder_wire::kJ7Port);
    Found found;
    for (const std::string& d : udp.Collect("REPLY * CTP/1.0")) {
        std::string ip = LineValue(d, "-ip ");
        found[ip] = {atoi(LineValue(d, "-portctp ").c_str()), LineValue(d, "-name ")};
        if (serials) (*serials)[ip] = LineValue(d, "-sn ");
    }
    return found;
}

// The first line of the answer to "GET /"; empty when nobody answers.
std::string HttpStatusLine(const char* host, uint16_t port) {
    int fd = devproto::ConnectTcp(host, port, 2000);
    if (fd < 0) return {};
    const std::string get = "GET / HTTP/1.1\r\nHost: " + std::string(host) + "\r\n\r\n";
    send(fd, get.data(), get.size(), MSG_NOSIGNAL);
    char page[512] = {};
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 3000) > 0) recv(fd, page, sizeof page - 1, 0);
    close(fd);
    std::string text = page;
    return text.substr(0, text.find("\r\n"));
}

// --- the LAN search through the library ---
struct LanSeen : CWaiter {
    std::map<std::string, LAN_SEARCH_REPLY> byIp;
    std::vector<std::string> results;
};

int OnLanReply(int, int, const LAN_SEARCH_REPLY* r, intptr_t user) {
    auto* seen = reinterpret_cast<LanSeen*>(user);
    seen->Update([&] { seen->byIp[r->net.ip] = *r; });
    return 0;
}

int OnLanCommand(int, const char* text, int, intptr_t user) {
    auto* seen = reinterpret_cast<LanSeen*>(user);
    seen->Update([&] { seen->results.push_back(text); });
    return 0;
}

const Found kStarted = {{"127.0.0.11", {37777, "Camera 0"}}, {"127.0.0.12", {37778, "Camera 1"}}};

}  // namespace

// Runs the child test `child` in a new network namespace with loopback up and, for the LAN
// interface test, a pair of linked interfaces v0 and v1 (a LAN to itself).
static void RunInNamespace(const std::string& child) {
    if (system("unshare -rn true >/dev/null 2>&1") != 0 || system("command -v ip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "user and network namespaces (unshare -rn) or iproute2 are not available here";
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string cmd = std::string("CAMSIM_NETNS_CHILD=1 unshare -rn sh -c '") +
                      "ip link set lo up && ip link set lo multicast on && "
                      "ip route add broadcast 255.255.255.255 dev lo table local && "
                      "ip link add v0 type veth peer name v1 && ip link set v0 up && ip link set v1 up && "
                      "ip addr add 10.9.0.1/24 dev v0 && ip addr add 10.9.0.2/24 dev v1 && "
                      // both ends are this host's: take datagrams from its own addresses
                      "echo 1 >/proc/sys/net/ipv4/conf/v0/accept_local && "
                      "echo 1 >/proc/sys/net/ipv4/conf/v1/accept_local && "
                      "exec \"$0\" --gtest_also_run_disabled_tests --gtest_filter=CamsimNetns.DISABLED_" +
                      child + "' '" + self + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(CamsimNetns, AnswersEveryFamilyAndTheLanSearchAsRunStartsIt) {
    RunInNamespace("Child");
}

TEST(CamsimNetns, AnswersOtherInterfacesOnlyWhenNamed) {
    RunInNamespace("LanInterface");
}

// Runs only inside the namespace made above.
TEST(CamsimNetns, DISABLED_Child) {
    ASSERT_TRUE(InsideNamespace());
    const std::string control = "/tmp/camsim-netns-" + std::to_string(getpid()) + ".sock";
    CChild sim({"--cameras", "2", "--base-port", "37777", "--control", control});
    ASSERT_TRUE(sim.Started());
    ASSERT_TRUE(sim.WaitLine("camsim discovery: listening")) << sim.Output();
    ASSERT_TRUE(sim.WaitLine("lansearch: answering")) << sim.Output();

    CUdp g2Send(finder_wire::kG2SendPort), g2Receive(finder_wire::kG2ReplyPort);
    CUdp j3Send(finder_wire::kJ3SendPort), j3Receive(finder_wire::kJ3Port, kGroup);
    CUdp j7(finder_wire::kJ7Port);
    ASSERT_TRUE(g2Send.bound && g2Receive.bound && j3Send.bound && j3Receive.bound && j7.bound);
    std::map<std::string, std::string> j3Ids, j6Ids, j7Serials;
    EXPECT_EQ(SearchG(), kStarted);
    EXPECT_EQ(SearchG2(g2Send, g2Receive), kStarted);
    EXPECT_EQ(SearchJ3(j3Send, j3Receive, &j3Ids), kStarted);
    EXPECT_EQ(SearchJ6(&j6Ids), kStarted);
    EXPECT_EQ(SearchJ7(j7, &j7Serials), kStarted);

    PLV_SetInterface("127.0.0.1");
    PLV_HANDLE search = 0;
    ASSERT_EQ(PLV_Open(kGroup, finder_wire::kJ3Port, 2, &search), 0);
    // A reply in delivery during PLV_Close may finish after it returns: the user data is never freed.
    static LanSeen& lan = *new LanSeen;
    PLV_SetReplyCallback(search, OnLanReply, reinterpret_cast<intptr_t>(&lan));
    PLV_SetCommandCallback(search, OnLanCommand, reinterpret_cast<intptr_t>(&lan));
    ASSERT_EQ(PLV_Search(search), 0);
    ASSERT_TRUE(lan.WaitFor([&] { return lan.byIp.size() == 2; }, std::chrono::seconds(5)));
    LAN_SEARCH_REPLY second;
    {
        std::lock_guard lock(lan.lock);
        EXPECT_STREQ(lan.byIp["127.0.0.11"].httpPort, "37777");
        second = lan.byIp["127.0.0.12"];
    }
    EXPECT_STREQ(second.httpPort, "37778");

    // The reported address and port serve HTTP and the device protocol.
    TM_HANDLE h = 0;
    EXPECT_EQ(TM_Login(&h, "admin", "qorbe", "127.0.0.12", 37778), 0);
    if (h) TM_Destroy(h);
    EXPECT_EQ(HttpStatusLine("127.0.0.12", 37778), "HTTP/1.1 200 OK");

    // G: the set goes by broadcast with the device ID and the account.
    std::string set(84, '\0');
    memcpy(&set[0], "MO_I", 4);
    set[4] = 2;
    set[15] = 61;
    memcpy(&set[27], "025A00000000", 12);
    memcpy(&set[40], "admin", 5);
    memcpy(&set[53], "qorbe", 5);
    const unsigned char g[] = {127, 0, 0, 31,  255, 0, 0, 0,    127,
                               0,   0, 1, 127, 0,   0, 1, 0x23, 0x8C};  // port 9100
    memcpy(&set[66], g, sizeof g);
    CUdp(finder_wire::kGPort).Send(set, kBroadcast, finder_wire::kGPort);
    EXPECT_TRUE(Eventually([] { return SearchG().count("127.0.0.31") == 1; }));
    EXPECT_EQ(SearchG()["127.0.0.31"].first, 9100);

    // G2: a refused authorisation never says "success"; an accepted one allows the set.
    auto authorise = [&](const std::string& password) {
        std::string scrambled = password;
        for (size_t i = 0; i < scrambled.size(); ++i) scrambled[i] ^= finder_wire::kG2DefaultKey[i % 8];
        g2Send.Send("TARVIKQUERY,3,02:5A:00:00:00:01,Camera 1,admin," + scrambled, kBroadcast,
                    finder_wire::kG2DevicePort);
        std::vector<std::string> answers = g2Receive.Collect("TARVIKREPLY,3,");
        return answers.size() == 1 ? answers[0] : "(" + std::to_string(answers.size()) + " answers)";
    };
    EXPECT_EQ(authorise("wrong").find("success"), std::string::npos);
    EXPECT_NE(authorise("qorbe").find("success"), std::string::npos);
    g2Send.Send(
        "TARVIKQUERY,9,02:5A:00:00:00:01,02:5A:00:00:00:01,127.0.0.32:9101,255.0.0.0,127.0.0.1,G2cam,"
        "null,null,127.0.0.1,127.0.0.2,admin,qorbe,",
        kBroadcast, finder_wire::kG2DevicePort);
    EXPECT_TRUE(Eventually([&] {
        return SearchG2(g2Send, g2Receive)["127.0.0.32"] == std::make_pair(9101, std::string("G2cam"));
    }));

    // J3: a name change of the first camera (now 127.0.0.31).
    std::string name = "dnameset set -name J3cam.";
    j3Send.Send(
        J3Request("CMD * YMS/1.0", "4",
                  "Authorization:Basic admin:qorbe\r\nDevice-ID:" + j3Ids["127.0.0.11"] + "\r\n", name) +
            "\r\n\r\n",
        kGroup, finder_wire::kJ3Port);
    EXPECT_TRUE(Eventually([&] { return SearchJ3(j3Send, j3Receive)["127.0.0.31"].second == "J3cam"; }));

    // J6: the modify request picks the camera by its identity as found.
    ASSERT_EQ(SearchJ6(&j6Ids).count("127.0.0.32"), 1u);  // the identity as the G2 set left it
    std::string identity = j6Ids["127.0.0.32"], wanted = identity;
    memset(&wanted[104], 0, 24);
    memcpy(&wanted[104], "J6cam", 5);
    std::string modify = std::string("\x10\x10\x02\x0F\0\0\x00\x01", 8) + identity + wanted;
    CUdp(finder_wire::kJ6LocalPort).Send(modify, kBroadcast, finder_wire::kJ6DevicePort);
    EXPECT_TRUE(Eventually([] { return SearchJ6()["127.0.0.32"].second == "J6cam"; }));

    // J7: setip with a wrong and then the right password; each gets its status answer.
    auto setip = [&](const std::string& password) {
        std::string body = "-sn " + j7Serials["127.0.0.11"] + "\r\n-interface 127.0.0.31\r\n-pswd " +
                           password +
                           "\r\n-dhcpen 0\r\n-ip 127.0.0.41\r\n-netmask 255.0.0.0\r\n-defgw 127.0.0.1\r\n"
                           "-name J7cam\r\n-mdns 127.0.0.1\r\n-sdns 127.0.0.1\r\n-mac 02:5A:00:00:00:00\r\n"
                           "-port 9102\r\n\r\n";
        j7.Send("CMD setip CTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                kBroadcast, finder_wire::kJ7Port);
        std::vector<std::string> status = j7.Collect("CTP/1.0 ");
        return status.empty() ? std::string() : status.back();
    };
    EXPECT_NE(setip("wrong").find("CTP/1.0 401 Unauthorized"), std::string::npos);
    EXPECT_NE(setip("qorbe").find("CTP/1.0 200 OK"), std::string::npos);
    EXPECT_EQ(SearchJ7(j7)["127.0.0.41"], std::make_pair(9102, std::string("J7cam")));

    // The LAN search: mode 1 with the secondary DNS, then mode 2.
    LAN_NET_PARAMS net{};
    strcpy(net.ip, "127.0.0.42");
    strcpy(net.mask, "255.0.0.0");
    strcpy(net.gateway, "127.0.0.1");
    strcpy(net.dns1, "127.0.0.5");
    strcpy(net.dns2, "127.0.0.6");
    LAN_CREDENTIALS who{second.deviceId, "admin", "qorbe"};
    ASSERT_EQ(PLV_SendCommand(search, &who, LAN_MODE_NETWORK, &net), 0);
    char port[32] = "9103";
    ASSERT_EQ(PLV_SendCommand(search, &who, LAN_MODE_HTTP_PORT, port), 0);
    ASSERT_TRUE(lan.WaitFor([&] { return lan.results.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(lan.results, (std::vector<std::string>{"200 OK", "200 OK"}));
    // It restarts for its new port (camsim's defaults: 3 s more where it was, 4 s silent): searched
    // until it answers from its new place.
    ASSERT_TRUE(Eventually(
        [&] {
            EXPECT_EQ(PLV_Search(search), 0);
            return lan.WaitFor([&] { return lan.byIp.count("127.0.0.42") == 1; }, std::chrono::seconds(1));
        },
        std::chrono::seconds(20)));
    {
        std::lock_guard lock(lan.lock);
        const LAN_SEARCH_REPLY& r = lan.byIp["127.0.0.42"];
        EXPECT_STREQ(r.httpPort, "9103");
        EXPECT_STREQ(r.net.dns1, "127.0.0.5");
        EXPECT_STREQ(r.net.dns2, "127.0.0.6");
    }
    PLV_Close(search);

    // Each camera now serves where its last set put it, device protocol and HTTP alike.
    EXPECT_TRUE(Eventually([] {
        TM_HANDLE moved = 0;
        bool in = TM_Login(&moved, "admin", "qorbe", "127.0.0.41", 9102) == 0;
        if (moved) TM_Destroy(moved);
        return in;
    }));
    EXPECT_TRUE(Eventually([] { return HttpStatusLine("127.0.0.42", 9103) == "HTTP/1.1 200 OK"; }));
    EXPECT_EQ(HttpStatusLine("127.0.0.12", 37778), "");  // nobody there any more
    if (HasFailure()) ADD_FAILURE() << sim.Output();
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.WaitExit(), 0);
}

TEST(CamsimNetns, DISABLED_LanInterface) {
    ASSERT_TRUE(InsideNamespace());
    // Searches leave on v0 and arrive on v1, as from another host of a LAN.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "--lan-interface v1" : "default");
        std::vector<std::string> args = {
            "--cameras", "1",         "--base-port",
            "0",         "--control", "/tmp/camsim-netns-lan-" + std::to_string(getpid()) + ".sock"};
        if (named) args.insert(args.end(), {"--lan-interface", "v1"});
        CChild sim(args);
        ASSERT_TRUE(sim.WaitLine("camsim discovery: listening")) << sim.Output();
        CUdp g(finder_wire::kGPort, nullptr, "v0");
        CUdp j3Send(finder_wire::kJ3SendPort, nullptr, "v0"), j3Receive(finder_wire::kJ3Port, kGroup, "v0");
        ASSERT_TRUE(g.bound && j3Send.bound && j3Receive.bound);
        Found found = SearchG(g), group = SearchJ3(j3Send, j3Receive);
        EXPECT_EQ(found.size(), named ? 1u : 0u);
        EXPECT_EQ(group.size(), named ? 1u : 0u);
        if (named && found.size() == 1 && group.size() == 1) {
            EXPECT_EQ(found.begin()->first, "127.0.0.11");  // the address it reports is its own
            EXPECT_EQ(group.begin()->first, "127.0.0.11");
        }
        // Loopback is answered either way.
        EXPECT_EQ(SearchG().size(), 1u);
        sim.Signal(SIGTERM);
        EXPECT_EQ(sim.WaitExit(), 0);
    }
}
