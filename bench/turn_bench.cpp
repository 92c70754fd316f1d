// A picture turning for good, as the night's planet, rocket and its flame
// do: each frame turned a little further and drawn, at the sizes they take on
// a 1280x720 and a 2560x1440 stage. Counter ns/px: per pixel of the turned
// box. The planet is opaque but for its rim, the flame soft and translucent
// all over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Renderer.h"
#include "platform/display/Texture.h"
#include "platform/display/Turning.h"
#include "platform/driver/Canvas.h"

namespace {

// kernel: the sampling loop (as BM_Sampling numbers them), or -1 for the
// one the renderer takes.
void BM_Turning(benchmark::State& state, const char* symbol, int kernel = -1) {
    const platform::turning::Kernel was = platform::turning::chosen();
    if (kernel >= 0 && !platform::turning::choose(static_cast<platform::turning::Kernel>(kernel))) {
        state.SkipWithError("not on this processor");
        return;
    }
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
    platform::turning::choose(was);
}
void BM_Planet(benchmark::State& state) { BM_Turning(state, "planet"); }
void BM_Rocket(benchmark::State& state) { BM_Turning(state, "rocket"); }
void BM_Flame(benchmark::State& state) { BM_Turning(state, "rocket_flame"); }
// The same with each loop: arguments stage height, kernel.
void BM_PlanetBy(benchmark::State& state) { BM_Turning(state, "planet", static_cast<int>(state.range(1))); }
void BM_RocketBy(benchmark::State& state) { BM_Turning(state, "rocket", static_cast<int>(state.range(1))); }
void BM_FlameBy(benchmark::State& state) { BM_Turning(state, "rocket_flame", static_cast<int>(state.range(1))); }

// The rows' set-up alone: each row's run within the ink's box, circle and
// hull, as a turned picture is drawn (a frame turned a little further each
// time), over the whole box at once or cut into pieces of 24 rows as damage
// cuts it (argument: 0 whole, 1 in pieces). Counter ns/row.
void BM_Rows(benchmark::State& state, const char* symbol) {
    const double scale = 1440 / 480.0;
    platform::Context ctx(platform::Context::Options{PIMKO_ASSET_DIR, std::filesystem::temp_directory_path(), 800, 480, 1});
    auto b = platform::Bitmap::fromSymbol(symbol);
    b->turns = true;
    b->prepare(scale);
    const platform::Texture* t = b->soleTexture();
    const int piece = state.range(0) ? 24 : 1 << 20;
    std::vector<platform::turning::Run> runs;
    double angle = 0;
    long long rows = 0;
    for (auto _ : state) {
        angle += 0.5;
        const platform::Matrix m =
            platform::Matrix{1, 0, 0, 1, 600, 600} * platform::Matrix::fromProps(0, 0, scale, scale, angle);
        const platform::Rect c = t->inkedCover(m);
        const int x = static_cast<int>(std::floor(c.x)), y = static_cast<int>(std::floor(c.y));
        const int w = static_cast<int>(std::ceil(c.right())) - x, h = static_cast<int>(std::ceil(c.bottom())) - y;
        runs.resize(static_cast<std::size_t>(std::max(h, 0)));
        for (int j = 0; j < h; j += piece)
            platform::turning::rowRuns(*t, m, x, y + j, w, std::min(piece, h - j), 0, w, true, runs.data() + j);
        benchmark::DoNotOptimize(runs.data());
        rows += h;
    }
    state.counters["ns/row"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_RowsPlanet(benchmark::State& state) { BM_Rows(state, "planet"); }
void BM_RowsRocket(benchmark::State& state) { BM_Rows(state, "rocket"); }
void BM_RowsFlame(benchmark::State& state) { BM_Rows(state, "rocket_flame"); }

// The sampling loop alone, with each loop the processor has (0 portable, 1
// SSE2, 2 AVX2, 3 AVX-512): a picture at the 1440 stage's size turned by 20 degrees,
// row by row into one row of memory. Counter ns/px: per sample.
void BM_Sampling(benchmark::State& state, const char* symbol) {
    const auto kernel = static_cast<platform::turning::Kernel>(state.range(0));
    const platform::turning::Kernel was = platform::turning::chosen();
    if (!platform::turning::choose(kernel)) {
        state.SkipWithError("not on this processor");
        return;
    }
    platform::Context ctx(platform::Context::Options{PIMKO_ASSET_DIR, std::filesystem::temp_directory_path(), 800, 480, 1});
    auto b = platform::Bitmap::fromSymbol(symbol);
    b->turns = true;
    b->prepare(3);
    const platform::Texture* t = b->soleTexture();
    const SDL_Surface& s = *t->surface();
    const double c = std::cos(0.35), n = std::sin(0.35);
    const int side = static_cast<int>((s.w + s.h) * 1.0);
    const auto dU = static_cast<std::int32_t>(c * 65536), dV = static_cast<std::int32_t>(-n * 65536);
    std::vector<Uint32> row(static_cast<std::size_t>(side));
    // Each row from where its samples reach the ink's box to where they
    // leave it, a pixel more each side, as the renderer runs them.
    struct Run {
        std::int32_t U, V;
        int a, n;
    };
    std::vector<Run> runs;
    const SDL_Rect& ink = t->inkBox();
    long long perFrame = 0;
    for (int j = 0; j < side; ++j) {
        const double X = 0.5 - side / 2.0, Y = j + 0.5 - side / 2.0;
        const double u = s.w / 2.0 + c * X + n * Y - 0.5, v = s.h / 2.0 - n * X + c * Y - 0.5;
        double first = 0, last = side;
        auto within = [&](double s0, double ds, double lo, double hi) {
            double a = (lo - s0) / ds, b = (hi - s0) / ds;
            if (a > b) std::swap(a, b);
            first = std::max(first, a), last = std::min(last, b);
        };
        within(u, c, ink.x - 1, ink.x + ink.w);
        within(v, -n, ink.y - 1, ink.y + ink.h);
        if (first >= last) continue;
        const int a = std::max(0, static_cast<int>(first) - 1), e = std::min(side, static_cast<int>(last) + 2);
        runs.push_back({static_cast<std::int32_t>((u + a * c) * 65536), static_cast<std::int32_t>((v - a * n) * 65536), a, e - a});
        perFrame += e - a;
    }
    long long pixels = 0;
    for (auto _ : state) {
        // In tiles of 32 x 32, as the renderer keeps the picture's pixels in
        // the cache.
        for (std::size_t jb = 0; jb < runs.size(); jb += 32)
            for (int ib = 0; ib < side; ib += 32)
                for (std::size_t j = jb; j < std::min(runs.size(), jb + 32); ++j) {
                    const Run& r = runs[j];
                    const int a = std::max(r.a, ib), e = std::min(r.a + r.n, ib + 32);
                    if (a >= e) continue;
                    platform::turning::sampleRow(s, ink, true, r.U + (a - r.a) * dU, r.V + (a - r.a) * dV, dU, dV,
                                                 row.data() + a, e - a);
                }
        benchmark::DoNotOptimize(row.data());
        pixels += perFrame;
    }
    state.counters["ns/px"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    platform::turning::choose(was);
}
void BM_SamplingPlanet(benchmark::State& state) { BM_Sampling(state, "planet"); }
void BM_SamplingFlame(benchmark::State& state) { BM_Sampling(state, "rocket_flame"); }

// Stage heights: 720 and 1440.
BENCHMARK(BM_Planet)->Arg(720)->Arg(1440)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rocket)->Arg(720)->Arg(1440)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Flame)->Arg(720)->Arg(1440)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanetBy)->ArgsProduct({{720, 1440}, {2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RocketBy)->ArgsProduct({{720, 1440}, {2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlameBy)->ArgsProduct({{720, 1440}, {2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsPlanet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsRocket)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsFlame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SamplingPlanet)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SamplingFlame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
