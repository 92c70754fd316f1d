// The breathing night character scaled whole, as the software window draws
// it every other frame: rasterised for a 2560x1440 stage, then scaled to
// 0.988 x 1.025 (breathing in) and 1.012 x 0.975 (breathing out) of that.
// SDL's own scaling against ours with each loop the processor has (0
// portable, 1 SSE2, 2 AVX2, 3 AVX-512); all give the same bytes. Cold: each run
// after the caches are filled with other memory, as a frame's drawing
// leaves them between two scalings in the app. Counter ns/px: per pixel
// made.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Stretch.h"
#include "platform/display/Texture.h"
#include "platform/display/Turning.h"

namespace {

struct Breath {
    double x, y;
};
constexpr Breath kBreaths[] = {{0.988, 1.025}, {1.012, 0.975}};

void scaling(benchmark::State& state, int kernel, int breathing, bool cold) {
    const platform::turning::Kernel was = platform::turning::chosen();
    if (kernel >= 0 && !platform::turning::choose(static_cast<platform::turning::Kernel>(kernel))) {
        state.SkipWithError("not on this processor");
        return;
    }
    platform::Context ctx(platform::Context::Options{PIMKO_ASSET_DIR, std::filesystem::temp_directory_path(), 800, 480, 1});
    auto b = platform::Bitmap::fromSymbol("pimko_night");
    // The art is drawn for a stage 720 high.
    b->prepare(1440.0 / 720.0);
    SDL_Surface* from = b->soleTexture()->surface();
    const Breath breath = kBreaths[breathing];
    const int w = static_cast<int>(std::lround(from->w * breath.x)), h = static_cast<int>(std::lround(from->h * breath.y));
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> into(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, from->format->format), SDL_FreeSurface);
    std::vector<Uint8> other(cold ? 64 << 20 : 0);
    long long pixels = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            for (std::size_t i = 0; i < other.size(); i += 64) other[i] = static_cast<Uint8>(other[i] + 1);
            benchmark::ClobberMemory();
            state.ResumeTiming();
        }
        const bool ok = kernel < 0 ? SDL_SoftStretchLinear(from, nullptr, into.get(), nullptr) == 0 : platform::stretch(from, into.get());
        if (!ok) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        benchmark::DoNotOptimize(into->pixels);
        benchmark::ClobberMemory();
        pixels += static_cast<long long>(w) * h;
    }
    state.counters["ns/px"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(from->w) + "x" + std::to_string(from->h) + " onto " + std::to_string(w) + "x" + std::to_string(h));
    platform::turning::choose(was);
}

void BM_SdlStretch(benchmark::State& state) {
    scaling(state, -1, static_cast<int>(state.range(0)), state.range(1) != 0);
}
void BM_Stretch(benchmark::State& state) {
    scaling(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
}

BENCHMARK(BM_SdlStretch)->ArgNames({"breath", "cold"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stretch)
    ->ArgNames({"kernel", "breath", "cold"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
