// Admission of new connections: connections that never speak, from many addresses, against a viewer
// that still logs in, lists and streams; connections that speak at once are all answered.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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

// Keeps one silent connection open from each of `count` loopback addresses (127.0.0.10 on), opening a
// new one as soon as the server closes one.
class CSilentFlood {
  public:
    CSilentFlood(uint16_t port, int count) : m_port(port), m_fds(count, -1) {
        m_thread = std::thread([this] { Run(); });
    }
    ~CSilentFlood() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0) close(fd);
    }
    int Reopened() const { return m_reopened; }

  private:
    int Open(int i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 9 + static_cast<uint32_t>(i));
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
    void Run() {
        while (!m_stop) {
            std::vector<pollfd> fds;
            for (size_t i = 0; i < m_fds.size(); ++i) {
                if (m_fds[i] < 0) m_fds[i] = Open(static_cast<int>(i));
                fds.push_back({m_fds[i], POLLIN | POLLRDHUP, 0});
            }
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                close(m_fds[i]);  // closed by the server (or refused): open another at once
                m_fds[i] = -1;
                ++m_reopened;
            }
        }
    }

    uint16_t m_port;
    std::vector<int> m_fds;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_reopened{0};
    std::thread m_thread;
};

const char kPath[] = "D:\\MediaRecord\\2011_12_26\\192.168.1.10-80-1\\RecordNt_11_12_26_08_00_00.264";

// 200 silent connections from 200 addresses, against 64 places for silent connections: the table is
// full all the time, yet a viewer's connections are taken, its session stays, and its stream runs to the
// end.
TEST_F(ServerTest, SilentConnectionsFromManyAddressesLeaveRoomForAViewer) {
    Bytes file = MakeContainer(200, 4000);
    AddRecording("2011_12_26", "192.168.1.10-80-1", "RecordNt_11_12_26_08_00_00.264", file);
    CSilentFlood flood(port, 200);
    // Until the flood fills the table and the server has begun closing its connections.
    for (int i = 0; i < 1000 && flood.Reopened() < 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(flood.Reopened(), 200);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Viewer session, stream;
        Reply r;
        ASSERT_TRUE(session.Login(port, "admin", "secret", &r));
        EXPECT_EQ(r.value, 0);
        ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));
        EXPECT_EQ(Viewer::DeviceNames(r), std::vector<std::string>{"192.168.1.10-80-1"});
        ASSERT_TRUE(stream.Open(port, kPath, &r));
        ASSERT_EQ(r.value, 0);
        EXPECT_EQ(stream.ReadToEnd(), file);
        // The session outlived all the newcomers that came meanwhile.
        ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));
        EXPECT_EQ(r.command, 3);
    }
}

class AdmissionTest : public ServerTest {
  protected:
    // Restarts the server with these [REWINDO] lines and a hook on every first message read.
    void Restart(const std::string& settings, std::function<void(int)> hook) {
        ASSERT_EQ(Rewindo_Stop(server), 0);
        std::ofstream(ini) << "[DRIVES]\nD=" << drive.string() << "\n[REWINDO]\nLISTEN=127.0.0.1\n"
                           << settings;
        ASSERT_EQ(Rewindo_LoadSettings(server, ini.c_str()), 0);
        Server()->firstMessageRead = std::move(hook);
        port = StartOnFreePort(server);
        ASSERT_NE(port, 0);
    }
    REC_SERVER* Server() { return static_cast<REC_SERVER*>(server); }
    // Logins from this loopback address waiting their turn or being checked: what its share bounds.
    // (A newcomer accepted before its bytes arrived is counted once its thread has read it.)
    int HeldLogins(const char* from) {
        PEER_ADDR peer{};
        peer.bytes[10] = peer.bytes[11] = 0xFF;
        inet_pton(AF_INET, from, peer.bytes + 12);
        std::lock_guard<std::mutex> g(Server()->lock);
        int n = 0;
        for (const auto& [fd, c] : Server()->connectionSockets) n += c.login && c.peer == peer ? 1 : 0;
        return n;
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

// A newcomer finds the table of silent connections full while a login's first message has just been
// taken from its socket (nothing waits there any more): the login is not the one shut down to make room,
// it is answered; a connection that has really said nothing is.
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
    Viewer silent, newcomer;
    ASSERT_TRUE(silent.Connect(port, "127.0.0.3"));
    ASSERT_TRUE(WaitAccepted(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(newcomer.Connect(port, "127.0.0.4"));
    ASSERT_TRUE(WaitAccepted(3));
    {
        std::lock_guard<std::mutex> g(lock);
        release = true;
        cv.notify_all();
    }
    Reply r;
    ASSERT_TRUE(login.ReadReply(&r, 5000));
    EXPECT_EQ(r.command, 1);
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(silent.ClosedWithin(5000));  // the silent one made room for the newcomer
    EXPECT_TRUE(newcomer.SilentFor(200));
}

// One viewer opens 16 recordings at once from one address, twice MAXPEERCONNECTIONS: all 16 first
// messages are in the server together, and every open is answered and streams its file.
TEST_F(AdmissionTest, SixteenOpensAtOnceFromOneAddressAreAllAnswered) {
    constexpr int kOpens = 16;
    Restart("MAXPEERCONNECTIONS=8\n", [this](int) {
        std::unique_lock<std::mutex> lk(lock);
        if (!armed) return;
        ++arrived;
        cv.notify_all();
        // Every open waits here until all of them have been taken in (or a failing test gives up).
        cv.wait_for(lk, std::chrono::seconds(10), [&] { return arrived >= kOpens; });
    });
    Bytes file = MakeContainer(20, 1000);
    std::vector<std::string> paths;
    for (int i = 0; i < kOpens; ++i) {
        char name[64];
        snprintf(name, sizeof(name), "RecordNt_11_12_26_08_%02d_00.264", i);
        paths.push_back(AddRecording("2011_12_26", "192.168.1.10-80-1", name, file));
    }
    Viewer session;
    Reply r;
    ASSERT_TRUE(session.Login(port, "admin", "secret", &r));
    ASSERT_EQ(r.value, 0);
    {
        std::lock_guard<std::mutex> g(lock);
        armed = true;
    }
    std::vector<std::unique_ptr<Viewer>> streams;
    for (const std::string& path : paths) {
        auto v = std::make_unique<Viewer>();
        ASSERT_TRUE(v->Connect(port));
        ASSERT_TRUE(
            v->Send(Viewer::First(5, static_cast<int32_t>(path.size()), Bytes(path.begin(), path.end()))));
        streams.push_back(std::move(v));
    }
    {
        std::unique_lock<std::mutex> lk(lock);
        EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return arrived >= kOpens; })) << arrived;
    }
    for (int i = 0; i < kOpens; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(streams[i]->ReadReply(&r, 10000));
        EXPECT_EQ(r.command, 5);
        EXPECT_EQ(r.value, 0);
        EXPECT_EQ(streams[i]->ReadToEnd(), file);
    }

    // The same from 16 threads that open at once, with nothing held back, round after round.
    {
        std::lock_guard<std::mutex> g(lock);
        armed = false;
    }
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Streams are for logged-in viewers: the session is kept busy, as a viewer must, so that it
        // outlives the rounds however slowly they run.
        ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));
        std::atomic<int> answered{0};
        std::vector<std::thread> threads;
        for (const std::string& path : paths) {
            threads.emplace_back([&, path] {
                Viewer v;
                Reply reply;
                if (v.Open(port, path, &reply) && reply.value == 0 && v.ReadToEnd() == file) ++answered;
            });
        }
        for (auto& t : threads) t.join();
        ASSERT_EQ(answered, kOpens);
    }
}

// A viewer connects all its stream connections before it writes any open (a player filling its panes,
// a batch of recordings opened at once), all from one address. Whatever the limits, every open is
// answered and streams its file: opens do not count against what one address may hold waiting.
TEST_F(AdmissionTest, OpensConnectedBeforeTheyAreWrittenAreAllAnswered) {
    constexpr int kOpens = 32;
    const char kViewer[] = "127.0.0.7";
    Bytes file = MakeContainer(20, 1000);
    std::vector<std::string> paths;
    for (int i = 0; i < kOpens; ++i) {
        char name[64];
        snprintf(name, sizeof(name), "RecordNt_11_12_26_08_%02d_00.264", i);
        paths.push_back(AddRecording("2011_12_26", "192.168.1.10-80-1", name, file));
    }
    for (const char* settings :
         {"MAXCONNECTIONS=2\n", "MAXPEERCONNECTIONS=1\n", "MAXCONNECTIONS=2\nMAXPEERCONNECTIONS=1\n", ""}) {
        SCOPED_TRACE(settings);
        Restart(settings, nullptr);
        Viewer session;
        Reply r;
        ASSERT_TRUE(session.Login(port, "admin", "secret", &r, kViewer));
        ASSERT_EQ(r.value, 0);
        std::vector<std::unique_ptr<Viewer>> streams;
        for (int i = 0; i < kOpens; ++i) {
            streams.push_back(std::make_unique<Viewer>());
            ASSERT_TRUE(streams.back()->Connect(port, kViewer));
        }
        for (int i = 0; i < kOpens; ++i) {
            const std::string& path = paths[i];
            ASSERT_TRUE(streams[i]->Send(
                Viewer::First(5, static_cast<int32_t>(path.size()), Bytes(path.begin(), path.end()))));
        }
        int streamed = 0;
        for (auto& stream : streams)
            streamed += stream->ReadReply(&r, 10000) && r.value == 0 && stream->ReadToEnd() == file ? 1 : 0;
        EXPECT_EQ(streamed, kOpens);
    }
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
        s.maxConnections = s.maxPeerConnections = s.maxPeerStreams = 1;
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
        for (const char* key : {"MAXCONNECTIONS", "FIRSTMESSAGEMS", "MAXPEERCONNECTIONS", "MAXPEERSTREAMS",
                                "STALLSECONDS", "SENDBUFFERKB"})
            settings += std::string(key) + "=" + row.value + "\n";
        Restart(settings, nullptr);
        {
            std::lock_guard<std::mutex> g(Server()->lock);
            const SERVER_SETTINGS& got = Server()->settings;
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
    // 4 x MAXCONNECTIONS places, each held by a login from an address of its own.
    std::vector<std::unique_ptr<Viewer>> holders;
    for (const char* from : {"127.0.0.21", "127.0.0.22", "127.0.0.23", "127.0.0.24"}) {
        auto v = std::make_unique<Viewer>();
        ASSERT_TRUE(v->Connect(port, from));
        ASSERT_TRUE(v->Send(Viewer::First(1, 64, Viewer::LoginPayload("admin", "secret"))));
        holders.push_back(std::move(v));
    }
    {
        std::unique_lock<std::mutex> lk(lock);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return arrived == 4; }));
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
        EXPECT_EQ(r.value, 0);
    }
}

// One address keeps sending wrong logins on new connections, far more of them than there are places for
// connections in their first message (4 x MAXCONNECTIONS). Its logins are slowed down, so they would
// hold every place waiting their turn; it keeps no more than its share, the rest are closed, and a
// viewer from another address logs in, lists and streams at once.
TEST_F(AdmissionTest, WaitingGuessesFromOneAddressLeaveRoomForOthers) {
    Restart("MAXCONNECTIONS=2\nMAXPEERCONNECTIONS=2\n", nullptr);
    const char kGuesser[] = "127.0.0.5";
    Bytes file = MakeContainer(20, 1000);
    AddRecording("2011_12_26", "192.168.1.10-80-1", "RecordNt_11_12_26_08_00_00.264", file);
    // Its free guesses spent, every further guess waits a second or more before it is checked.
    for (int i = 0; i < CLoginThrottle::kFreeFailures; ++i) {
        Viewer v;
        Reply r;
        ASSERT_TRUE(v.Login(port, "admin", "wrong", &r, kGuesser));
        ASSERT_EQ(r.value, SRV_ERR_AUTH_FAILED);
    }
    constexpr int kGuesses = 20;  // against 8 places
    std::vector<std::unique_ptr<Viewer>> guessers;
    for (int i = 0; i < kGuesses; ++i) {
        auto v = std::make_unique<Viewer>();
        ASSERT_TRUE(v->Connect(port, kGuesser));
        ASSERT_TRUE(
            v->Send(Viewer::First(1, 64, Viewer::LoginPayload("admin", "guess" + std::to_string(i)))));
        guessers.push_back(std::move(v));
    }
    // Behind all the guesses in the kernel's queue; with the guesses holding every place it would wait
    // for many of them to be checked, one per second or slower.
    Viewer session;
    ASSERT_TRUE(session.Connect(port));
    ASSERT_TRUE(session.Send(Viewer::First(1, 64, Viewer::LoginPayload("admin", "secret"))));
    Reply r;
    ASSERT_TRUE(session.ReadReply(&r, 10000));
    EXPECT_EQ(r.command, 1);
    EXPECT_EQ(r.value, 0);
    EXPECT_LE(HeldLogins(kGuesser), 4);  // half the places
    ASSERT_TRUE(session.Request(3, 0, 0, {}, &r));
    EXPECT_EQ(Viewer::DeviceNames(r), std::vector<std::string>{"192.168.1.10-80-1"});
    Viewer stream;
    ASSERT_TRUE(stream.Open(port, kPath, &r));
    ASSERT_EQ(r.value, 0);
    EXPECT_EQ(stream.ReadToEnd(), file);
}

}  // namespace
