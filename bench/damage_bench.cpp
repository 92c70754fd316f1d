// Frames drawn whole against frames drawn only where they changed, onto a
// picture kept from frame to frame as the software window keeps its own:
// the home screen by day and by night and a catcher game, at five stage
// sizes. Arguments: width, height, damage (0 whole, 1 only what changed).
#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include "pimko/PimkoMain.h"
#include "pimko/screens/CatcherScreen.h"
#include "pimko/screens/catcher/ProgressWheel.h"
#include "platform/display/DamageDrawer.h"

namespace {

using pimko::CatcherScreen;

void run(benchmark::State& state, BenchApp& a) {
    platform::DamageDrawer drawer;
    drawer.setEnabled(state.range(2) != 0);
    drawer.setOutline(false);
    drawer.draw(a.ctx.stage(), a.canvas.renderer(), true);
    long long pixels = 0, frames = 0, rects = 0;
    long calls = a.canvas.renderer().drawCalls();
    for (auto _ : state) {
        a.ctx.scheduler().advanceFrame();
        rects += static_cast<long long>(drawer.draw(a.ctx.stage(), a.canvas.renderer()).size());
        SDL_RenderFlush(a.canvas.renderer().sdl());
        pixels += drawer.lastArea();
        ++frames;
    }
    state.counters["rects"] = static_cast<double>(rects) / static_cast<double>(frames);
    state.counters["calls"] = static_cast<double>(a.canvas.renderer().drawCalls() - calls) / static_cast<double>(frames);
    // The share of the stage drawn in a frame, on average.
    state.counters["drawn%"] = 100.0 * static_cast<double>(pixels) /
                               (static_cast<double>(frames) * static_cast<double>(state.range(0) * state.range(1)));
}

void home(benchmark::State& state, const char* clock) {
    BenchApp a(clock, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Through the credits; every piece rasterised once.
    for (int i = 0; i < 12 * 30; ++i) a.ctx.scheduler().advanceFrame();
    a.frame();
    run(state, a);
}
void BM_HomeByDay(benchmark::State& state) { home(state, "2026-12-23T12:00:00"); }
void BM_HomeByNight(benchmark::State& state) { home(state, "2026-12-23T22:00:00"); }

// A game running, its minute held so that it never ends.
void BM_Catcher(benchmark::State& state) {
    BenchApp a("2026-12-23T12:00:00", static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (int i = 0; i < 12 * 30; ++i) a.ctx.scheduler().advanceFrame();
    a.app->main()->navigate("catcher");
    auto screen = std::dynamic_pointer_cast<CatcherScreen>(a.app->main()->screen("catcher_screen"));
    for (int i = 0; i < 10 * 30 && screen->current() != CatcherScreen::State::running; ++i)
        a.ctx.scheduler().advanceFrame();
    screen->progress->pause();
    // Ingredients in the air.
    for (int i = 0; i < 5 * 30; ++i) a.ctx.scheduler().advanceFrame();
    a.frame();
    run(state, a);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{800, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}})
        for (int damage : {0, 1}) b->Args({w, h, damage});
    b->ArgNames({"w", "h", "damage"})->Unit(benchmark::kMillisecond)->MinTime(1.0);
}
BENCHMARK(BM_HomeByDay)->Apply(sizes);
BENCHMARK(BM_HomeByNight)->Apply(sizes);
BENCHMARK(BM_Catcher)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
