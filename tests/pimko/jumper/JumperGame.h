#pragma once
// A jumper game on a real physics world inside the whole app.
#include <box2d/box2d.h>

#include "../WholeApp.h"
#include "pimko/screens/JumperScreen.h"
#include "pimko/screens/jumper/B2DContainer.h"
#include "pimko/screens/jumper/BitmapLetter.h"
#include "pimko/screens/jumper/Collider.h"
#include "pimko/screens/jumper/Pimko.h"
#include "pimko/screens/jumper/Platform.h"
#include "pimko/utils/Storage.h"
#include "platform/sound/SoundLibrary.h"

class JumperGame : public WholeApp {
protected:
    // The app up at w x h by day; the jumper game started on its screen
    // without the intro.
    void play(int w = 1280, int h = 720) {
        start(w, h, "2026-12-23T10:00:00");
        wait(kHomeShown);
        screen = main().screen("jumper_screen");
        jumper = std::dynamic_pointer_cast<pimko::JumperScreen>(screen);
        ASSERT_TRUE(jumper);
        jumper->hardShow();
        jumper->startGame();
    }
    pimko::jumper::B2DContainer& world() { return *jumper->b2d; }
    pimko::jumper::Pimko& pimko() { return *jumper->b2d->pimko; }
    b2Body& body() { return *pimko().body; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) ctx_->scheduler().advanceFrame();
    }
    // The middle of Pimko's canvas on the stage.
    platform::Point pimkoCentre() {
        platform::Rect r = pimko().localBounds();
        return pimko().localToGlobal({r.x + r.w / 2, r.y + r.h / 2});
    }
    // A press on Pimko, a move by (dx, dy) and a release there.
    void pull(double dx, double dy, bool release = true) {
        platform::Point p = pimkoCentre();
        ctx_->stage().pointerDown(p.x, p.y);
        ctx_->stage().pointerMove(p.x + dx, p.y + dy);
        if (release) ctx_->stage().pointerUp(p.x + dx, p.y + dy);
    }
    // Puts the body at a world position with a velocity.
    void place(b2Vec2 at, b2Vec2 velocity = {0, 0}) {
        body().SetTransform(at, 0);
        body().SetLinearVelocity(velocity);
        body().SetAwake(true);
    }
    // Where the body stands on a platform: its box centred, its bottom on the top.
    b2Vec2 standingOn(const pimko::jumper::Platform& p, double dx = 0) {
        const double s = pimko::Config::SCALE_RATIO;
        return {static_cast<float>((p.x() + p.width() / 2 - 77 * s + dx) / 32),
                static_cast<float>((p.y() + 2 * s - 186 * s) / 32)};
    }
    int soundsPlayed(const std::string& group, const std::string& id, std::size_t from = 0) {
        int n = 0;
        const auto& log = ctx_->sound()->log();
        for (std::size_t i = from; i < log.size(); ++i)
            n += log[i].group == group && log[i].id == id && log[i].action == "play";
        return n;
    }

    std::shared_ptr<pimko::Screen> screen;
    std::shared_ptr<pimko::JumperScreen> jumper;
};
