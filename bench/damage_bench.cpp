// Frames drawn whole against frames drawn only where they changed, onto a
// picture kept from frame to frame as the software window keeps its own:
// the home screen by day and by night and a catcher game, at five stage
// sizes. Arguments: width, height, damage (0 whole, 1 only what changed).
// BM_HomeByNightPaced: the night's frames a window's frame apart.
// BM_Blend: the blend of a picture copied straight into the window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "BenchApp.h"
#include "pimko/PimkoMain.h"
#include "pimko/screens/CatcherScreen.h"
#include "pimko/screens/catcher/ProgressWheel.h"
#include "platform/display/DamageDrawer.h"
#include "platform/display/Renderer.h"
#include "platform/display/Texture.h"
#include "platform/display/Turning.h"
#include "platform/driver/Canvas.h"

namespace {

using pimko::CatcherScreen;

// nap: the untimed wait after each frame, as a window waits for the next.
void run(benchmark::State& state, BenchApp& a, std::chrono::milliseconds nap = {}) {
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
        if (nap.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(nap);
            state.ResumeTiming();
        }
    }
    state.counters["rects"] = static_cast<double>(rects) / static_cast<double>(frames);
    state.counters["calls"] = static_cast<double>(a.canvas.renderer().drawCalls() - calls) / static_cast<double>(frames);
    // The share of the stage drawn in a frame, on average.
    state.counters["drawn%"] = 100.0 * static_cast<double>(pixels) /
                               (static_cast<double>(frames) * static_cast<double>(state.range(0) * state.range(1)));
}

void home(benchmark::State& state, const char* clock, std::chrono::milliseconds nap = {}) {
    BenchApp a(clock, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Through the credits; every piece rasterised once.
    for (int i = 0; i < 12 * 30; ++i) a.ctx.scheduler().advanceFrame();
    a.frame();
    run(state, a, nap);
}
void BM_HomeByDay(benchmark::State& state) { home(state, "2026-12-23T12:00:00"); }
void BM_HomeByNight(benchmark::State& state) { home(state, "2026-12-23T22:00:00"); }
// The same frames 33 ms apart, as a window draws them: the wait untimed. On
// a machine whose caches serve others meanwhile, each frame starts cold.
void BM_HomeByNightPaced(benchmark::State& state) {
    home(state, "2026-12-23T22:00:00", std::chrono::milliseconds(1000 / 30 - 3));
}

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
// A w x 3w/4 picture copied 1:1 over a 1280x1024 window, each frame, by
// each blending loop (2 AVX2, 3 AVX-512). Pictures: 0 translucent all over
// (every pixel mixed), 1 a disc, clear round it and opaque within but for
// its soft rim, 2 opaque; faded (but for the first two at 1, their own
// alpha) they take each way of taking the alpha. Counter ns/px: per pixel
// of the picture.
struct BlendCase {
    int picture;
    double fade;
};
constexpr BlendCase kBlends[] = {{0, 1.0}, {1, 1.0}, {0, 0.6}, {1, 0.6}, {2, 0.6}};

std::shared_ptr<platform::Texture> blendPicture(int kind, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0), r = h * 0.45;
            const int a = kind == 0 ? 1 + (x * 7 + y * 3) % 254
                        : kind == 1 ? static_cast<int>(std::clamp((r - d) * 64, 0.0, 255.0))
                                    : 255;
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] =
                static_cast<Uint32>(a) << 24 | static_cast<Uint32>(x * 37 % 256) << 16 | static_cast<Uint32>(y * 53 % 256) << 8 |
                static_cast<Uint32>((x + y) % 256);
        }
    return std::make_shared<platform::Texture>(s, platform::Rect{0, 0, static_cast<double>(w), static_cast<double>(h)});
}

void BM_Blend(benchmark::State& state) {
    const BlendCase c = kBlends[state.range(0)];
    const int w = static_cast<int>(state.range(1)), h = w * 3 / 4;
    const platform::turning::Kernel was = platform::turning::chosen();
    if (!platform::turning::choose(static_cast<platform::turning::Kernel>(state.range(2)))) {
        state.SkipWithError("not on this processor");
        return;
    }
    platform::Canvas canvas(1280, 1024);
    canvas.clear(SDL_Color{40, 80, 120, 255});
    auto pic = blendPicture(c.picture, w, h);
    platform::Renderer& r = canvas.renderer();
    const long straight = r.straightDraws();
    long long pixels = 0;
    for (auto _ : state) {
        r.beginFrame(1280, 1024);
        r.drawTexture(*pic, platform::Matrix{1, 0, 0, 1, 37, 23}, c.fade);
        SDL_RenderFlush(r.sdl());
        pixels += static_cast<long long>(w) * h;
    }
    // A sparse picture is drawn in pieces, each straight.
    if (r.straightDraws() - straight < static_cast<long>(state.iterations())) state.SkipWithError("not drawn straight");
    state.counters["ns/px"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    platform::turning::choose(was);
}
BENCHMARK(BM_Blend)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {256, 1024}, {2, 3}})
    ->ArgNames({"case", "w", "kernel"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_HomeByDay)->Apply(sizes);
BENCHMARK(BM_HomeByNight)->Apply(sizes);
BENCHMARK(BM_HomeByNightPaced)
    ->Args({1280, 720, 1})
    ->Args({2560, 1440, 1})
    ->ArgNames({"w", "h", "damage"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(150);
BENCHMARK(BM_Catcher)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
