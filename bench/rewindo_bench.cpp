// Recording server throughput: one stream of a 200 MB ".264" over loopback against reading the same
// file to /dev/null, 64 streams at once, and the memory an open stream costs.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/lib/rewindo.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileBytes = 200u << 20;
const char kStored[] = "D:\\MediaRecord\\2011_12_26\\10.0.0.1-80-1\\RecordNt_11_12_26_08_00_00.264";

int AcceptAll(REWINDO_HANDLE, const char*, const char*, void*) {
    return 0;
}

struct Setup {
    fs::path dir = fs::temp_directory_path() / ("rewindo_bench_" + std::to_string(getpid()));
    fs::path file;
    REWINDO_HANDLE server = nullptr;
    uint16_t port = 0;
    int session = -1;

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
        out.close();
        std::ofstream(dir / "Config.ini")
            << "[DRIVES]\nD=" << (dir / "D").string()
            << "\n[REWINDO]\nLISTEN=127.0.0.1\nMAXCONNECTIONS=256\nMAXPEERSTREAMS=256\n";
        Rewindo_Init(&server);
        Rewindo_LoadSettings(server, (dir / "Config.ini").c_str());
        Rewindo_SetAuthCallBack(server, AcceptAll, nullptr);
        for (uint16_t p = 39000; p < 39100 && port == 0; ++p)
            if (Rewindo_Start(server, p) == 0) port = p;
        session = Connect();
        Send(session, Message(1, std::vector<uint8_t>(64, 0)));
        uint8_t reply[20];
        Read(session, reply, sizeof(reply));
        // Keep the session alive while the benchmarks run.
        keepAlive = std::thread([this] {
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                std::vector<uint8_t> h(20, 0);
                h[0] = 3;  // device list
                Send(session, h);
                uint8_t r[20];
                Read(session, r, sizeof(r));
                int32_t len;
                memcpy(&len, r + 16, 4);
                std::vector<uint8_t> rest(len > 0 ? len : 0);
                if (!rest.empty()) Read(session, rest.data(), rest.size());
            }
        });
    }
    ~Setup() {
        stop = true;
        keepAlive.join();
        close(session);
        Rewindo_Cleanup(server);
        fs::remove_all(dir);
    }

    int Connect() const {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        return fd;
    }
    static std::vector<uint8_t> Message(int32_t command, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> b = {0x0D, 0x0A, 0x0D, 0x0A};
        // Little-endian, field by field.
        for (int32_t field : {command, 0, 0, 0, static_cast<int32_t>(payload.size())})
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(field) >> (8 * i)));
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    }
    static void Send(int fd, const std::vector<uint8_t>& b) {
        (void)!send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    }
    static bool Read(int fd, uint8_t* buf, size_t n) {
        for (size_t done = 0; done < n;) {
            ssize_t r = recv(fd, buf + done, n - done, 0);
            if (r <= 0) return false;
            done += static_cast<size_t>(r);
        }
        return true;
    }
    // Opens the file as a stream; the socket stands after the open reply.
    int Open() const {
        int fd = Connect();
        Send(fd, Message(5, std::vector<uint8_t>(kStored, kStored + strlen(kStored))));
        uint8_t reply[20];
        Read(fd, reply, sizeof(reply));
        return fd;
    }
    static size_t Drain(int fd) {
        static thread_local std::vector<uint8_t> buf(1 << 20);
        size_t total = 0;
        for (;;) {
            ssize_t r = recv(fd, buf.data(), buf.size(), 0);
            if (r <= 0) break;
            total += static_cast<size_t>(r);
        }
        close(fd);
        return total;
    }

    std::atomic<bool> stop{false};
    std::thread keepAlive;
};

Setup& TheSetup() {
    static Setup s;
    return s;
}

void BM_FileToDevNull(benchmark::State& state) {
    Setup& s = TheSetup();
    std::vector<char> buf(1 << 16);
    int null = open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        int fd = open(s.file.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = read(fd, buf.data(), buf.size())) > 0)
            (void)!write(null, buf.data(), static_cast<size_t>(n));
        close(fd);
    }
    close(null);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_FileToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneStream(benchmark::State& state) {
    Setup& s = TheSetup();
    size_t bytes = 0;
    for (auto _ : state) bytes += Setup::Drain(s.Open());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_OneStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParallelStreams(benchmark::State& state) {
    Setup& s = TheSetup();
    const int streams = static_cast<int>(state.range(0));
    std::atomic<size_t> bytes{0};
    for (auto _ : state) {
        std::vector<std::thread> readers;
        for (int i = 0; i < streams; ++i) readers.emplace_back([&] { bytes += Setup::Drain(s.Open()); });
        for (auto& t : readers) t.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes.load()));
}
BENCHMARK(BM_ParallelStreams)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Streams held open by viewers that do not read: what each costs the process beyond its socket buffers.
void BM_MemoryPerStream(benchmark::State& state) {
    Setup& s = TheSetup();
    const int streams = 64;
    double perStream = 0;
    for (auto _ : state) {
        long before = ResidentKb();
        std::vector<int> fds;
        for (int i = 0; i < streams; ++i) fds.push_back(s.Open());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        perStream = static_cast<double>(ResidentKb() - before) / streams;
        for (int fd : fds) close(fd);
    }
    state.counters["KiB_per_stream"] = perStream;
}
BENCHMARK(BM_MemoryPerStream)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
