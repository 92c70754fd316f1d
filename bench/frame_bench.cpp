// One frame of a 1280x720 scene, 20 stage-size and 200 small pieces, drawn
// through the display tree and, beside it, the same textures copied with raw
// SDL calls. Prints the ratio of the two (of the medians, with repetitions).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>

#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Texture.h"
#include "platform/driver/Canvas.h"

using namespace platform;

namespace {

struct Scene {
    Scene() : ctx(Context::Options{PIMKO_ASSET_DIR, "", 1280, 720, 7}), canvas(1280, 720) {
        std::mt19937 rng(7);
        for (int i = 0; i < 20; ++i) {
            auto b = Bitmap::fromSymbol("background_day");
            b->setAlpha(i == 0 ? 1.0 : 0.05);
            ctx.stage().addChild(b);
            pieces.push_back(b);
        }
        const char* small[] = {"popup_close", "confirm_yes", "settings_music"};
        for (int i = 0; i < 200; ++i) {
            auto b = Bitmap::fromSymbol(small[i % 3]);
            b->setPosition(rng() % 1200, rng() % 640);
            b->setScale(0.3 + (rng() % 40) / 100.0);
            ctx.stage().addChild(b);
            pieces.push_back(b);
        }
        // Rasterise once, as the first frame would.
        renderStage(ctx.stage(), canvas.renderer());
        SDL_RenderFlush(canvas.renderer().sdl());
        for (auto& b : pieces) {
            Texture* t = b->soleTexture();
            Rect r = b->globalMatrix().apply(b->localBounds());
            // The ideal copy: the texture at its own size on whole pixels.
            raw.push_back(Raw{t->sdlTexture(canvas.renderer()),
                              SDL_FRect{std::round(float(r.x)), std::round(float(r.y)), float(t->pixelWidth()),
                                        float(t->pixelHeight())},
                              Uint8(b->alpha() * 255)});
        }
    }
    struct Raw {
        SDL_Texture* tex;
        SDL_FRect dst;
        Uint8 alpha;
    };
    Context ctx;
    Canvas canvas;
    std::vector<std::shared_ptr<Bitmap>> pieces;
    std::vector<Raw> raw;
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_FrameThroughTree(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        renderStage(s.ctx.stage(), s.canvas.renderer());
        SDL_RenderFlush(s.canvas.renderer().sdl());
    }
}
BENCHMARK(BM_FrameThroughTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FrameRawCopies(benchmark::State& state) {
    Scene& s = scene();
    SDL_Renderer* r = s.canvas.renderer().sdl();
    for (auto _ : state) {
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (auto& p : s.raw) {
            SDL_SetTextureAlphaMod(p.tex, p.alpha);
            SDL_RenderCopyF(r, p.tex, nullptr, &p.dst);
        }
        SDL_RenderFlush(r);
    }
}
BENCHMARK(BM_FrameRawCopies)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Time per iteration of each benchmark: with repetitions the median of
// them, not whichever aggregate (mean, median, stddev, cv) came last.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (auto& r : runs) {
            std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") medians[name] = r.GetAdjustedRealTime();
            } else {
                single[name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double perIteration(const std::string& name) const {
        auto m = medians.find(name);
        if (m != medians.end()) return m->second;
        auto s = single.find(name);
        return s != single.end() ? s->second : 0;
    }
    std::map<std::string, double> medians, single;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double tree = reporter.perIteration("BM_FrameThroughTree"), raw = reporter.perIteration("BM_FrameRawCopies");
    if (tree > 0 && raw > 0)
        std::printf("display tree / raw copies: %.3f (target at most 1.10)\n", tree / raw);
    benchmark::Shutdown();
    return 0;
}
