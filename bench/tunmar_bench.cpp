// Frames per second through libTunmar on loopback: 16 connections to a device that sends frames as
// fast as the sockets take them, so the figure is the library's (framing, checks, callbacks), against
// 16 bare receivers of the same device that only find the frames in the byte stream.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "sdk/devproto/device_protocol.h"
#include "sdk/devproto/login_auth.h"
#include "sdk/devproto/wire.h"
#include "sdk/tunmar/tunmar.h"

namespace {

using namespace devproto;

std::atomic<int64_t> g_frames{0};

int CountFrame(TM_HANDLE, int type, const uint8_t*, int, intptr_t) {
    if (type == TM_DATA_FRAME) g_frames.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Serves one connection: accepts any login, then floods frames of `payloadBytes` until the client goes.
void ServeFlood(int fd, size_t payloadBytes) {
    ChallengeMsg challenge{kVersion, {}};
    MessageHeader h{};
    std::vector<uint8_t> payload;
    WriteMessage(fd, kChallenge, 0, &challenge, sizeof(challenge), 2000);
    if (ReadMessage(fd, &h, &payload, 5000, 5000) != ReadResult::kOk) return;
    LoginReplyMsg reply{kOk, 1, "bench"};
    WriteMessage(fd, kLoginReply, 0, &reply, sizeof(reply), 2000);
    if (ReadMessage(fd, &h, &payload, 5000, 5000) != ReadResult::kOk) return;
    int32_t ok = 0;
    WriteMessage(fd, kReply, h.seq, &ok, sizeof(ok), 2000);
    std::vector<uint8_t> frame(sizeof(FRAME_HEADER) + payloadBytes, 0x11);
    FRAME_HEADER fh{};
    SetMagic(fh.magic, kVideoFrameMagic);
    fh.length = static_cast<uint32_t>(payloadBytes);
    fh.timestamp = 1000;
    std::memcpy(frame.data(), &fh, sizeof(fh));
    std::vector<uint8_t> message = BuildMessage(kFrame, 0, frame.data(), frame.size());
    while (SendAll(fd, message.data(), message.size(), 5000)) {
    }
}

// A flood device with `connections` connections accepted on a loopback port.
class CFloodDevice {
  public:
    CFloodDevice(int connections, size_t payloadBytes) {
        m_listener = ListenTcp("127.0.0.1", 0, &port);
        m_acceptor = std::thread([this, connections, payloadBytes] {
            for (int i = 0; i < connections; ++i) {
                int fd = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK);
                if (fd < 0) return;
                m_servers.emplace_back([fd, payloadBytes] {
                    ServeFlood(fd, payloadBytes);
                    close(fd);
                });
            }
        });
    }
    // Once every client has gone.
    ~CFloodDevice() {
        shutdown(m_listener, SHUT_RDWR);
        if (m_acceptor.joinable()) m_acceptor.join();
        for (auto& t : m_servers) t.join();
        close(m_listener);
    }
    void WaitAccepted() { m_acceptor.join(); }
    uint16_t port = 0;

  private:
    int m_listener = -1;
    std::thread m_acceptor;
    std::vector<std::thread> m_servers;
};

// 20,000 frames per iteration, from whatever receives them.
void CountFrames(benchmark::State& state) {
    int64_t total = 0;
    for (auto _ : state) {
        int64_t start = g_frames.load();
        while (g_frames.load() - start < 20000) std::this_thread::yield();
        total += g_frames.load() - start;
    }
    state.counters["frames"] = Rate(static_cast<double>(total));
}

void BM_TunmarLoopback16(benchmark::State& state) {
    const int connections = 16;
    CFloodDevice device(connections, static_cast<size_t>(state.range(0)));
    std::vector<TM_HANDLE> handles;
    for (int i = 0; i < connections; ++i) {
        TM_HANDLE h = 0;
        if (TM_Login(&h, "bench", "bench", "127.0.0.1", device.port) != 0) {
            state.SkipWithError("login failed");
            break;
        }
        TM_SetStreamCallback(h, CountFrame, 0);
        TM_STREAM_REQUEST request{1, 1, 0, 7};
        TM_StartStream(h, &request);
        handles.push_back(h);
    }
    device.WaitAccepted();
    if (handles.size() == connections) CountFrames(state);
    for (TM_HANDLE h : handles) TM_Destroy(h);
}

// The baseline: the same logins answered by hand, then each connection read in 1 MiB blocks and the
// frames found by walking the message headers, without checks or callbacks.
void BM_BareLoopback16(benchmark::State& state) {
    const int connections = 16;
    CFloodDevice device(connections, static_cast<size_t>(state.range(0)));
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < connections; ++i) {
        int fd = ConnectTcp("127.0.0.1", device.port, 2000);
        MessageHeader h{};
        std::vector<uint8_t> payload;
        bool ok = fd >= 0 && ReadMessage(fd, &h, &payload, 5000, 5000) == ReadResult::kOk &&
                  WriteMessage(fd, kLogin, 1, nullptr, 0, 2000) &&
                  ReadMessage(fd, &h, &payload, 5000, 5000) == ReadResult::kOk &&
                  WriteMessage(fd, kReply, 2, nullptr, 0, 2000) &&
                  ReadMessage(fd, &h, &payload, 5000, 5000) == ReadResult::kOk;
        if (!ok) {
            if (fd >= 0) close(fd);
            state.SkipWithError("login failed");
            break;
        }
        readers.emplace_back([fd, &stop] {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // the protocol's sockets do not block
            std::vector<uint8_t> buf(1 << 20);
            uint8_t header[sizeof(MessageHeader)];
            size_t headerBytes = 0;
            uint64_t bodyLeft = 0;
            while (!stop) {
                ssize_t n = recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                for (size_t at = 0; at < static_cast<size_t>(n);) {
                    if (bodyLeft > 0) {
                        size_t take = std::min<uint64_t>(bodyLeft, n - at);
                        bodyLeft -= take;
                        at += take;
                        continue;
                    }
                    size_t take = std::min(sizeof(header) - headerBytes, static_cast<size_t>(n) - at);
                    std::memcpy(header + headerBytes, buf.data() + at, take);
                    headerBytes += take;
                    at += take;
                    if (headerBytes < sizeof(header)) continue;
                    MessageHeader m;
                    std::memcpy(&m, header, sizeof(m));
                    if (m.type == kFrame) g_frames.fetch_add(1, std::memory_order_relaxed);
                    bodyLeft = m.length;
                    headerBytes = 0;
                }
            }
            close(fd);
        });
    }
    device.WaitAccepted();
    if (readers.size() == connections) CountFrames(state);
    stop = true;
    for (auto& t : readers) t.join();
}

// Payloads of a sub-stream P frame, a D1 P frame and a 1080p key frame.
void Payloads(benchmark::internal::Benchmark* b) {
    Honest(b->Arg(2000)->Arg(12000)->Arg(150000)->Unit(benchmark::kMillisecond));
}
BENCHMARK(BM_TunmarLoopback16)->Apply(Payloads);
BENCHMARK(BM_BareLoopback16)->Apply(Payloads);

}  // namespace

int main(int argc, char** argv) {
    std::vector<BenchRatio> ratios;
    for (const char* payload : {"2000", "12000", "150000"})
        ratios.push_back(
            {std::string("16 connections, frames of ") + payload + " bytes, against bare receivers",
             std::string("BM_TunmarLoopback16/") + payload, std::string("BM_BareLoopback16/") + payload,
             "frames", "frames/s"});
    return RunBenchmarks(argc, argv, ratios);
}
