#pragma once
// The whole app on virtual time, drawn by the software renderer at a stage
// size, for benchmarks of a frame.
#include <filesystem>
#include <memory>

#include "pimko/Config.h"
#include "pimko/PimkoApp.h"
#include "platform/Context.h"
#include "platform/driver/Canvas.h"

struct BenchApp {
    explicit BenchApp(const char* clock, int w = 1280, int h = 720)
        : data(std::filesystem::temp_directory_path() / "pimko-bench"),
          ctx(platform::Context::Options{PIMKO_ASSET_DIR, data, w, h, 1}),
          canvas(w, h) {
        ctx.clock().setLocalIso(clock);
        app = std::make_unique<pimko::PimkoApp>();
        app->start(ctx);
    }
    ~BenchApp() {
        app.reset();
        pimko::Config::reset();
    }
    // One frame event (game state) and its drawing.
    void frame() {
        ctx.scheduler().advanceFrame();
        platform::renderStage(ctx.stage(), canvas.renderer());
        SDL_RenderFlush(canvas.renderer().sdl());
    }
    std::filesystem::path data;
    platform::Context ctx;
    platform::Canvas canvas;
    std::unique_ptr<pimko::PimkoApp> app;
};
