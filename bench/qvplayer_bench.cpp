// Decoded pictures per second through libQVPlayer's live path (input, decode, RGB conversion, pane).
#include <benchmark/benchmark.h>

#include "sdk/qvplayer/qvplayer.h"
#include "sdk/qvplayer/tests/fake_pane.h"
#include "sdk/qvplayer/tests/h264_fixture.h"

namespace {

void BM_LiveDecode(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto frames = EncodeTestStream(w, h, 50, 50);
    if (frames.empty()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    QVP_HANDLE player = 0;
    QVP_Create(&player);
    CFakePane pane(w, h);
    QVP_SetWindow(player, &pane);
    STREAM_INFO info{0, w, h, 0};
    QVP_OpenStream(player, &info, sizeof info);
    QVP_Play(player);
    int fed = 0;
    for (auto _ : state) {
        for (const EncodedFrame& f : frames) {
            QVP_InputVideo(player, f.data.data(), int(f.data.size()), f.key, 0, 0);
            ++fed;
            if (fed > 25) pane.WaitShown(fed - 25);  // stay within the live queue, as a camera would
        }
    }
    pane.WaitShown(fed);
    state.counters["pictures/s"] = benchmark::Counter(double(fed), benchmark::Counter::kIsRate);
    QVP_Destroy(player);
}
BENCHMARK(BM_LiveDecode)->Args({1920, 1080})->Args({704, 576})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
