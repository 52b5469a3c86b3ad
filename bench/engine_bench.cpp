// The record writer under a recording server's load: 128 channels of 25 fps at 4 Mbit/s, fed in real
// time, against a plain write() of every frame into 128 files at the same pace. The figure is the
// process's CPU time per second of wall-clock time (100 % = one core); a run counts only when no frame
// was dropped and every file holds every frame.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "client/engine/record_path.h"
#include "client/engine/record_writer.h"
#include "platform/drive_table.h"

namespace {

constexpr int kChannels = 128;
constexpr int kTicks = 50;                       // two seconds at 25 fps per iteration
constexpr uint32_t kPayload = 4000000 / 8 / 25;  // 20,000 bytes: 4 Mbit/s at 25 fps
constexpr uint32_t kFrameBytes = sizeof(FRAME_HEADER) + kPayload;

class NullHost : public IRecordWriterHost {
  public:
    void OnRecordFileClosed(const RecordFileRow& row) override { closed.push_back(row); }
    void OnRecordFileUnfinished(const RecordFileRow&) override { ++errors; }
    void OnRecordFileCut(int, int, const std::string&) override {}
    void OnRecordWriteError(int, int) override { ++errors; }
    void OnRecordStateChanged(int, int) override {}
    void OnRecordFramesDropped(int, int, const std::string&, uint64_t, int) override {}
    bool DriveIsClaimed(char) override { return true; }
    std::vector<RecordFileRow> closed;
    int errors = 0;
};

// A frame whose header says video, key every 25th, and the tick's timestamp.
class CFrames {
  public:
    CFrames() : m_bytes(kFrameBytes, 0x33) {}
    const uint8_t* At(uint32_t timestamp, bool key) {
        FRAME_HEADER h{};
        SetMagic(h.magic, kVideoFrameMagic);
        h.length = kPayload;
        h.timestamp = timestamp;
        h.keyFlag = key ? 1 : 0;
        std::memcpy(m_bytes.data(), &h, sizeof h);
        return m_bytes.data();
    }

  private:
    std::vector<uint8_t> m_bytes;
};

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
    // The stored path of a recording of the channel.
    std::string Recording(int channel) const {
        const std::string stored = BuildRecordFolder(1, "bench", 80, channel, time(nullptr));
        std::string local;
        LocalPathOf(stored, &local);
        std::filesystem::create_directories(local);
        return stored + "\\RecordNt_bench.264";
    }
};

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int64_t FileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Runs kTicks ticks 40 ms apart, calling tick(timestamp, key) on each, then settle() until the work
// is on its way to the disk; adds CPU and wall-clock seconds of each iteration.
template <class Tick, class Settle>
void Paced(benchmark::State& state, Tick tick, Settle settle, uint32_t* timestamp) {
    double cpu = 0, wall = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        for (int i = 0; i < kTicks; ++i, ++n, *timestamp += 40) {
            tick(*timestamp, n % 25 == 0);
            next += std::chrono::milliseconds(40);
            std::this_thread::sleep_until(next);
        }
        settle();
        cpu += ProcessCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_%"] = cpu / wall * 100.0;
}

// The baseline: one write() per frame into each of 128 files.
void BM_PlainWrite(benchmark::State& state) {
    Scratch scratch;
    std::vector<int> fds;
    std::vector<std::string> paths;
    for (int c = 0; c < kChannels; ++c) {
        paths.push_back(scratch.root + "/plain_" + std::to_string(c) + ".264");
        fds.push_back(open(paths.back().c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644));
    }
    CFrames frames;
    uint32_t ts = 1000;
    int64_t shortWrites = 0, frameCount = 0;
    Paced(
        state,
        [&](uint32_t t, bool key) {
            const uint8_t* f = frames.At(t, key);
            for (int fd : fds)
                if (write(fd, f, kFrameBytes) != static_cast<ssize_t>(kFrameBytes)) ++shortWrites;
            ++frameCount;
        },
        [] {}, &ts);
    for (int fd : fds) close(fd);
    for (const std::string& p : paths)
        if (FileBytes(p) != frameCount * kFrameBytes) ++shortWrites;
    if (shortWrites != 0) state.SkipWithError("a frame was not written");
}

// The record writers, one per channel, each recording one ".264" file; crash-safe (the bytes handed to
// the kernel at every key frame, as shipped) or buffered (left to the writer's buffers).
void RecordWriters(benchmark::State& state, bool crashSafe) {
    Scratch scratch;
    NullHost host;
    std::vector<std::unique_ptr<CRecordWriter>> writers;
    for (int c = 0; c < kChannels; ++c) {
        auto w = std::make_unique<CRecordWriter>(0, c, &host);
        w->SetFlushToKernel(crashSafe);
        w->StartWriter(false, 5);
        w->SetStreamInfo(1280, 720, 0);
        w->SetDriveIndex(1);
        w->StartRecord(scratch.Recording(c), true, false, 1, 25, kRecordFormatStream);
        writers.push_back(std::move(w));
    }
    CFrames frames;
    uint32_t ts = 1000;
    int64_t frameCount = 0;
    Paced(
        state,
        [&](uint32_t t, bool key) {
            const uint8_t* f = frames.At(t, key);
            for (auto& w : writers) w->PushFrame(f, kFrameBytes, t, true);
            ++frameCount;
        },
        [&] {
            for (auto& w : writers)
                while (w->QueuedFrames() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        &ts);
    uint64_t dropped = 0;
    for (auto& w : writers) {
        dropped += w->DroppedFrames();
        w->StopRecord();
    }
    writers.clear();
    // Header, every frame, and the closing index.
    const int64_t expected = sizeof(STREAM_FILE_HEADER) + frameCount * kFrameBytes + kIndexTrailerBytes;
    int complete = 0;
    for (const RecordFileRow& row : host.closed) {
        std::string local;
        if (LocalPathOf(row.path, &local) && FileBytes(local) == expected) ++complete;
    }
    if (dropped != 0 || host.errors != 0 || complete != kChannels)
        state.SkipWithError("a frame was dropped or a file is incomplete");
}

void BM_RecordWritersBuffered(benchmark::State& state) {
    RecordWriters(state, false);
}
void BM_RecordWritersCrashSafe(benchmark::State& state) {
    RecordWriters(state, true);
}

void TwoPacedIterations(benchmark::internal::Benchmark* b) {
    Honest(b)->Iterations(2)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PlainWrite)->Apply(TwoPacedIterations);
BENCHMARK(BM_RecordWritersBuffered)->Apply(TwoPacedIterations);
BENCHMARK(BM_RecordWritersCrashSafe)->Apply(TwoPacedIterations);

}  // namespace

int main(int argc, char** argv) {
    const std::string cpu = "cpu_%", unit = "% of a core";
    return RunBenchmarks(argc, argv,
                         {
                             {"CPU of 128 buffered record writers against a plain write() per frame",
                              "BM_RecordWritersBuffered", "BM_PlainWrite", cpu, unit, true, 2.0},
                             {"CPU of 128 crash-safe record writers against a plain write() per frame",
                              "BM_RecordWritersCrashSafe", "BM_PlainWrite", cpu, unit, true, 2.4},
                             {"CPU of 128 crash-safe record writers against buffered ones",
                              "BM_RecordWritersCrashSafe", "BM_RecordWritersBuffered", cpu, unit, true, 1.2},
                         });
}
