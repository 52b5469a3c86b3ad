// The record writer under load: many channels of 25 fps at 4 Mbit/s written in real time (CPU per
// channel, frames dropped), the cost of handing the bytes to the kernel at every key frame and every
// second (crash safety) against the buffered writer in the same run, the rate a single writer
// sustains, and the same bytes written with one write() per frame for comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "client/engine/record_path.h"
#include "client/engine/record_writer.h"
#include "platform/drive_table.h"

namespace {

constexpr uint32_t kFrameBytes = 4000000 / 8 / 25;  // 20,000 bytes: 4 Mbit/s at 25 fps

class NullHost : public IRecordWriterHost {
  public:
    void OnRecordFileClosed(const RecordFileRow&) override {}
    void OnRecordWriteError(int, int) override {}
    void OnRecordStateChanged(int, int) override {}
    int RecordLengthMinutes() override { return 5; }
};

std::vector<uint8_t> Frame(uint32_t ts, bool key) {
    std::vector<uint8_t> f(sizeof(FRAME_HEADER) + kFrameBytes, 0x33);
    FRAME_HEADER h{};
    SetMagic(h.magic, kVideoFrameMagic);
    h.length = kFrameBytes;
    h.timestamp = ts;
    h.keyFlag = key;
    std::memcpy(f.data(), &h, sizeof h);
    return f;
}

struct Scratch {
    std::string root;
    Scratch() {
        char tmpl[] = "/tmp/engine_bench_XXXXXX";
        root = mkdtemp(tmpl);
        g_DriveTable.Clear();
        g_DriveTable.Set('D', root);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        g_DriveTable.Clear();
    }
    std::string Folder(int channel) {
        const std::string stored = BuildRecordFolder(1, "bench", 80, channel, time(nullptr));
        std::string local;
        LocalPathOf(stored, &local);
        std::filesystem::create_directories(local);
        return stored;
    }
};

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct RealTimeRun {
    double cpuSeconds = 0;
    uint64_t pushed = 0, dropped = 0;
};

// N channels recording, fed in real time for `seconds`; flushToKernel as the writer's crash safety.
RealTimeRun FeedChannels(int channels, bool flushToKernel, int seconds) {
    Scratch scratch;
    NullHost host;
    std::vector<std::unique_ptr<CRecordWriter>> writers;
    for (int c = 0; c < channels; ++c) {
        auto w = std::make_unique<CRecordWriter>(0, c, &host);
        w->SetFlushToKernel(flushToKernel);
        w->StartWriter(false, 5);
        w->SetStreamInfo(1280, 720, 0);
        w->SetDriveIndex(1);
        w->StartRecord(scratch.Folder(c) + "\\RecordNt_bench.264", true, false, 1, 25, kRecordFormatStream);
        writers.push_back(std::move(w));
    }
    RealTimeRun run;
    const double cpu0 = ProcessCpuSeconds();
    auto next = std::chrono::steady_clock::now();
    uint32_t ts = 1000;
    for (int n = 0; n < seconds * 25; ++n, ts += 40) {
        const auto f = Frame(ts, n % 25 == 0);
        for (auto& w : writers) w->PushFrame(f.data(), static_cast<uint32_t>(f.size()), ts, true);
        run.pushed += writers.size();
        next += std::chrono::milliseconds(40);
        std::this_thread::sleep_until(next);
    }
    run.cpuSeconds = ProcessCpuSeconds() - cpu0;
    for (auto& w : writers) run.dropped += w->DroppedFrames();
    return run;
}

// N channels fed in real time for two seconds each iteration.
void BM_RecordWritersRealTime(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    RealTimeRun total;
    for (auto _ : state) {
        const RealTimeRun r = FeedChannels(channels, true, 2);
        total.cpuSeconds += r.cpuSeconds;
        total.pushed += r.pushed;
        total.dropped += r.dropped;
    }
    state.counters["cpu_per_channel_%"] = total.cpuSeconds / (state.iterations() * 2.0) / channels * 100.0;
    state.counters["frames_dropped"] = static_cast<double>(total.dropped);
    state.counters["frames_pushed"] = static_cast<double>(total.pushed);
}
BENCHMARK(BM_RecordWritersRealTime)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 128 channels at 4 Mbit/s, buffered and crash-safe one after the other in each iteration: the CPU per
// channel of both and their ratio (the buffered writer is the baseline).
void BM_FlushAtKeyFramesCost(benchmark::State& state) {
    const int channels = 128;
    RealTimeRun buffered, crashSafe;
    for (auto _ : state) {
        for (auto [flush, sum] : {std::pair{false, &buffered}, std::pair{true, &crashSafe}}) {
            const RealTimeRun r = FeedChannels(channels, flush, 3);
            sum->cpuSeconds += r.cpuSeconds;
            sum->pushed += r.pushed;
            sum->dropped += r.dropped;
        }
    }
    const double seconds = state.iterations() * 3.0;
    state.counters["cpu_per_channel_%_buffered"] = buffered.cpuSeconds / seconds / channels * 100.0;
    state.counters["cpu_per_channel_%_crash_safe"] = crashSafe.cpuSeconds / seconds / channels * 100.0;
    state.counters["crash_safe_to_buffered"] = buffered.cpuSeconds > 0 ? crashSafe.cpuSeconds / buffered.cpuSeconds : 0;
    state.counters["frames_dropped_buffered"] = static_cast<double>(buffered.dropped);
    state.counters["frames_dropped_crash_safe"] = static_cast<double>(crashSafe.dropped);
}
BENCHMARK(BM_FlushAtKeyFramesCost)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One writer fed as fast as its queue drains.
void BM_SingleWriterThroughput(benchmark::State& state) {
    Scratch scratch;
    NullHost host;
    CRecordWriter w(0, 0, &host);
    w.StartWriter(false, 15);
    w.SetStreamInfo(1280, 720, 0);
    w.SetDriveIndex(1);
    w.StartRecord(scratch.Folder(0) + "\\RecordNt_single.264", true, false, 1, 25, kRecordFormatStream);
    uint32_t ts = 1000;
    uint64_t n = 0;
    for (auto _ : state) {
        const auto f = Frame(ts, n % 25 == 0);
        while (w.QueuedFrames() > 300) std::this_thread::yield();
        w.PushFrame(f.data(), static_cast<uint32_t>(f.size()), ts, true);
        ts += 40;
        ++n;
    }
    while (w.QueuedFrames() != 0) std::this_thread::yield();
    state.SetItemsProcessed(static_cast<int64_t>(n));
    state.SetBytesProcessed(static_cast<int64_t>(n * (kFrameBytes + 16)));
    state.counters["frames_dropped"] = static_cast<double>(w.DroppedFrames());
}
BENCHMARK(BM_SingleWriterThroughput)->UseRealTime();

// The same bytes with one write() per frame, no queue.
void BM_OneWritePerFrame(benchmark::State& state) {
    Scratch scratch;
    const std::string path = scratch.root + "/direct.264";
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    const auto f = Frame(1000, true);
    uint64_t n = 0;
    for (auto _ : state) {
        if (write(fd, f.data(), f.size()) != static_cast<ssize_t>(f.size()))
            state.SkipWithError("write failed");
        if (++n % 90000 == 0) lseek(fd, 0, SEEK_SET);
    }
    close(fd);
    state.SetItemsProcessed(static_cast<int64_t>(n));
    state.SetBytesProcessed(static_cast<int64_t>(n * f.size()));
}
BENCHMARK(BM_OneWritePerFrame)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
