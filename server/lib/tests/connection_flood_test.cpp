// Admission of new connections. One table holds every load that has shut viewers out before, under
// every kind of setting: in each cell a viewer from another address is let in and answered without
// being held back, and its opens all stream, and a viewer's own streams all stream. Beside it, the cases
// a load cannot show.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/lib/server.h"
#include "server/lib/viewer/viewer.h"
#include "server_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

PEER_ADDR LoopbackPeer(const std::string& address) {
    PEER_ADDR peer{};
    peer.bytes[10] = peer.bytes[11] = 0xFF;
    inet_pton(AF_INET, address.c_str(), peer.bytes + 12);
    return peer;
}

// Keeps `count` connections open to the server, the i-th from from[i % from.size()], opening a new one
// as soon as the server closes one. Each sends `first` once it is connected; without it, it stays
// silent.
class CFlood {
  public:
    CFlood(uint16_t port, std::vector<std::string> from, int count, Bytes first = {})
        : m_port(port), m_from(std::move(from)), m_first(std::move(first)), m_conns(count) {
        m_thread = std::thread([this] { Run(); });
    }
    ~CFlood() {
        m_stop = true;
        m_thread.join();
        for (const Conn& c : m_conns)
            if (c.fd >= 0) close(c.fd);
    }
    // Connections the kernel has established since the start, whether or not the server took them.
    int Established() const { return m_established; }
    // Connections the server closed (or answered) since the start.
    int Closed() const { return m_closed; }

  private:
    struct Conn {
        int fd = -1;
        bool connected = false;
        size_t sent = 0;
    };

    int Open(size_t i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        // The local port is chosen at connect time, so that reconnecting at a high rate does not run
        // out of ports held by connections the server closed a moment ago.
        int one = 1;
        setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof(one));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, m_from[i % m_from.size()].c_str(), &local.sin_addr);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(m_port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
            (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 && errno != EINPROGRESS)) {
            close(fd);
            return -1;
        }
        return fd;
    }
    void Drop(Conn& c) {
        close(c.fd);
        c = Conn{};
    }
    void Run() {
        std::vector<pollfd> fds(m_conns.size());
        while (!m_stop) {
            for (size_t i = 0; i < m_conns.size(); ++i) {
                Conn& c = m_conns[i];
                if (c.fd < 0) c.fd = Open(i);
                bool wantsOut = !c.connected || c.sent < m_first.size();
                fds[i] = {c.fd, static_cast<short>(POLLIN | POLLRDHUP | (wantsOut ? POLLOUT : 0)), 0};
            }
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = 0; i < m_conns.size(); ++i) {
                Conn& c = m_conns[i];
                short ev = fds[i].revents;
                if (c.fd < 0 || ev == 0) continue;
                if (!c.connected && (ev & POLLOUT)) {
                    int err = 0;
                    socklen_t len = sizeof(err);
                    if (getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                        Drop(c);  // refused: tried again at once
                        continue;
                    }
                    c.connected = true;
                    ++m_established;
                }
                if (c.connected && c.sent < m_first.size() && (ev & POLLOUT)) {
                    ssize_t n = send(c.fd, m_first.data() + c.sent, m_first.size() - c.sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0) c.sent += static_cast<size_t>(n);
                }
                // Closed by the server, refused, or answered (a refused login): open another at once.
                if (ev & (POLLIN | POLLRDHUP | POLLERR | POLLHUP)) {
                    m_closed += c.connected ? 1 : 0;
                    Drop(c);
                }
            }
        }
    }

    uint16_t m_port;
    std::vector<std::string> m_from;
    Bytes m_first;
    std::vector<Conn> m_conns;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_established{0};
    std::atomic<int> m_closed{0};
    std::thread m_thread;
};

const char kPath[] = "D:\\MediaRecord\\2011_12_26\\192.168.1.10-80-1\\RecordNt_11_12_26_08_00_00.264";

// The first message of a stream connection.
Bytes OpenMessage(const std::string& path) {
    return Viewer::First(5, static_cast<int32_t>(path.size()), Bytes(path.begin(), path.end()));
}

// Raises the soft limit of open descriptors: the floods hold both ends of many connections in this
// process. False when the hard limit does not allow `needed`.
bool AllowDescriptors(rlim_t needed) {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
    if (r.rlim_cur >= needed) return true;
    if (r.rlim_max != RLIM_INFINITY && r.rlim_max < needed) return false;
    r.rlim_cur = needed;
    return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

class AdmissionTest : public ServerTest {
  protected:
    // Restarts the server with these [REWINDO] lines, a hook on every first message read and one on
    // every login handled.
    void Restart(const std::string& settings, std::function<void(int)> hook,
                 std::function<void(int)> loginHook = nullptr) {
        ASSERT_EQ(Rewindo_Stop(server), 0);
        std::ofstream(ini) << "[DRIVES]\nD=" << drive.string() << "\n[REWINDO]\nLISTEN=127.0.0.1\n"
                           << settings;
        ASSERT_EQ(Rewindo_LoadSettings(server, ini.c_str()), 0);
        Server()->firstMessageRead = std::move(hook);
        Server()->loginHandled = std::move(loginHook);
        port = StartOnFreePort(server);
        ASSERT_NE(port, 0);
    }
    REC_SERVER* Server() { return static_cast<REC_SERVER*>(server); }
    // Connections of this address that the server holds in their first message.
    int Held(const std::string& from) {
        PEER_ADDR peer = LoopbackPeer(from);
        std::lock_guard<std::mutex> g(Server()->lock);
        int n = 0;
        for (const auto& [fd, c] : Server()->connectionSockets) n += !c.evicted && c.peer == peer ? 1 : 0;
        return n;
    }
    int Places() {
        std::lock_guard<std::mutex> g(Server()->lock);
        return Server()->settings.maxConnections;
    }
    uint64_t Accepted() {
        std::lock_guard<std::mutex> g(Server()->lock);
        return Server()->acceptCount;
    }
    // Until the server has taken `n` connections since it started.
    bool WaitAccepted(uint64_t n) {
        for (int i = 0; i < 1000; ++i) {
            if (Accepted() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // What the hooks share with the test; members, so that they outlive every server thread.
    std::mutex lock;
    std::condition_variable cv;
    bool inHook = false, release = false, armed = false;
    int arrived = 0;
};

// ---- The table ----

// What one address does meanwhile.
enum class Load {
    Silent1000,      // 1000 silent connections, each reopened as soon as the server closes it
    Silent200Peers,  // one silent connection from each of 200 addresses, reopened likewise
    WrongLogins400,  // 400 wrong logins, its free guesses spent, each reopened likewise
    StreamsFirst16,  // a viewer connects 16 stream connections, then writes their opens
    StreamsFirst32,  // the same with 32
    OpensAtOnce16,   // a viewer's 16 opens all in the server at once
    WrongLogins2,    // two addresses with 400 waiting wrong logins each, each reopened likewise
    WrongLogins3,    // the same from three addresses
    SlowOpens16,     // 200 silent addresses, and a viewer whose 16 opens come 0.7-1.5 s after their
                     // connections
};
struct LoadRow {
    const char* name;
    Load load;
    // The other viewer never has to wait for a place: the load leaves places free, or holds them with
    // waiting logins, which make room for a newcomer from an address that holds fewer. Where silent
    // connections from many addresses take every place, it may wait until one is past the grace a
    // young connection gets.
    bool viewerNeverWaits;
};
const LoadRow kLoads[] = {
    {"OneAddress1000SilentReopened", Load::Silent1000, true},
    {"TwoHundredAddressesSilent", Load::Silent200Peers, false},
    {"OneAddress400WaitingWrongLogins", Load::WrongLogins400, true},
    {"Viewer16StreamsConnectedBeforeOpens", Load::StreamsFirst16, true},
    {"Viewer32StreamsConnectedBeforeOpens", Load::StreamsFirst32, true},
    {"Viewer16OpensAtOnce", Load::OpensAtOnce16, true},
    {"TwoAddresses400WaitingWrongLoginsEach", Load::WrongLogins2, true},
    {"ThreeAddresses400WaitingWrongLoginsEach", Load::WrongLogins3, true},
    {"TwoHundredAddressesSilentViewer16SlowOpens", Load::SlowOpens16, false},
};

struct SettingsColumn {
    const char* name;
    const char* settings;  // [REWINDO] lines
};
const SettingsColumn kColumns[] = {
    {"Defaults", ""},
    {"MaxConnections2", "MAXCONNECTIONS=2\n"},
    {"MaxPeerConnections1", "MAXPEERCONNECTIONS=1\n"},
    {"BothSmallest", "MAXCONNECTIONS=2\nMAXPEERCONNECTIONS=1\n"},
    {"Largest",
     "MAXCONNECTIONS=1024\nMAXPEERCONNECTIONS=1024\nMAXPEERSTREAMS=1024\nFIRSTMESSAGEMS=60000\n"
     "STALLSECONDS=3600\nSENDBUFFERKB=65536\n"},
};

// The names gtest shows for a cell's parameters.
void PrintTo(const LoadRow& row, std::ostream* os) {
    *os << row.name;
}
void PrintTo(const SettingsColumn& column, std::ostream* os) {
    *os << column.name;
}

// The other viewer is shut out when its connection waits for a place, or its login waits for a turn or
// is given the slow-down meant for the guessing addresses. The server's own record tells each of them
// whatever the machine's pace (a busy machine has taken most of a slow-down step between reading a login
// and answering it, so that time cannot tell). Where the viewer never has to wait for a place, its login
// is awaited for this long, so that only a viewer never answered fails on the time.
constexpr int kAnswerWaitMs = 60000;
// Where the viewer may wait for a place, only the time it waits tells: a viewer that silent connections
// shut out waits until one of them times out, so this catches it only where they may stay silent longer
// (a minute with the largest settings); a machine busy with other work (a load of 40 under the
// sanitizers) has answered in just over five seconds.
constexpr int kPromptMs = 9000;
constexpr int kRecordings = 32;
const char kLoadAddress[] = "127.0.0.5";
const char* const kLoadAddresses[] = {kLoadAddress, "127.0.0.6", "127.0.0.8"};
const char kStreamViewer[] = "127.0.0.7";
const char kOtherViewer[] = "127.0.0.1";

class AdmissionTable : public AdmissionTest,
                       public ::testing::WithParamInterface<std::tuple<LoadRow, SettingsColumn>> {
  protected:
    void SetUp() override {
        AdmissionTest::SetUp();
        ASSERT_TRUE(AllowDescriptors(4096)) << "the floods need 4096 open descriptors";
        file = MakeContainer(20, 1000);
        for (int i = 0; i < kRecordings; ++i) {
            char name[64];
            snprintf(name, sizeof(name), "RecordNt_11_12_26_08_%02d_00.264", i);
            paths.push_back(AddRecording("2011_12_26", "192.168.1.10-80-1", name, file));
        }
    }

    // From another address than the load: a login answered without being held back, a device list, four
    // recordings opened together that all stream, and the session still answering after them. Three
    // rounds, so that the session outlives the newcomers that came meanwhile, and more until
    // `lastingMs` have passed, for a load whose hold grows as it lasts.
    void OtherViewerIsServed(int lastingMs = 0) {
        const bool neverWaits = std::get<0>(GetParam()).viewerNeverWaits;
        const int answerMs = neverWaits ? kAnswerWaitMs : kPromptMs;
        auto begun = Clock::now();
        for (int round = 0; round < 3 || MsSince(begun) < lastingMs; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            Viewer session;
            Reply r;
            auto start = Clock::now();
            bool answered = session.Connect(port, kOtherViewer, answerMs) &&
                            session.Send(Viewer::First(1, 64, Viewer::LoginPayload("admin", "secret"))) &&
                            session.ReadReply(&r, answerMs);
            int64_t took = MsSince(start);
            ASSERT_TRUE(answered && took <= answerMs)
                << "no answer to the login within " << took << " ms; " << ViewerRecord();
            ASSERT_EQ(r.value, 0);
            ASSERT_NO_FATAL_FAILURE(ViewerWasNotHeld(round + 1, neverWaits));
            ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));
            EXPECT_EQ(Viewer::DeviceNames(r), std::vector<std::string>{"192.168.1.10-80-1"});
            std::vector<std::unique_ptr<Viewer>> streams;
            for (int i = 0; i < 4; ++i) {
                streams.push_back(std::make_unique<Viewer>());
                ASSERT_TRUE(streams.back()->Connect(port, kOtherViewer));
                ASSERT_TRUE(streams.back()->Send(OpenMessage(paths[i])));
            }
            for (auto& stream : streams) {
                ASSERT_TRUE(stream->ReadReply(&r));
                ASSERT_EQ(r.value, 0);
                EXPECT_EQ(stream->ReadToEnd(), file);
            }
            ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));
            EXPECT_EQ(r.command, 3);
            ASSERT_NO_FATAL_FAILURE(ViewerWasNotHeld(round + 1, neverWaits));  // and its opens
        }
    }

    // Around `inner`: adds up how many times the listener waited for a place before it took a connection
    // of the other viewer's address.
    std::function<void(int)> WatchViewer(std::function<void(int)> inner) {
        return [this, inner = std::move(inner)](int socket) {
            if (PeerOf(socket) == LoopbackPeer(kOtherViewer)) {
                int waits;
                {
                    std::lock_guard<std::mutex> g(Server()->lock);
                    waits = Server()->connectionSockets.At(socket).placeWaits;
                }
                std::lock_guard<std::mutex> g(seenLock);
                viewerPlaceWaits += waits;
            }
            if (inner) inner(socket);
        };
    }
    // Notes what held back each login of the other viewer's address.
    std::function<void(int)> WatchViewerLogins() {
        return [this](int socket) {
            if (PeerOf(socket) != LoopbackPeer(kOtherViewer)) return;
            PENDING_CONNECTION held;
            {
                std::lock_guard<std::mutex> g(Server()->lock);
                held = Server()->connectionSockets.At(socket);
            }
            std::lock_guard<std::mutex> g(seenLock);
            viewerLogins.push_back(held);
            seenCv.notify_all();
        };
    }
    // The viewer's `logins`-th login neither waited for its turn nor was slowed down, and, where its
    // address never has to wait, no connection of it has waited for a place.
    void ViewerWasNotHeld(size_t logins, bool neverWaits) {
        std::unique_lock<std::mutex> lk(seenLock);
        // The server tells of a login once its answer is sent, so the answer may arrive first.
        ASSERT_TRUE(seenCv.wait_for(lk, std::chrono::milliseconds(kAnswerWaitMs),
                                    [&] { return viewerLogins.size() >= logins; }))
            << viewerLogins.size() << " logins handled";
        const PENDING_CONNECTION& login = viewerLogins[logins - 1];
        ASSERT_EQ(login.turnWaits, 0) << "times the login waited for its turn";
        ASSERT_EQ(login.slowDown.count(), 0) << "ms of slow-down given to the login";
        if (neverWaits) {
            ASSERT_EQ(viewerPlaceWaits, 0) << "times the viewer's connections waited for a place";
        }
    }
    std::string ViewerRecord() {
        std::lock_guard<std::mutex> g(seenLock);
        return std::to_string(viewerPlaceWaits) + " waits for a place, " +
               std::to_string(viewerLogins.size()) + " logins handled";
    }

    // Starts a flood of `count` connections and waits until it is under way: all of them established and
    // the server through their first burst (`held` of them taken, the rest closed), since a viewer
    // right behind a burst waits for it whatever the rules; then until the held ones are older than
    // the grace a young connection gets before it may go to make room. A server that never gets
    // through the burst is left to the viewer's check.
    std::unique_ptr<CFlood> Flood(std::vector<std::string> from, int count, int held, Bytes first = {}) {
        uint64_t before = Accepted();
        auto flood = std::make_unique<CFlood>(port, std::move(from), count, std::move(first));
        auto start = Clock::now();
        while (MsSince(start) < 20000 &&
               (flood->Established() < count || Accepted() < before + held || flood->Closed() < count - held))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return flood;
    }

    // A viewer from its own address logged in as `session`, with `count` stream connections connected and
    // no open written yet.
    void ConnectedStreams(Viewer& session, int count, std::vector<std::unique_ptr<Viewer>>* streams) {
        Reply r;
        ASSERT_TRUE(session.Login(port, "admin", "secret", &r, kStreamViewer));
        ASSERT_EQ(r.value, 0);
        for (int i = 0; i < count; ++i) {
            streams->push_back(std::make_unique<Viewer>());
            ASSERT_TRUE(streams->back()->Connect(port, kStreamViewer));
        }
    }
    // How many of the streams were opened and brought their whole file.
    int Streamed(const std::vector<std::unique_ptr<Viewer>>& streams) {
        int streamed = 0;
        Reply r;
        for (auto& stream : streams)
            streamed += stream->ReadReply(&r) && r.value == 0 && stream->ReadToEnd() == file ? 1 : 0;
        return streamed;
    }

    // A viewer from its own address logs in, connects `count` stream connections, and only then writes
    // their opens; the other viewer is served meanwhile, and every stream brings its whole file.
    void StreamsConnectedBeforeOpens(int count) {
        Viewer session;
        std::vector<std::unique_ptr<Viewer>> streams;
        ASSERT_NO_FATAL_FAILURE(ConnectedStreams(session, count, &streams));
        for (int i = 0; i < count; ++i) ASSERT_TRUE(streams[i]->Send(OpenMessage(paths[i])));
        OtherViewerIsServed();
        EXPECT_EQ(Streamed(streams), count);
    }

    // A viewer on a slow link: logged in, it connects 16 stream connections while every place may be
    // taken, and writes each open 0.7 to 1.5 s after. The other viewer is served meanwhile, and every
    // stream brings its whole file.
    void SlowOpens() {
        constexpr int kStreams = 16;
        Viewer session;
        std::vector<std::unique_ptr<Viewer>> streams;
        ASSERT_NO_FATAL_FAILURE(ConnectedStreams(session, kStreams, &streams));
        auto connected = Clock::now();
        for (int i = 0; i < kStreams; ++i) {
            std::this_thread::sleep_until(connected +
                                          std::chrono::milliseconds(700 + 800 * i / (kStreams - 1)));
            // A write the server shut down beforehand may still succeed: the reply tells.
            streams[i]->Send(OpenMessage(paths[i]));
        }
        EXPECT_EQ(Streamed(streams), kStreams);
        OtherViewerIsServed();
    }

    // Wrong logins from each of `addresses`, 400 apiece, each reopened once answered: their free
    // guesses spent, every further guess waits a second or more before it is checked (longer as they
    // go on), so the guesses pile up waiting. The other viewer is served until the guesses have waited
    // the longest slow-down and more, as the places they hold are held longer while it grows.
    void WaitingWrongLogins(int addresses) {
        std::vector<std::string> from;
        for (int a = 0; a < addresses; ++a) {
            from.push_back(kLoadAddresses[a]);
            for (int i = 0; i < CLoginThrottle::kFreeFailures; ++i) {
                Viewer v;
                Reply r;
                ASSERT_TRUE(v.Login(port, "admin", "wrong", &r, kLoadAddresses[a]));
                ASSERT_EQ(r.value, SRV_ERR_AUTH_FAILED);
            }
        }
        const int count = 400 * addresses;
        auto flood = Flood(from, count, std::min({count, Places(), addresses * (Places() / 2)}),
                           Viewer::First(1, 64, Viewer::LoginPayload("admin", "guess")));
        OtherViewerIsServed(static_cast<int>(CLoginThrottle::kMaxDelay.count()) + 2000);
        for (const std::string& address : from) EXPECT_LE(Held(address), Places() / 2) << address;
    }

    // 16 opens of one viewer, every one held once its first message is read until all 16 are in the
    // server together; the other viewer is served meanwhile. Then 16 threads open at once, with nothing
    // held back, round after round.
    void OpensAtOnce() {
        constexpr int kOpens = 16;
        Viewer session;
        Reply r;
        ASSERT_TRUE(session.Login(port, "admin", "secret", &r, kStreamViewer));
        ASSERT_EQ(r.value, 0);
        {
            std::lock_guard<std::mutex> g(lock);
            armed = true;
        }
        std::vector<std::unique_ptr<Viewer>> streams;
        for (int i = 0; i < kOpens; ++i) {
            streams.push_back(std::make_unique<Viewer>());
            ASSERT_TRUE(streams.back()->Connect(port, kStreamViewer));
            ASSERT_TRUE(streams.back()->Send(OpenMessage(paths[i])));
        }
        {
            std::unique_lock<std::mutex> lk(lock);
            EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return arrived >= kOpens; }))
                << arrived;
        }
        OtherViewerIsServed();
        for (int i = 0; i < kOpens; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(streams[i]->ReadReply(&r));
            EXPECT_EQ(r.command, 5);
            EXPECT_EQ(r.value, 0);
            EXPECT_EQ(streams[i]->ReadToEnd(), file);
        }
        {
            std::lock_guard<std::mutex> g(lock);
            armed = false;
        }
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // The session is kept busy, as a viewer must, so that it outlives the rounds however slowly
            // they run: streams are for logged-in viewers.
            ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));
            std::atomic<int> answered{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < kOpens; ++i) {
                threads.emplace_back([&, i] {
                    Viewer v;
                    Reply reply;
                    if (v.Open(port, paths[i], &reply, 5, kStreamViewer) && reply.value == 0 &&
                        v.ReadToEnd() == file)
                        ++answered;
                });
            }
            for (auto& t : threads) t.join();
            ASSERT_EQ(answered, kOpens);
        }
    }

    // Holds the first messages of the stream viewer's address while armed, until all 16 have arrived
    // (or a failing test gives up).
    std::function<void(int)> HoldStreamViewerOpens() {
        return [this](int socket) {
            if (PeerOf(socket) != LoopbackPeer(kStreamViewer)) return;
            std::unique_lock<std::mutex> lk(lock);
            if (!armed) return;
            ++arrived;
            cv.notify_all();
            cv.wait_for(lk, std::chrono::seconds(10), [&] { return arrived >= 16; });
        };
    }

    Bytes file;
    std::vector<std::string> paths;
    // What the hooks saw of the other viewer's address.
    std::mutex seenLock;
    std::condition_variable seenCv;
    int viewerPlaceWaits = 0;
    std::vector<PENDING_CONNECTION> viewerLogins;  // as each was handled
};

TEST_P(AdmissionTable, AnotherAddressIsServedAndEveryOpenStreams) {
    const auto& [row, column] = GetParam();
    Restart(column.settings, WatchViewer(row.load == Load::OpensAtOnce16 ? HoldStreamViewerOpens() : nullptr),
            WatchViewerLogins());
    switch (row.load) {
        case Load::Silent1000: {
            auto flood = Flood({kLoadAddress}, 1000, std::min(1000, Places() / 2));
            OtherViewerIsServed();
            EXPECT_LE(Held(kLoadAddress), Places() / 2);
            break;
        }
        case Load::Silent200Peers: {
            std::vector<std::string> from;
            for (int i = 1; i <= 200; ++i) from.push_back("127.0.1." + std::to_string(i));
            auto flood = Flood(from, 200, std::min(200, Places()));
            OtherViewerIsServed();
            break;
        }
        case Load::WrongLogins400: {
            // Its free guesses spent, every further guess waits a second or more before it is checked,
            // so the guesses pile up waiting.
            for (int i = 0; i < CLoginThrottle::kFreeFailures; ++i) {
                Viewer v;
                Reply r;
                ASSERT_TRUE(v.Login(port, "admin", "wrong", &r, kLoadAddress));
                ASSERT_EQ(r.value, SRV_ERR_AUTH_FAILED);
            }
            auto flood = Flood({kLoadAddress}, 400, std::min(400, Places() / 2),
                               Viewer::First(1, 64, Viewer::LoginPayload("admin", "guess")));
            OtherViewerIsServed();
            EXPECT_LE(Held(kLoadAddress), Places() / 2);
            break;
        }
        case Load::StreamsFirst16:
            StreamsConnectedBeforeOpens(16);
            break;
        case Load::StreamsFirst32:
            StreamsConnectedBeforeOpens(32);
            break;
        case Load::OpensAtOnce16:
            OpensAtOnce();
            break;
        case Load::WrongLogins2:
            WaitingWrongLogins(2);
            break;
        case Load::WrongLogins3:
            WaitingWrongLogins(3);
            break;
        case Load::SlowOpens16: {
            std::vector<std::string> from;
            for (int i = 1; i <= 200; ++i) from.push_back("127.0.1." + std::to_string(i));
            auto flood = Flood(from, 200, std::min(200, Places()));
            SlowOpens();
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LoadsBySettings, AdmissionTable,
                         ::testing::Combine(::testing::ValuesIn(kLoads), ::testing::ValuesIn(kColumns)),
                         [](const ::testing::TestParamInfo<AdmissionTable::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---- Beside the table ----

// A newcomer finds every place taken while a login's first message has just been taken from its socket
// (nothing waits there any more): the login is not the one shut down to make room, it is answered; a
// connection that has really said nothing is.
TEST_F(AdmissionTest, FirstMessageBeingReadIsNeverShutDownToMakeRoom) {
    Restart("MAXCONNECTIONS=1\nFIRSTMESSAGEMS=5000\n", [this](int) {
        std::unique_lock<std::mutex> lk(lock);
        inHook = true;
        cv.notify_all();
        cv.wait_for(lk, std::chrono::seconds(10), [&] { return release; });
    });
    Viewer login;
    ASSERT_TRUE(login.Connect(port));
    ASSERT_TRUE(login.Send(Viewer::First(1, 64, Viewer::LoginPayload("admin", "secret"))));
    {
        std::unique_lock<std::mutex> lk(lock);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return inHook; }));
    }
    // Older than any grace a young connection gets, so only what it is doing keeps it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The silent one first, then enough fillers (each address within its share) to take every place.
    const int places = Places();
    Viewer silent;
    ASSERT_TRUE(silent.Connect(port, "127.0.0.3"));
    ASSERT_TRUE(WaitAccepted(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::vector<std::unique_ptr<Viewer>> fillers;
    for (int i = 0; i < places - 2; ++i) {
        fillers.push_back(std::make_unique<Viewer>());
        ASSERT_TRUE(fillers.back()->Connect(port, i % 2 ? "127.0.0.8" : "127.0.0.9"));
    }
    ASSERT_TRUE(WaitAccepted(places));
    Viewer newcomer;
    ASSERT_TRUE(newcomer.Connect(port, "127.0.0.4"));
    ASSERT_TRUE(WaitAccepted(places + 1));
    {
        std::lock_guard<std::mutex> g(lock);
        release = true;
        cv.notify_all();
    }
    Reply r;
    ASSERT_TRUE(login.ReadReply(&r, 5000));
    EXPECT_EQ(r.command, 1);
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(silent.ClosedWithin(5000));  // the oldest silent one made room for the newcomer
    EXPECT_TRUE(newcomer.SilentFor(200));
}

// Every number of the section out of its range, as an administrator's "no limit" (the largest number),
// a negative number or 0: each is taken as the nearest end of its range, the limits that follow from
// them do not overflow, and the server still answers a login and streams.
TEST_F(AdmissionTest, OutOfRangeSettingsAreClampedAndTheServerStillServes) {
    Bytes file = MakeContainer(20, 1000);
    AddRecording("2011_12_26", "192.168.1.10-80-1", "RecordNt_11_12_26_08_00_00.264", file);
    const SERVER_SETTINGS highest = [] {
        SERVER_SETTINGS s;
        s.maxConnections = s.maxPeerConnections = s.maxPeerStreams = 1024;
        s.firstMessageMs = 60000;
        s.stallSeconds = 3600;
        s.sendBufferKb = 65536;
        return s;
    }();
    const SERVER_SETTINGS lowest = [] {
        SERVER_SETTINGS s;
        s.maxConnections = 128;
        s.maxPeerConnections = s.maxPeerStreams = 1;
        s.firstMessageMs = 100;
        s.stallSeconds = 1;
        s.sendBufferKb = 0;
        return s;
    }();
    const struct {
        const char* value;
        const SERVER_SETTINGS& expected;
    } rows[] = {{"2147483647", highest}, {"-2147483648", lowest}, {"0", lowest}, {"-1", lowest}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        std::string settings;
        const char* const keys[] = {"MAXCONNECTIONS", "FIRSTMESSAGEMS", "MAXPEERCONNECTIONS",
                                    "MAXPEERSTREAMS", "STALLSECONDS",   "SENDBUFFERKB"};
        for (const char* key : keys) settings += std::string(key) + "=" + row.value + "\n";
        testing::internal::CaptureStderr();
        Restart(settings, nullptr);
        const std::string said = testing::internal::GetCapturedStderr();
        {
            std::lock_guard<std::mutex> g(Server()->lock);
            const SERVER_SETTINGS& got = Server()->settings;
            // Each number read as another is named once; one read as written is not.
            const int written =
                static_cast<int>(std::clamp<long long>(std::stoll(row.value), INT_MIN, INT_MAX));
            const int read[] = {got.maxConnections, got.firstMessageMs, got.maxPeerConnections,
                                got.maxPeerStreams, got.stallSeconds,   got.sendBufferKb};
            for (size_t i = 0; i < std::size(keys); ++i) {
                const std::string line =
                    std::string("[REWINDO] ") + keys[i] + "=" + row.value + " is outside ";
                const size_t at = said.find(line);
                EXPECT_EQ(at != std::string::npos, read[i] != written) << keys[i] << "\n" << said;
                if (at != std::string::npos) {
                    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << keys[i] << " named twice";
                }
            }
            EXPECT_EQ(got.maxConnections, row.expected.maxConnections);
            EXPECT_EQ(got.firstMessageMs, row.expected.firstMessageMs);
            EXPECT_EQ(got.maxPeerConnections, row.expected.maxPeerConnections);
            EXPECT_EQ(got.maxPeerStreams, row.expected.maxPeerStreams);
            EXPECT_EQ(got.stallSeconds, row.expected.stallSeconds);
            EXPECT_EQ(got.sendBufferKb, row.expected.sendBufferKb);
        }
        Viewer session, stream;
        Reply r;
        ASSERT_TRUE(session.Login(port, "admin", "secret", &r));
        EXPECT_EQ(r.value, 0);
        ASSERT_TRUE(stream.Open(port, kPath, &r));
        ASSERT_EQ(r.value, 0);
        EXPECT_EQ(stream.ReadToEnd(), file);
    }
}

// The administrator's MAXCONNECTIONS=2 runs as 128: the log names it, on one line, and the numbers
// read as written are not mentioned.
TEST_F(AdmissionTest, ASettingReadAsAnotherNumberIsNamed) {
    testing::internal::CaptureStderr();
    Restart("MAXCONNECTIONS=2\nMAXPEERCONNECTIONS=1\nFIRSTMESSAGEMS=2000\n", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Rewindo: [REWINDO] MAXCONNECTIONS=2 is outside 128 to 1024 and is read as 128\n");
    EXPECT_EQ(Places(), 128);
}

// Every place is taken by first messages being answered, so the listener takes nobody: hundreds of
// newcomers wait in the kernel's queue, none of them turned away at the door, and the viewer among them
// is answered once room comes.
TEST_F(AdmissionTest, NewcomersWaitInTheKernelsQueueWhileEveryPlaceIsTaken) {
    Restart("MAXCONNECTIONS=1\nFIRSTMESSAGEMS=5000\n", [this](int) {
        std::unique_lock<std::mutex> lk(lock);
        ++arrived;
        cv.notify_all();
        cv.wait_for(lk, std::chrono::seconds(10), [&] { return release; });
    });
    // Every place held by an open (refused: its address has no session), from four addresses, each
    // within its share.
    const int places = Places();
    std::vector<std::unique_ptr<Viewer>> holders;
    for (int i = 0; i < places; ++i) {
        auto v = std::make_unique<Viewer>();
        ASSERT_TRUE(v->Connect(port, ("127.0.0." + std::to_string(21 + i % 4)).c_str()));
        ASSERT_TRUE(v->Send(OpenMessage(kPath)));
        holders.push_back(std::move(v));
    }
    {
        std::unique_lock<std::mutex> lk(lock);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return arrived == places; })) << arrived;
    }
    // Far more newcomers than a short queue holds, then the viewer: the kernel establishes each
    // connection although the listener takes none of them.
    std::vector<std::unique_ptr<Viewer>> newcomers;
    for (int i = 0; i < 300; ++i) {
        auto v = std::make_unique<Viewer>();
        ASSERT_TRUE(v->Connect(port, "127.0.0.30", 3000)) << i;
        newcomers.push_back(std::move(v));
    }
    Viewer viewer;
    ASSERT_TRUE(viewer.Connect(port, "127.0.0.1", 3000));
    ASSERT_TRUE(viewer.Send(Viewer::First(1, 64, Viewer::LoginPayload("admin", "secret"))));
    newcomers.clear();  // they leave; the viewer waits its turn behind them
    {
        std::lock_guard<std::mutex> g(lock);
        release = true;
        cv.notify_all();
    }
    Reply r;
    ASSERT_TRUE(viewer.ReadReply(&r));
    EXPECT_EQ(r.command, 1);
    EXPECT_EQ(r.value, 0);
    for (auto& holder : holders) {
        ASSERT_TRUE(holder->ReadReply(&r));
        EXPECT_EQ(r.command, 5);
        EXPECT_EQ(r.value, SRV_ERR_INVALID_ARG);
    }
}

}  // namespace
