// The live view's display path: 16 camsim cameras (a process of their own) with D1 main streams,
// connected through the real engine and network library in single-stream mode, shown in the 16 panes of
// layout 4 of a 1280 x 1024 split window (offscreen) with the live overlay. Baseline beside it: the same
// 16 channels through the same engine, with a player that only decodes (libavcodec, no conversion); each
// repetition measures a baseline window and then a shown window.
// The same pair again with a camera-like D1 clip (Main profile, sensor noise; far dearer to decode than
// camsim's picture) fed to the 16 slots' players at 25 pictures per second, one feeding thread per
// stream as the network library has one per connection. The figure is the process's CPU time per
// decoded picture; a window counts only when no picture was dropped and every pane painted at its
// stream's frame rate.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "client/engine/channel_manager.h"
#include "client/liveview/live_overlay.h"
#include "client/liveview/video_split_wnd.h"
#include "sdk/qvplayer/tests/h264_fixture.h"

extern char** environ;

namespace {

constexpr int kCameras = 16;
constexpr int kWindowMs = 4000;

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// camsim as its own process on loopback ports of its own, driven through its control socket.
class CCamsim {
  public:
    CCamsim() {
        const std::string dir = "/tmp/liveview_bench_" + std::to_string(getpid());
        mkdir(dir.c_str(), 0700);
        m_control = dir + "/camsim.sock";
        m_basePort = 42000 + int(getpid() % 500) * 16;
        const std::string binary = std::string(SUITE_APP_DIR) + "/camsim";
        std::vector<std::string> args = {binary,
                                         "--cameras",
                                         std::to_string(kCameras),
                                         "--base-port",
                                         std::to_string(m_basePort),
                                         "--shared-address",
                                         "--control",
                                         m_control,
                                         "--no-lan",
                                         "--quiet"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
    }
    ~CCamsim() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Running() const { return m_pid > 0; }
    int Port(int camera) const { return m_basePort + camera; }
    // One command through `camsim --send`; the reply, empty when nobody answered.
    std::string Send(const std::string& command) {
        const std::string line = std::string(SUITE_APP_DIR) + "/camsim --control '" + m_control +
                                 "' --send '" + command + "' 2>/dev/null";
        std::string reply;
        if (FILE* p = popen(line.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, p)) reply += buffer;
            pclose(p);
        }
        return reply;
    }
    bool WaitReady() {
        for (int i = 0; i < 100; ++i) {
            if (!Send("help").empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

  private:
    pid_t m_pid = -1;
    std::string m_control;
    int m_basePort = 0;
};

// Counts the frames each player is fed; everything else goes to the real player library.
class CCountingPlayer : public IPlayerApi {
  public:
    explicit CCountingPlayer(IPlayerApi* real) : m_real(real) {}
    struct Count {
        std::atomic<uint64_t> fed{0};
        std::atomic<uint64_t> decoded{0};  // the decode-only player's own count
    };
    Count* CountOf(PlayerHandle p) {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_counts.find(p);
        return it == m_counts.end() ? nullptr : it->second.get();
    }

    // The n-th player created (the engine creates the live slots' players in slot order).
    PlayerHandle Nth(int n) {
        std::lock_guard<std::mutex> g(m_lock);
        return n < int(m_order.size()) ? m_order[n] : 0;
    }

    int Create(PlayerHandle* out) override {
        const int r = m_real->Create(out);
        if (r == 0) {
            std::lock_guard<std::mutex> g(m_lock);
            m_counts[*out] = std::make_unique<Count>();
            m_order.push_back(*out);
        }
        return r;
    }
    int InputVideo(PlayerHandle p, const uint8_t* d, int l, int key, uint32_t ts) override {
        if (Count* c = CountOf(p)) ++c->fed;
        return m_real->InputVideo(p, d, l, key, ts);
    }
    int Destroy(PlayerHandle p) override { return m_real->Destroy(p); }
    int SetWindow(PlayerHandle p, PaneWindow w) override { return m_real->SetWindow(p, w); }
    int SetDrawCallback(PlayerHandle p, PlayerDrawFn cb, intptr_t u) override {
        return m_real->SetDrawCallback(p, cb, u);
    }
    int SetMessageCallback(PlayerHandle p, PlayerMessageFn cb, intptr_t u) override {
        return m_real->SetMessageCallback(p, cb, u);
    }
    int OpenStream(PlayerHandle p, const STREAM_INFO& i) override { return m_real->OpenStream(p, i); }
    int Play(PlayerHandle p) override { return m_real->Play(p); }
    int ResetStream(PlayerHandle p) override { return m_real->ResetStream(p); }
    int Stop(PlayerHandle p) override { return m_real->Stop(p); }
    int SetPictureSize(PlayerHandle p, int w, int h) override { return m_real->SetPictureSize(p, w, h); }
    int InputAudio(PlayerHandle p, const uint8_t* d, int l, uint32_t ts) override {
        return m_real->InputAudio(p, d, l, ts);
    }
    int HidePicture(PlayerHandle p) override { return m_real->HidePicture(p); }
    int DropPicture(PlayerHandle p) override { return m_real->DropPicture(p); }
    int SetDecoding(PlayerHandle p, int on) override { return m_real->SetDecoding(p, on); }
    int SetMute(PlayerHandle p, int ch, int m) override { return m_real->SetMute(p, ch, m); }
    int GetMute(PlayerHandle p, int ch, int* m) override { return m_real->GetMute(p, ch, m); }
    int SetVolume(PlayerHandle p, int ch, int l, int r) override { return m_real->SetVolume(p, ch, l, r); }
    int GetVolume(PlayerHandle p, int ch, int* v) override { return m_real->GetVolume(p, ch, v); }
    int SnapshotBmp(PlayerHandle p, const char* path) override { return m_real->SnapshotBmp(p, path); }
    int SnapshotJpeg(PlayerHandle p, const char* path, int q) override {
        return m_real->SnapshotJpeg(p, path, q);
    }
    int ToggleAutoAdjust(PlayerHandle p) override { return m_real->ToggleAutoAdjust(p); }
    int GetAutoAdjust(PlayerHandle p) override { return m_real->GetAutoAdjust(p); }
    int SetDisplayRegion(PlayerHandle p, int l, int t, int r, int b, int restore) override {
        return m_real->SetDisplayRegion(p, l, t, r, b, restore);
    }
    int ReadParam(PlayerHandle p, int id, int32_t* b) override { return m_real->ReadParam(p, id, b); }
    void* NewEncoderState() override { return m_real->NewEncoderState(); }
    void FreeEncoderState(void* s) override { m_real->FreeEncoderState(s); }
    int EncReset(void* s, int mode) override { return m_real->EncReset(s, mode); }
    int EncodeFrame(void* s, const int16_t* pcm, uint8_t* out, int n) override {
        return m_real->EncodeFrame(s, pcm, out, n);
    }

  protected:
    IPlayerApi* m_real;
    std::mutex m_lock;
    std::map<PlayerHandle, std::unique_ptr<Count>> m_counts;
    std::vector<PlayerHandle> m_order;
};

// The baseline's player: every video frame decoded by libavcodec on the thread that feeds it, one decoder
// per player set up as the real player's (one thread, low delay), and nothing converted or shown.
class CDecodeOnlyPlayer : public CCountingPlayer {
  public:
    using CCountingPlayer::CCountingPlayer;
    ~CDecodeOnlyPlayer() override {
        for (auto& [handle, d] : m_decoders) d.reset();
    }
    int Create(PlayerHandle* out) override {
        const int r = CCountingPlayer::Create(out);
        if (r != 0) return r;
        auto d = std::make_unique<Decoder>();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        d->ctx = avcodec_alloc_context3(codec);
        d->ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        d->ctx->thread_count = 1;
        avcodec_open2(d->ctx, codec, nullptr);
        d->frame = av_frame_alloc();
        d->packet = av_packet_alloc();
        std::lock_guard<std::mutex> g(m_lock);
        m_decoders[*out] = std::move(d);
        return 0;
    }
    int InputVideo(PlayerHandle p, const uint8_t* data, int length, int key, uint32_t) override {
        Count* c = CountOf(p);
        Decoder* d;
        {
            std::lock_guard<std::mutex> g(m_lock);
            auto it = m_decoders.find(p);
            d = it == m_decoders.end() ? nullptr : it->second.get();
        }
        if (!c || !d || length <= 0) return -1;
        ++c->fed;
        std::lock_guard<std::mutex> g(d->lock);
        d->input.assign(data, data + length);
        d->input.resize(size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        d->packet->data = d->input.data();
        d->packet->size = length;
        if (key) d->packet->flags |= AV_PKT_FLAG_KEY;
        avcodec_send_packet(d->ctx, d->packet);
        av_packet_unref(d->packet);
        while (avcodec_receive_frame(d->ctx, d->frame) == 0) {
            ++c->decoded;
            av_frame_unref(d->frame);
        }
        return 0;
    }

  private:
    struct Decoder {
        std::mutex lock;
        AVCodecContext* ctx = nullptr;
        AVFrame* frame = nullptr;
        AVPacket* packet = nullptr;
        std::vector<uint8_t> input;
        ~Decoder() {
            av_packet_free(&packet);
            av_frame_free(&frame);
            avcodec_free_context(&ctx);
        }
    };
    std::map<PlayerHandle, std::unique_ptr<Decoder>> m_decoders;
};

CCamsim* g_camsim = nullptr;

// One engine with its 16 channels open, kept across the repetitions of one benchmark.
class CRig {
  public:
    CRig(bool shown, bool clip) : shown(shown), clip(clip) {
        if (shown) {
            m_player = std::make_unique<CCountingPlayer>(DefaultPlayerApi());
        } else {
            m_player = std::make_unique<CDecodeOnlyPlayer>(DefaultPlayerApi());
        }
        EngineDeps deps;
        deps.player = m_player.get();
        deps.databasePath = "/nonexistent/liveview-bench.mdb";  // nothing here needs the database
        m_manager = std::make_unique<CChannelManager>(deps);
        g_SystemSettings.SHOWMODE = 0;
        for (int c = 0; c < kCameras; ++c) {
            DEVICE_INFO& d = g_DeviceTable[c];
            CopyWide(d.HOST, L"127.0.0.1");
            CopyWide(d.USER, L"admin");
            CopyWide(d.PASS, L"qorbe");
            d.PORT = clip ? 0 : g_camsim->Port(c);
            d.CHNM = 1;
            d.channels[0].loaded = 1;
            d.channels[0].frameRate = 25;
            CChannelManager::SetOsdName(c, 0, L"Camera " + std::to_wstring(c + 1));
        }
        if (shown) {
            m_split = std::make_unique<liveview::CVideoSplitWnd>();
            m_split->resize(1280, 1024);
            m_split->SetSplit(4);
            m_split->show();
            liveview::InstallLiveOverlay(m_manager.get());
            liveview::OverlayPageState page;
            page.osd = true;
            liveview::PublishOverlayPageState(page);
        }
        QApplication::processEvents();
        for (int i = 0; i < kCameras; ++i)
            m_manager->OpenSlot(i, shown ? m_split->pane(i)->paneWindow() : nullptr);
        m_manager->SetSplit(4);
        for (int i = 0; i < kCameras; ++i) {
            m_manager->StartSlot(i, i * kMaxChannels, 0);
            if (!clip && m_manager->ConnectChannel(i, 0) != 0) error = "a camsim channel did not connect";
        }
        if (clip) StartFeeding();
    }
    ~CRig() {
        m_stopFeeding = true;
        for (std::thread& t : m_feeders) t.join();
        for (int i = 0; i < kCameras; ++i) {
            m_manager->QV_ChnM_Stop(i);
            m_manager->SetSlotWindow(i, nullptr);  // the panes go before the engine
            m_manager->DisconnectChannel(i, 0);
            m_manager->CloseSlot(i);
        }
        m_manager->SetOverlayRoutine(nullptr);
        m_manager.reset();
        m_split.reset();
        for (int c = 0; c < kCameras; ++c) g_DeviceTable[c] = DEVICE_INFO{};
    }

    // Frames fed to slot i's player, pictures it decoded (baseline) or the pane got (shown), and paints.
    struct Sample {
        uint64_t fed[kCameras] = {}, pictures[kCameras] = {}, paints[kCameras] = {};
        int32_t dropped[kCameras] = {};
    };
    Sample Take() {
        Sample s;
        for (int i = 0; i < kCameras; ++i) {
            const PlayerHandle p = SlotPlayer(i);
            CCountingPlayer::Count* c = m_player->CountOf(p);
            if (!c) continue;
            s.fed[i] = c->fed;
            if (shown) {
                s.pictures[i] = m_split->pane(i)->picturesReceived();
                s.paints[i] = m_split->pane(i)->paintsMade();
                int32_t block[5] = {};
                m_player->ReadParam(p, 0, block);
                s.dropped[i] = block[1];
            } else {
                s.pictures[i] = c->decoded;
            }
        }
        return s;
    }
    bool WarmUp() {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            RunEventsFor(200);
            const Sample s = Take();
            bool all = true;
            for (int i = 0; i < kCameras; ++i) all = all && s.pictures[i] >= 50;
            if (all) return true;
        }
        return false;
    }

    const bool shown;
    const bool clip;
    std::string error;

  private:
    PlayerHandle SlotPlayer(int slot) { return m_player->Nth(slot); }

    // The clip at 25 pictures per second into every slot's player, each stream from a thread of its
    // own at its own phase, looping at its first (key) frame.
    void StartFeeding() {
        const std::vector<EncodedFrame>& frames = CameraClip();
        if (frames.empty()) {
            error = "no H.264 encoder for the camera clip";
            return;
        }
        const auto start = Clock::now();
        for (int i = 0; i < kCameras; ++i) {
            m_feeders.emplace_back([this, i, start, &frames] {
                const PlayerHandle player = SlotPlayer(i);
                auto due = start + std::chrono::milliseconds(40 * i / kCameras);
                for (size_t n = 0; !m_stopFeeding; ++n) {
                    std::this_thread::sleep_until(due);
                    const EncodedFrame& f = frames[n % frames.size()];
                    m_player->InputVideo(player, f.data.data(), int(f.data.size()), f.key ? 1 : 0,
                                         uint32_t(n * 40));
                    due += std::chrono::milliseconds(40);
                }
            });
        }
    }
    static const std::vector<EncodedFrame>& CameraClip() {
        static const std::vector<EncodedFrame> frames = EncodeCameraStream(704, 576, 50);
        return frames;
    }

    std::atomic<bool> m_stopFeeding{false};
    std::vector<std::thread> m_feeders;

    std::unique_ptr<CCountingPlayer> m_player;
    std::unique_ptr<CChannelManager> m_manager;
    std::unique_ptr<liveview::CVideoSplitWnd> m_split;
};

std::unique_ptr<CRig> g_rig;

// One window on one rig: CPU per picture and the window's checks.
struct Window {
    double cpuPerPicture = 0, pictures = 0, seconds = 0, minRate = 1e9, minPaintShare = 1e9;
    uint64_t lost = 0;
    int32_t dropped = 0;
};

// A window on the rig asked for, made (and warmed up) when the one standing is another; an error or "".
std::string MeasureWindow(bool shown, bool clip, Window* w) {
    if (!clip && (!g_camsim || !g_camsim->Running())) return "camsim did not start";
    if (!g_rig || g_rig->shown != shown || g_rig->clip != clip) {
        g_rig.reset();
        g_rig = std::make_unique<CRig>(shown, clip);
        if (g_rig->error.empty() && !g_rig->WarmUp())
            g_rig->error = "not every pane got pictures within 30 s";
    }
    if (!g_rig->error.empty()) return g_rig->error;
    const CRig::Sample a = g_rig->Take();
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    RunEventsFor(kWindowMs);
    w->seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    const CRig::Sample b = g_rig->Take();
    for (int i = 0; i < kCameras; ++i) {
        const double fed = double(b.fed[i] - a.fed[i]), got = double(b.pictures[i] - a.pictures[i]);
        w->pictures += got;
        // Pictures in a player's queue at either end of the window are not lost; more than a queue's
        // worth missing is.
        if (fed > got + 10) w->lost += uint64_t(fed - got);
        w->dropped += b.dropped[i] - a.dropped[i];
        w->minRate = std::min(w->minRate, fed / w->seconds);
        if (shown)
            w->minPaintShare =
                std::min(w->minPaintShare, double(b.paints[i] - a.paints[i]) / std::max(fed, 1.0));
    }
    if (w->pictures <= 0) return "no pictures";
    if (w->lost > 0 || w->dropped > 0)
        return "pictures lost: " + std::to_string(w->lost) +
               ", dropped by decoders: " + std::to_string(w->dropped);
    // Each pane paints every picture of its stream, give or take a repaint that took two together.
    if (shown && w->minPaintShare < 0.9)
        return "a pane painted only " + std::to_string(int(w->minPaintShare * 100)) +
               " % of its stream's pictures";
    w->cpuPerPicture = cpu * 1e6 / w->pictures;
    return "";
}

// Each repetition measures the decode-only baseline and then the shown path, one window each, so that
// both sides of every pair see the machine in the same state (its load drifts over a run of minutes).
void MeasurePair(benchmark::State& state, bool clip) {
    Window base, shown;
    for (auto _ : state) {
        std::string error = MeasureWindow(false, clip, &base);
        if (error.empty()) error = MeasureWindow(true, clip, &shown);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["decode_only_us_per_picture"] = base.cpuPerPicture;
    state.counters["shown_us_per_picture"] = shown.cpuPerPicture;
    state.counters["pair_ratio"] = shown.cpuPerPicture / base.cpuPerPicture;  // this repetition's own
    state.counters["pictures_per_s"] = shown.pictures / shown.seconds;
    state.counters["slowest_stream_fps"] = std::min(base.minRate, shown.minRate);
    state.counters["min_paints_per_picture"] = shown.minPaintShare;
}

void BM_LiveView(benchmark::State& state) {
    MeasurePair(state, false);
}
void BM_CameraClip(benchmark::State& state) {
    MeasurePair(state, true);
}
void Once(benchmark::internal::Benchmark* b) {
    Honest(b)->Iterations(1);
}
BENCHMARK(BM_LiveView)->Apply(Once);
BENCHMARK(BM_CameraClip)->Apply(Once);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    av_log_set_level(AV_LOG_ERROR);
    QApplication app(argc, argv);
    CCamsim camsim;
    g_camsim = &camsim;
    if (camsim.WaitReady()) {
        // D1 main streams (resolution code 3) on every camera.
        for (int c = 0; c < kCameras; ++c) {
            const std::string reply =
                camsim.Send("set " + std::to_string(c) + " resolution.resolution main 3");
            if (reply.find("704") == std::string::npos && reply.find("ok") == std::string::npos)
                std::fprintf(stderr, "camsim camera %d: %s\n", c, reply.c_str());
        }
    }
    const int r = RunBenchmarks(
        argc, argv,
        {{"16 D1 panes shown (convert, overlay, paint) against decoding alone", "BM_LiveView", "BM_LiveView",
          "shown_us_per_picture", "us CPU/picture", true, 1.3, false, "decode_only_us_per_picture"},
         {"16 panes of a camera-like D1 clip shown against decoding alone", "BM_CameraClip", "BM_CameraClip",
          "shown_us_per_picture", "us CPU/picture", true, 1.3, false, "decode_only_us_per_picture"}});
    g_rig.reset();
    g_camsim = nullptr;
    return r;
}
