// Frames per second through libTunmar on loopback: 16 connections to a device that sends frames as
// fast as the sockets take them, so the figure is the library's (framing, checks, callbacks).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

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

void BM_TunmarLoopback16(benchmark::State& state) {
    const int connections = 16;
    const size_t payloadBytes = static_cast<size_t>(state.range(0));
    uint16_t port = 0;
    int listener = ListenTcp("127.0.0.1", 0, &port);
    std::vector<std::thread> servers;
    std::thread acceptor([&] {
        for (int i = 0; i < connections; ++i) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
            if (fd < 0) return;
            servers.emplace_back([fd, payloadBytes] {
                ServeFlood(fd, payloadBytes);
                close(fd);
            });
        }
    });
    std::vector<TM_HANDLE> handles;
    for (int i = 0; i < connections; ++i) {
        TM_HANDLE h = 0;
        if (TM_Login(&h, "bench", "bench", "127.0.0.1", port) != 0) {
            state.SkipWithError("login failed");
            break;
        }
        TM_SetStreamCallback(h, CountFrame, 0);
        TM_STREAM_REQUEST request{1, 1, 0, 7};
        TM_StartStream(h, &request);
        handles.push_back(h);
    }
    acceptor.join();

    int64_t total = 0;
    for (auto _ : state) {
        int64_t start = g_frames.load();
        while (g_frames.load() - start < 20000) std::this_thread::yield();
        total += g_frames.load() - start;
    }
    state.SetItemsProcessed(total);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);

    for (TM_HANDLE h : handles) TM_Destroy(h);
    for (auto& t : servers) t.join();
    close(listener);
}
// Payloads of a sub-stream P frame, a D1 P frame and a 1080p key frame.
BENCHMARK(BM_TunmarLoopback16)
    ->Arg(2000)
    ->Arg(12000)
    ->Arg(150000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
