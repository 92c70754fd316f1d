// A picture turning for good, as the night's planet, rocket and its flame
// do: each frame turned a little further and drawn, at the sizes they take on
// a 1280x720 and a 2560x1440 stage. Counter ns/px: per pixel of the turned
// box. The planet is opaque but for its rim, the flame soft and translucent
// all over.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Renderer.h"
#include "platform/display/Texture.h"
#include "platform/driver/Canvas.h"

namespace {

void BM_Turning(benchmark::State& state, const char* symbol) {
    const double scale = static_cast<double>(state.range(0)) / 480.0;
    platform::Context ctx(platform::Context::Options{PIMKO_ASSET_DIR, std::filesystem::temp_directory_path(), 800, 480, 1});
    platform::Canvas canvas(1200, 1200);
    auto b = platform::Bitmap::fromSymbol(symbol);
    b->turns = true;
    b->prepare(scale);
    double angle = 0;
    long long pixels = 0, frames = 0;
    for (auto _ : state) {
        angle += 0.5;
        platform::Matrix m = platform::Matrix{1, 0, 0, 1, 600, 600} * platform::Matrix::fromProps(0, 0, scale, scale, angle);
        ctx.scheduler().advanceFrame();
        canvas.renderer().beginFrame(1200, 1200);
        b->draw(canvas.renderer(), m, 1.0);
        SDL_RenderFlush(canvas.renderer().sdl());
        platform::Rect r = b->paintedCover(m);
        pixels += static_cast<long long>(r.w * r.h);
        ++frames;
    }
    state.counters["ns/px"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["px"] = static_cast<double>(pixels) / static_cast<double>(frames);
}
void BM_Planet(benchmark::State& state) { BM_Turning(state, "planet"); }
void BM_Rocket(benchmark::State& state) { BM_Turning(state, "rocket"); }
void BM_Flame(benchmark::State& state) { BM_Turning(state, "rocket_flame"); }

// Stage heights: 720 and 1440.
BENCHMARK(BM_Planet)->Arg(720)->Arg(1440)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rocket)->Arg(720)->Arg(1440)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Flame)->Arg(720)->Arg(1440)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
