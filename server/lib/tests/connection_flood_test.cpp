// Connections that never speak, from many addresses, against a viewer that still logs in, lists and
// streams.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server_fixture.h"
#include "server/lib/viewer/viewer.h"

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

// 70 silent connections from 70 addresses, against 64 places for new connections: the table is full all
// the time, yet a viewer's connections are taken, its session stays, and its stream runs to the end.
TEST_F(ServerTest, SilentConnectionsFromManyAddressesLeaveRoomForAViewer) {
    Bytes file = MakeContainer(200, 4000);
    AddRecording("2011_12_26", "192.168.1.10-80-1", "RecordNt_11_12_26_08_00_00.264", file);
    CSilentFlood flood(port, 70);
    // Until the flood fills the table and the server has begun closing its connections.
    for (int i = 0; i < 500 && flood.Reopened() < 70; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(flood.Reopened(), 70);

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

}  // namespace
