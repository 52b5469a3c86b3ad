// Pictures per second through libQVPlayer on a camera-like clip: decoding alone (a pane that is not
// shown) and the live path (input, decode, conversion to RGB at the pane's size, pane), against libavcodec
// decoding the same clip on one thread in the same run, with and without the same RGB conversion. A picture
// counts when the player decoded it, the pane showed it, or the bare decoder handed it out.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <map>
#include <thread>
#include <utility>

#include "bench_report.h"
#include "sdk/qvplayer/qvplayer.h"
#include "sdk/qvplayer/tests/fake_pane.h"
#include "sdk/qvplayer/tests/h264_fixture.h"

namespace {

constexpr int kClipFrames = 50;

// One clip per size, encoded once for all benchmarks.
const std::vector<EncodedFrame>& Clip(int w, int h) {
    static std::map<std::pair<int, int>, std::vector<EncodedFrame>> clips;
    auto it = clips.find({w, h});
    if (it == clips.end())
        it = clips.emplace(std::make_pair(w, h), EncodeCameraStream(w, h, kClipFrames)).first;
    return it->second;
}

// libavcodec on one thread, as the player's decoder is set up; `convert` adds the same conversion to
// 32-bit RGB that the player makes for its panes.
void BareDecode(benchmark::State& state, bool convert) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto& frames = Clip(w, h);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (frames.empty() || !codec) {
        state.SkipWithError("no H.264 encoder or decoder");
        return;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint32_t> rgb(size_t(w) * h);
    std::vector<std::vector<uint8_t>> padded;
    for (const EncodedFrame& f : frames) {
        padded.emplace_back(f.data);
        padded.back().resize(f.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    int64_t fed = 0, decoded = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < frames.size(); ++i) {
            packet->data = padded[i].data();
            packet->size = int(frames[i].data.size());
            avcodec_send_packet(ctx, packet);
            ++fed;
            while (avcodec_receive_frame(ctx, picture) == 0) {
                if (convert) {
                    sws = sws_getCachedContext(
                        sws, picture->width, picture->height, AVPixelFormat(picture->format), picture->width,
                        picture->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
                    int stride[4] = {w * 4, 0, 0, 0};
                    sws_scale(sws, picture->data, picture->linesize, 0, picture->height, dst, stride);
                }
                ++decoded;
                av_frame_unref(picture);
            }
        }
    }
    if (decoded != fed) state.SkipWithError("the decoder did not hand out one picture per frame");
    state.counters["pictures"] = Rate(double(decoded));
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&ctx);
}

void BM_BareDecode(benchmark::State& state) {
    BareDecode(state, false);
}
void BM_BareDecodeConvert(benchmark::State& state) {
    BareDecode(state, true);
}

// The player's live path into a pane of paneW x paneH (the picture's own size, or a pane of a layout),
// fed as a camera would (never more than 25 frames ahead of the pane).
void BM_PlayerLive(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const int paneW = int(state.range(2)), paneH = int(state.range(3));
    const auto& frames = Clip(w, h);
    if (frames.empty()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    QVP_HANDLE player = 0;
    QVP_Create(&player);
    CFakePane pane(paneW, paneH);
    QVP_SetWindow(player, &pane);
    STREAM_INFO info{0, w, h, 0};
    QVP_OpenStream(player, &info, sizeof info);
    QVP_Play(player);
    int fed = 0;
    for (auto _ : state) {
        for (const EncodedFrame& f : frames) {
            QVP_InputVideo(player, f.data.data(), int(f.data.size()), f.key, 0, 0);
            ++fed;
            if (fed > 25) pane.WaitShown(fed - 25);
        }
        pane.WaitShown(fed);  // each iteration ends when its pictures are on the pane
    }
    if (pane.Shown() != fed) state.SkipWithError("the pane did not show every picture");
    state.counters["pictures"] = Rate(double(pane.Shown()));
    QVP_Destroy(player);
}

// The player decoding alone: its pane is not shown, so nothing is converted; pictures are counted by the
// player's decoded-picture counter.
void BM_PlayerDecode(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto& frames = Clip(w, h);
    if (frames.empty()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    QVP_HANDLE player = 0;
    QVP_Create(&player);
    CFakePane pane(-1, -1);  // a pane that is not shown
    QVP_SetWindow(player, &pane);
    STREAM_INFO info{0, w, h, 0};
    QVP_OpenStream(player, &info, sizeof info);
    QVP_Play(player);
    auto decoded = [&] {
        int32_t counters[5] = {};
        QVP_ReadParam(player, 0, counters);
        return int(counters[0]);
    };
    auto waitDecoded = [&](int count) {
        while (decoded() < count) std::this_thread::yield();
    };
    int fed = 0;
    for (auto _ : state) {
        for (const EncodedFrame& f : frames) {
            QVP_InputVideo(player, f.data.data(), int(f.data.size()), f.key, 0, 0);
            ++fed;
            if (fed > 25) waitDecoded(fed - 25);
        }
        waitDecoded(fed);
    }
    if (decoded() != fed) state.SkipWithError("the player did not decode every picture");
    if (pane.Shown() != 0) state.SkipWithError("a hidden pane was given pictures");
    state.counters["pictures"] = Rate(double(decoded()));
    QVP_Destroy(player);
}

void Sizes(benchmark::internal::Benchmark* b) {
    Honest(b->Args({1920, 1080})->Args({704, 576})->Unit(benchmark::kMillisecond));
}
// The live path into a pane of the picture's size and into one of half its width and height (a 1080p
// camera in a quarter of a screen, D1 in a pane of layout 4 at 1280 x 1024).
void PaneSizes(benchmark::internal::Benchmark* b) {
    Honest(b->Args({1920, 1080, 1920, 1080})
               ->Args({1920, 1080, 960, 540})
               ->Args({704, 576, 704, 576})
               ->Args({704, 576, 316, 232})
               ->Unit(benchmark::kMillisecond));
}
BENCHMARK(BM_BareDecode)->Apply(Sizes);
BENCHMARK(BM_BareDecodeConvert)->Apply(Sizes);
BENCHMARK(BM_PlayerLive)->Apply(PaneSizes);
BENCHMARK(BM_PlayerDecode)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);  // no encoder statistics between the figures
    std::vector<BenchRatio> ratios;
    for (const char* size : {"1920/1080", "704/576"}) {
        const std::string s = size;
        ratios.push_back({"player decoding alone at " + s + " against bare single-thread decoding",
                          "BM_PlayerDecode/" + s, "BM_BareDecode/" + s, "pictures", "pictures/s", false,
                          0.9});
    }
    // Live path aims: at 1080p, 0.75 of bare decoding at full size, 0.85 into a pane of half the size.
    struct Live {
        const char* size;
        const char* pane;
        double aim;
    };
    for (const Live& l : {Live{"1920/1080", "1920/1080", 0.75}, Live{"1920/1080", "960/540", 0.85},
                          Live{"704/576", "704/576", 0.0}, Live{"704/576", "316/232", 0.0}}) {
        const std::string s = l.size, live = "BM_PlayerLive/" + s + "/" + l.pane;
        ratios.push_back(
            {"live path at " + s + " into a " + l.pane + " pane against bare single-thread decoding", live,
             "BM_BareDecode/" + s, "pictures", "pictures/s", false, l.aim});
        ratios.push_back({"live path at " + s + " into a " + l.pane +
                              " pane against bare decoding with a full-size RGB conversion",
                          live, "BM_BareDecodeConvert/" + s, "pictures", "pictures/s"});
    }
    return RunBenchmarks(argc, argv, ratios);
}
