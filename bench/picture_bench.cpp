// The pictures in memory on each screen, at 1280x720 and at 3840x2160:
// their total (counter MiB) and, once for each, the largest of them on
// standard error. A game screen is measured with its game running, the home
// screen hidden behind it.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "BenchApp.h"
#include "pimko/PimkoMain.h"
#include "platform/display/DamageDrawer.h"

namespace {

const char* const kScreens[] = {"home", "catcher", "memory", "jumper"};

void BM_Pictures(benchmark::State& state) {
    const char* screen = kScreens[state.range(2)];
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    double mib = 0;
    for (auto _ : state) {
        BenchApp a("2026-12-23T12:00:00", w, h);
        // Drawn as a window draws it, frame by frame.
        platform::DamageDrawer drawer;
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                a.ctx.scheduler().advanceFrame();
                drawer.draw(a.ctx.stage(), a.canvas.renderer());
            }
        };
        frames(12 * 30);
        if (state.range(2) > 0) {
            a.app->main()->navigate(screen);
            frames(10 * 30);
        }
        mib = static_cast<double>(a.ctx.symbols().cachedBytes()) / (1 << 20);
        std::fprintf(stderr, "%s at %dx%d: %.1f MiB of pictures, %.1f MiB kept unshown; the largest:", screen, w, h, mib,
                     static_cast<double>(a.ctx.symbols().idleBytes()) / (1 << 20));
        for (auto& [name, bytes] : a.ctx.symbols().largest(6))
            std::fprintf(stderr, " %s (%.1f)", name.c_str(), static_cast<double>(bytes) / (1 << 20));
        std::fprintf(stderr, "\n");
    }
    state.counters["MiB"] = mib;
}
BENCHMARK(BM_Pictures)
    ->ArgsProduct({{1280}, {720}, {0, 1, 2, 3}})
    ->ArgsProduct({{3840}, {2160}, {0, 1, 2, 3}})
    ->ArgNames({"w", "h", "screen"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
