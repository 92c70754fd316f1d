// The jumper game high in the tower, 1280x720 on the software renderer: one
// frame with the kite, the cloud and the rocket all flying and all 32
// letters standing (the world's update, the whole app's frame and the
// drawing), the game frame without drawing, and the world's update alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "BenchApp.h"
#include "pimko/PimkoMain.h"
#include "pimko/screens/JumperScreen.h"
#include "pimko/screens/jumper/B2DContainer.h"
#include "pimko/screens/jumper/BitmapLetter.h"
#include "pimko/screens/jumper/Pimko.h"
#include "pimko/screens/jumper/Platform.h"
#include "pimko/screens/jumper/ProgressWheel.h"
#include "pimko/screens/jumper/Scrollpane.h"

namespace {

using pimko::JumperScreen;

struct Game {
    Game() : a("2026-12-23T12:00:00") {
        for (int i = 0; i < 12 * 30; ++i) a.ctx.scheduler().advanceFrame();
        a.app->main()->navigate("jumper");
        for (int i = 0; i < 15 * 30 && !screen().running(); ++i) a.ctx.scheduler().advanceFrame();
        screen().progress->pause();
        auto& b2d = *screen().b2d;
        // The rocket first: its window would otherwise end the other two.
        for (const char* l : {"U", "K", "Ń"}) b2d.checkObstacleMovement(l);
        // Standing high up, between the kite's gap and the cloud's: the
        // solid pair moved there as twenty pick-ups would have left it.
        b2d.last_platform->_masked();
        b2d.next_platform->_masked();
        b2d.last_platform = b2d.platforms[19];
        b2d.next_platform = b2d.platforms[20];
        b2d.last_platform->_unmasked();
        b2d.next_platform->_unmasked();
        b2d.pimko->recreateInPlace(*b2d.last_platform);
        for (int i = 0; i < 30; ++i) a.frame();
        // The view where the climb up to it left it: Pimko low in the
        // stage, the next two platforms above, the pane moved after it.
        b2d.setY(-b2d.pimko->y() + 720 - b2d.pimko->height() - 120);
        auto& pane = *screen().scrollpane;
        pane.setY(std::min(pane.height() - 720, std::floor(b2d.y() * (pane.height() / b2d.height() - 0.1))));
        for (int i = 0; i < 5; ++i) a.frame();
    }
    JumperScreen& screen() { return *std::dynamic_pointer_cast<JumperScreen>(a.app->main()->screen("jumper_screen")); }
    void check(benchmark::State& state) {
        auto& b2d = *screen().b2d;
        int letters = 0;
        for (auto& l : b2d.letters) letters += !l->collected && l->parent();
        state.counters["letters"] = letters;
        state.counters["obstacles"] = b2d.allow_kite + b2d.allow_cloud + b2d.allow_rocket;
        state.counters["view_y"] = b2d.y();
        if (letters != 32 || b2d.y() < 4000 || !(b2d.allow_kite && b2d.allow_cloud && b2d.allow_rocket) || !screen().running())
            state.SkipWithError("the game is not in the state measured");
    }
    BenchApp a;
};

void BM_JumperFrameHigh(benchmark::State& state) {
    Game g;
    for (auto _ : state) g.a.frame();
    g.check(state);
}
BENCHMARK(BM_JumperFrameHigh)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_JumperGameFrameHighNoDrawing(benchmark::State& state) {
    Game g;
    for (auto _ : state) g.a.ctx.scheduler().advanceFrame();
    g.check(state);
}
BENCHMARK(BM_JumperGameFrameHighNoDrawing)->Unit(benchmark::kMicrosecond);

void BM_JumperWorldUpdateHigh(benchmark::State& state) {
    Game g;
    auto& b2d = *g.screen().b2d;
    for (auto _ : state) b2d.update();
    g.check(state);
}
BENCHMARK(BM_JumperWorldUpdateHigh)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
