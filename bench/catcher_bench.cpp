// The catcher game at its busiest, 1280x720 on the software renderer: one
// frame with 19 ingredients alive (the world's step, the walk and the
// drawing), and the world's step alone.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include "BenchApp.h"
#include "pimko/PimkoMain.h"
#include "pimko/screens/CatcherScreen.h"
#include "pimko/screens/catcher/B2DContainer.h"
#include "pimko/screens/catcher/Ingredient.h"
#include "pimko/screens/catcher/ProgressWheel.h"

namespace {

using pimko::CatcherScreen;

// A game running with every place taken: the items are sent back above the
// stage before they reach the bowl, so 19 stay in the air, falling and
// turning; the wheel is held so the minute never runs out.
struct Game {
    Game() : a("2026-12-23T12:00:00") {
        for (int i = 0; i < 12 * 30; ++i) a.ctx.scheduler().advanceFrame();
        a.app->main()->navigate("catcher");
        for (int i = 0; i < 10 * 30 && screen().current() != CatcherScreen::State::running; ++i)
            a.ctx.scheduler().advanceFrame();
        screen().progress->pause();
        auto& b2d = *screen().b2d;
        while (static_cast<int>(b2d.ingredients.size()) < b2d.howManyOnStage) b2d.createNewIngredient();
        int k = 0;
        for (auto& i : b2d.ingredients) {
            i->body->SetTransform(i->body->GetPosition() + b2Vec2(0, -0.8f * static_cast<float>(k % 6)), 0.3f * (k + 1));
            ++k;
            i->body->SetAngularVelocity(0.5f);
        }
        a.frame();
    }
    CatcherScreen& screen() { return *std::dynamic_pointer_cast<CatcherScreen>(a.app->main()->screen("catcher_screen")); }
    // Items halfway down go back to the top, still turning.
    void recycle() {
        for (auto& i : screen().b2d->ingredients)
            if (i->body->GetPosition().y > 12) {
                i->body->SetTransform(b2Vec2(i->body->GetPosition().x, -3), i->body->GetAngle());
                i->body->SetLinearVelocity(b2Vec2(0, 0));
            }
    }
    BenchApp a;
};

void BM_CatcherFrame19Alive(benchmark::State& state) {
    Game g;
    for (auto _ : state) {
        g.recycle();
        g.a.frame();
    }
    state.counters["alive"] = static_cast<double>(g.screen().b2d->ingredients.size());
}
BENCHMARK(BM_CatcherFrame19Alive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CatcherWorldStep19Alive(benchmark::State& state) {
    Game g;
    b2World& world = *g.screen().b2d->world();
    for (auto _ : state) {
        g.recycle();
        world.Step(1.0f / 30, 3, 5);
        world.ClearForces();
    }
    state.counters["alive"] = static_cast<double>(g.screen().b2d->ingredients.size());
}
BENCHMARK(BM_CatcherWorldStep19Alive)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
