// The recording server over loopback against a bare read-and-send loop of the same file over loopback:
// one stream, 64 streams at once, and what a viewer that stops reading holds in the kernel and in the
// process. Every stream counts only when the viewer received exactly the file's bytes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "server/lib/rewindo.h"

namespace fs = std::filesystem;

namespace {

// 128 MiB, or 134,217,728 bytes. Setup writes the file in blocks of 1 MiB, so this must stay a
// multiple of that; otherwise the file would come out longer than the size the viewers compare
// with.
constexpr size_t kFileBytes = 128u << 20;
constexpr int kManyStreams = 64;
constexpr int kStalledStreams = 16;
// The name a viewer asks for. Config.ini maps D to the directory "D" under the temporary one, so
// the folders and the file name here must match those Setup creates.
const char kStored[] = "D:\\MediaRecord\\2011_12_26\\10.0.0.1-80-1\\RecordNt_11_12_26_08_00_00.264";

int AcceptAll(REWINDO_HANDLE, const char*, const char*, void*) {
    return 0;
}

// Takes the port in host byte order and returns a connected socket that the caller must close, or
// -1 after closing the socket itself.
int ConnectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that would
// end the process. The result is dropped; the callers notice a broken connection when they read
// the reply.
void SendBytes(int fd, const std::vector<uint8_t>& b) {
    (void)!send(fd, b.data(), b.size(), MSG_NOSIGNAL);
}

// TCP may hand over a 20-byte reply as 8 bytes and then 12, so it reads on until n have come.
// False means the sender closed or an error came first, with buf perhaps partly filled.
bool ReadBytes(int fd, uint8_t* buf, size_t n) {
    for (size_t done = 0; done < n;) {
        ssize_t r = recv(fd, buf + done, n - done, 0);
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// Everything until the sender closes; the viewer of both the server and the bare loop.
size_t Drain(int fd) {
    // A buffer per thread, so viewers draining at the same time don't write over each other's
    // bytes.
    thread_local std::vector<uint8_t> buf(1 << 20);
    size_t total = 0;
    for (;;) {
        ssize_t r = recv(fd, buf.data(), buf.size(), 0);
        // The end of the stream and an error both stop the loop; the caller tells them apart by
        // comparing the total with the file's size.
        if (r <= 0) break;
        total += static_cast<size_t>(r);
    }
    close(fd);
    return total;
}

// The baseline: a listener that sends the file on each connection with plain read() and send() in
// 128 KiB blocks, one thread per connection, default socket settings.
class CBareSender {
  public:
    explicit CBareSender(const fs::path& file) : m_file(file) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        // The port in the address is 0, so the kernel picks a free one, and getsockname below
        // reads back which. The backlog of 128 leaves room for all 64 viewers connecting at once.
        bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(m_listener, 128);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] {
            for (;;) {
                int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) return;
                // The sender threads are detached, so the two counters stand in for joining them.
                // m_started changes in the acceptor thread alone and is final once that thread has
                // been joined.
                std::thread([this, fd] { Serve(fd); }).detach();
                ++m_started;
            }
        });
    }
    // The shutdown wakes the blocked accept4, whose failure ends the acceptor. Then it waits until
    // as many senders have finished as were started, because they still use m_file and the
    // counters. A sender stuck in send to a viewer that neither reads nor closes would hold this
    // up, so the viewers' sockets must be closed before.
    ~CBareSender() {
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_acceptor.join();
        while (m_finished.load() != m_started.load()) std::this_thread::yield();
    }
    uint16_t port = 0;

  private:
    // Runs on its own thread and owns fd. The socket blocks, so a send that takes less than the
    // whole block means the connection failed, and the stream ends there. Closing fd is what tells
    // Drain that the file is complete.
    void Serve(int fd) {
        std::vector<uint8_t> buf(128 << 10);
        int file = open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n;
        while (file >= 0 && (n = read(file, buf.data(), buf.size())) > 0)
            if (send(fd, buf.data(), static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        if (file >= 0) close(file);
        close(fd);
        ++m_finished;
    }

    fs::path m_file;
    int m_listener = -1;
    std::thread m_acceptor;
    std::atomic<int> m_started{0}, m_finished{0};
};

// What the benchmarks share: the recording on disk, the server in this same process, a logged-on
// session kept busy by a thread, and the bare sender of the same file. The constructor builds them
// in the order they depend on each other, and the destructor takes them down with the directory
// last.
struct Setup {
    fs::path dir = fs::temp_directory_path() / ("rewindo_bench_" + std::to_string(getpid()));
    fs::path file;
    REWINDO_HANDLE server = nullptr;
    uint16_t port = 0;
    int session = -1;
    std::unique_ptr<CBareSender> bare;

    Setup() {
        fs::path folder = dir / "D" / "MediaRecord" / "2011_12_26" / "10.0.0.1-80-1";
        fs::create_directories(folder);
        file = folder / "RecordNt_11_12_26_08_00_00.264";
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
        memcpy(block.data(), "ZBVS", 4);
        std::ofstream out(file, std::ios::binary);
        for (size_t n = 0; n < kFileBytes; n += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        // Closed here so that all bytes are on file before the server or the bare sender opens it.
        out.close();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // Config.ini before Rewindo_LoadSettings reads it. Both limits are far above the 64
        // viewers, which all come from one address.
        std::ofstream(dir / "Config.ini")
            << "[DRIVES]\nD=" << (dir / "D").string()
            << "\n[REWINDO]\nLISTEN=127.0.0.1\nMAXCONNECTIONS=256\nMAXPEERSTREAMS=256\n";
        Rewindo_Init(&server);
        Rewindo_LoadSettings(server, (dir / "Config.ini").c_str());
        Rewindo_SetAuthCallBack(server, AcceptAll, nullptr);
        // Tries the ports from 39000 to 39099 and stops at the first that starts: if 39000 fails
        // and 39001 succeeds, port becomes 39001 and the loop condition ends the search.
        for (uint16_t p = 39000; p < 39100 && port == 0; ++p)
            if (Rewindo_Start(server, p) == 0) port = p;
        session = ConnectTo(port);
        SendBytes(session, Message(1, std::vector<uint8_t>(64, 0)));
        uint8_t reply[20];
        // The reply is read off here so that the first read of the thread below starts at the
        // header of its own reply.
        ReadBytes(session, reply, sizeof(reply));
        // Keep the session alive while the benchmarks run.
        keepAlive = std::thread([this] {
            // The flag is looked at once per round, after a sleep of two seconds, so the
            // destructor may wait about that long for the thread.
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                std::vector<uint8_t> h(20, 0);
                h[0] = 3;  // device list
                SendBytes(session, h);
                uint8_t r[20];
                ReadBytes(session, r, sizeof(r));
                // The last four bytes of the 20-byte header give the length of what follows. That
                // part is read and thrown away, or the next round would take it for a header; a
                // negative length counts as none.
                int32_t len;
                memcpy(&len, r + 16, 4);
                std::vector<uint8_t> rest(len > 0 ? len : 0);
                if (!rest.empty()) ReadBytes(session, rest.data(), rest.size());
            }
        });
        bare = std::make_unique<CBareSender>(file);
    }
    // The thread is joined before its socket is closed, since it may be in the middle of a
    // request. The bare sender and the server stop before the directory with their file is
    // removed.
    ~Setup() {
        stop = true;
        keepAlive.join();
        close(session);
        bare.reset();
        Rewindo_Cleanup(server);
        fs::remove_all(dir);
    }

    // Four lead-in bytes, five 32-bit integers in the machine's byte order, then the payload; the
    // first integer is the command and the last the payload's size. A payload of 64 bytes makes a
    // message of 4 + 20 + 64 = 88 bytes.
    static std::vector<uint8_t> Message(int32_t command, const std::vector<uint8_t>& payload) {
        const int32_t h[5] = {command, 0, 0, 0, static_cast<int32_t>(payload.size())};
        std::vector<uint8_t> b(4 + sizeof(h) + payload.size());
        memcpy(b.data(), "\r\n\r\n", 4);
        memcpy(b.data() + 4, h, sizeof(h));
        if (!payload.empty()) memcpy(b.data() + 4 + sizeof(h), payload.data(), payload.size());
        return b;
    }
    // Opens the file as a stream; the socket stands after a successful open reply, else -1.
    int Open() const {
        int fd = ConnectTo(port);
        if (fd < 0) return -1;
        SendBytes(fd, Message(5, std::vector<uint8_t>(kStored, kStored + strlen(kStored))));
        uint8_t reply[20];
        // Starts as a failure, so a connection that closes without a full reply is treated like a
        // refusal. The result is the third integer of the reply, at byte 8.
        int32_t result = -1;
        if (ReadBytes(fd, reply, sizeof(reply))) memcpy(&result, reply + 8, 4);
        if (result != 0) {
            close(fd);
            return -1;
        }
        // Exactly the 20 reply bytes have been taken off the socket, so what Drain counts from
        // here on is the file alone.
        return fd;
    }
    int OpenBare() const { return ConnectTo(bare->port); }

    std::atomic<bool> stop{false};
    std::thread keepAlive;
};

// Built on the first call and torn down at exit. The benchmarks call it before their loops, so
// writing the file and starting the server stay out of the measured time.
Setup& TheSetup() {
    static Setup s;
    return s;
}

// `streams` viewers at once, each opened by `open` and drained; the bytes of the complete streams.
template <class Open>
void Streams(benchmark::State& state, int streams, Open open) {
    uint64_t complete = 0, incomplete = 0;
    for (auto _ : state) {
        // Atomic because the viewers of one iteration count at the same time. The threads hold
        // references to both, so they are joined before the values are read and go out of scope.
        std::atomic<uint64_t> good{0}, bad{0};
        std::vector<std::thread> viewers;
        for (int i = 0; i < streams; ++i)
            viewers.emplace_back([&] {
                // A stream that couldn't be opened counts as bad just like a short one. Drain
                // closes the socket, so nothing is left to close here.
                int fd = open();
                if (fd >= 0 && Drain(fd) == kFileBytes)
                    ++good;
                else
                    ++bad;
            });
        for (auto& t : viewers) t.join();
        complete += good;
        incomplete += bad;
    }
    if (incomplete != 0) state.SkipWithError("a viewer did not receive the whole file");
    // In units of a million bytes, from complete streams alone: one iteration with 64 good streams
    // gives 64 x 134,217,728 / 1e6, about 8,590 MB.
    state.counters["MB"] = Rate(static_cast<double>(complete * kFileBytes) / 1e6);
}

void BM_BareLoop(benchmark::State& state) {
    Setup& s = TheSetup();
    Streams(state, static_cast<int>(state.range(0)), [&] { return s.OpenBare(); });
}
void BM_Rewindo(benchmark::State& state) {
    Setup& s = TheSetup();
    Streams(state, static_cast<int>(state.range(0)), [&] { return s.Open(); });
}
void OneStream(benchmark::internal::Benchmark* b) {
    Honest(b->Arg(1)->Unit(benchmark::kMillisecond), 7);
}
// A single iteration already moves 64 x 128 MiB = 8 GiB, so the count is fixed at one.
void ManyStreams(benchmark::internal::Benchmark* b) {
    Honest(b->Arg(kManyStreams)->Iterations(1)->Unit(benchmark::kMillisecond));
}
BENCHMARK(BM_BareLoop)->Apply(OneStream);
BENCHMARK(BM_Rewindo)->Apply(OneStream);
BENCHMARK(BM_BareLoop)->Apply(ManyStreams);
BENCHMARK(BM_Rewindo)->Apply(ManyStreams);

// Bytes the kernel holds for sending, summed over the established loopback connections whose local
// port is `port` (the sender's side), from /proc/net/tcp.
uint64_t SendQueueBytes(uint16_t port, int* sockets) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    // Skips the line of column titles.
    std::getline(in, line);
    uint64_t total = 0;
    *sockets = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, st, queues;
        f >> sl >> local >> remote >> st >> queues;
        // State 01 is an established connection, which leaves out the listener on the same port.
        if (st != "01" || local.size() < 5) continue;
        // Addresses are printed in hexadecimal as address:port, so port 39000 reads 9858. The
        // viewer's end of the connection has this port as its remote one and isn't counted.
        if (std::stoul(local.substr(local.find(':') + 1), nullptr, 16) != port) continue;
        // The column holds the send and the receive queue as hexadecimal tx:rx; the part before
        // the colon is what was sent but not yet acknowledged. "00010000:00000000" adds 65,536
        // bytes.
        total += std::stoull(queues.substr(0, queues.find(':')), nullptr, 16);
        ++*sockets;
    }
    return total;
}

// The resident memory of this process in kB, or 0 when the line isn't found. std::stol skips the
// blanks after the colon and stops at the unit.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Viewers that open a stream and never read: the sender's kernel send queue per viewer once it stops
// growing, and the process memory each costs (zero for the bare loop, which is not measured so).
template <class Open>
void Stalled(benchmark::State& state, uint16_t port, Open open, bool countMemory) {
    double queueKb = 0, processKb = 0;
    for (auto _ : state) {
        // Taken before the viewers connect, so the difference later is what the open streams
        // added. The server runs in this process, so its memory is part of the figure.
        const long before = ResidentKb();
        std::vector<int> fds;
        for (int i = 0; i < kStalledStreams; ++i) {
            int fd = open();
            if (fd >= 0) fds.push_back(fd);
        }
        uint64_t last = 0, now = 0;
        int sockets = 0;
        // Waits for three repeats in a row of a reading that isn't 0, at 100 ms apart, and gives
        // up after 50 readings or about 5 seconds. Totals of 0, 4, 6, 6, 6, 6 MiB leave settled at
        // 0, 0, 0, 1, 2, 3 and end the loop. Refusing 0 keeps senders that haven't begun from
        // passing as settled.
        for (int settled = 0, tries = 0; settled < 3 && tries < 50; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            now = SendQueueBytes(port, &sockets);
            settled = now == last && now != 0 ? settled + 1 : 0;
            last = now;
        }
        if (fds.size() != kStalledStreams || sockets < kStalledStreams)
            state.SkipWithError("streams not open");
        // A total of 40 MiB over 16 viewers gives 2,560 KiB each.
        queueKb = static_cast<double>(now) / 1024.0 / kStalledStreams;
        processKb = countMemory ? static_cast<double>(ResidentKb() - before) / kStalledStreams : 0;
        // Closing the viewers' ends makes the blocked sends fail, which frees the sender threads;
        // the bare sender's destructor depends on that.
        for (int fd : fds) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the senders notice
    }
    state.counters["sendq_KiB"] = queueKb;
    state.counters["process_KiB"] = processKb;
}

void BM_BareStalled(benchmark::State& state) {
    Setup& s = TheSetup();
    Stalled(
        state, s.bare->port, [&] { return s.OpenBare(); }, false);
}
void BM_RewindoStalled(benchmark::State& state) {
    Setup& s = TheSetup();
    Stalled(
        state, s.port, [&] { return s.Open(); }, true);
}
// The result is the counters and not the time, so one iteration is enough; its sleeps alone take
// at least 600 ms.
void StalledRuns(benchmark::internal::Benchmark* b) {
    Honest(b->Iterations(1)->Unit(benchmark::kMillisecond), 3);
}
BENCHMARK(BM_BareStalled)->Apply(StalledRuns);
BENCHMARK(BM_RewindoStalled)->Apply(StalledRuns);

}  // namespace

// The endings /1 and /64 come from the Arg values in OneStream and ManyStreams, so a change of
// kManyStreams has to be made in these texts as well.
int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv,
                         {
                             {"one stream over loopback against a bare read-and-send loop", "BM_Rewindo/1",
                              "BM_BareLoop/1", "MB", "MB/s", false, 0.5},
                             {"64 streams together against 64 bare loops", "BM_Rewindo/64", "BM_BareLoop/64",
                              "MB", "MB/s", false, 0.5},
                             {"kernel send queue per viewer that stopped reading, against a bare socket's",
                              "BM_RewindoStalled", "BM_BareStalled", "sendq_KiB", "KiB", true, 512, true},
                         });
}
