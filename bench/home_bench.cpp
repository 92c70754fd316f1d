// The game's own costs: start-up to the first drawn frame, one frame of the
// home screen by day and by night (game state and drawing, software
// renderer, 1280x720, and at night on a 1366x768 laptop screen, where
// every picture is scaled), and one progress write.
#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include "pimko/utils/Storage.h"

namespace {

using App = BenchApp;

// Construction, the store opened and the preload step reached: the
// credits' backdrop is drawn on the third frame.
void BM_StartUpToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        App a("2026-12-23T12:00:00");
        for (int i = 0; i < 3; ++i) a.frame();
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond);

void homeFrame(benchmark::State& state, const char* clock, int w = 1280, int h = 720) {
    App a(clock, w, h);
    // Through the credits; every piece rasterised once.
    for (int i = 0; i < 12 * 30; ++i) a.ctx.scheduler().advanceFrame();
    a.frame();
    for (auto _ : state) a.frame();
}
void BM_HomeFrameByDay(benchmark::State& state) { homeFrame(state, "2026-12-23T12:00:00"); }
void BM_HomeFrameByNight(benchmark::State& state) { homeFrame(state, "2026-12-23T22:00:00"); }
BENCHMARK(BM_HomeFrameByDay)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void BM_HomeFrameByNightAt1366x768(benchmark::State& state) { homeFrame(state, "2026-12-23T22:00:00", 1366, 768); }
BENCHMARK(BM_HomeFrameByNight)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HomeFrameByNightAt1366x768)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ProgressWrite(benchmark::State& state) {
    App a("2026-12-23T12:00:00");
    double v = 0;
    for (auto _ : state) {
        v = v >= 1 ? 0 : v + 0.01;
        pimko::Storage::_set(v, "catcher");
    }
}
BENCHMARK(BM_ProgressWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
