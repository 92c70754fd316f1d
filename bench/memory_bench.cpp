// One frame of the memory screen while two cards turn (game state and
// drawing, software renderer, 1280x720, by night).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "pimko/Config.h"
#include "pimko/PimkoApp.h"
#include "pimko/PimkoMain.h"
#include "pimko/screens/MemoryScreen.h"
#include "pimko/screens/memory/Holder.h"
#include "pimko/screens/memory/MemoryElement.h"
#include "pimko/screens/memory/ProgressWheel.h"
#include "platform/Context.h"
#include "platform/driver/Canvas.h"

namespace {

namespace fs = std::filesystem;
using pimko::memory::MemoryElement;

struct App {
    App()
        : data(fs::temp_directory_path() / "pimko-bench-memory"),
          ctx(platform::Context::Options{PIMKO_ASSET_DIR, data, 1280, 720, 1}),
          canvas(1280, 720) {
        fs::remove_all(data);
        ctx.clock().setLocalIso("2026-12-23T21:00:00");
        app = std::make_unique<pimko::PimkoApp>();
        app->start(ctx);
    }
    ~App() {
        app.reset();
        pimko::Config::reset();
    }
    void step() { ctx.scheduler().advanceFrame(); }
    void draw() {
        platform::renderStage(ctx.stage(), canvas.renderer());
        SDL_RenderFlush(canvas.renderer().sdl());
    }
    void tap(MemoryElement& card) {
        platform::Point p = card.localToGlobal({0, 0});
        ctx.stage().pointerDown(p.x, p.y);
        ctx.stage().pointerUp(p.x, p.y);
    }
    fs::path data;
    platform::Context ctx;
    platform::Canvas canvas;
    std::unique_ptr<pimko::PimkoApp> app;
};

bool turning(const MemoryElement& c) {
    const int f = c.currentFrame();
    return c.isPlaying() && f >= MemoryElement::WJAZD_FRAME && f != MemoryElement::FACE_UP_FRAME;
}

void BM_MemoryFrameDuringATurn(benchmark::State& state) {
    App a;
    for (int i = 0; i < 12 * 30; ++i) a.step();
    a.app->main()->navigate(std::string("memory"));
    auto screen = std::dynamic_pointer_cast<pimko::MemoryScreen>(a.app->main()->screen("memory_screen"));
    for (int i = 0; i < 30 * 20 && screen->gameState() != pimko::MemoryScreen::State::running; ++i) a.step();
    if (screen->gameState() != pimko::MemoryScreen::State::running) {
        state.SkipWithError("the game did not start");
        return;
    }
    // The clock's tick costs nothing here, and a game that ran out of time
    // would leave its closing popup over the board.
    screen->progress->pause();
    auto cards = screen->holder->cards();
    // Two cards of different letters: a wrong pair turns up and back again.
    auto first = cards[0], second = cards[1];
    for (auto& c : cards)
        if (c->letter != first->letter) second = c;
    a.draw();  // every piece rasterised once
    for (auto _ : state) {
        if (!turning(*first)) {
            state.PauseTiming();
            while (!turning(*first)) {
                if (!first->isPlaying() && first->currentFrame() == 1 && screen->holder->canClick) {
                    a.tap(*first);
                    a.tap(*second);
                }
                a.step();
            }
            state.ResumeTiming();
        }
        a.step();
        a.draw();
    }
}
BENCHMARK(BM_MemoryFrameDuringATurn)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
