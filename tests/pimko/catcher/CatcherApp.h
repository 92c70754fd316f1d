#pragma once
// The whole app taken to the catcher screen, with helpers to reach its
// world and watch its sounds.
#include <box2d/box2d.h>

#include <string>

#include "../WholeApp.h"
#include "pimko/layout/Popup.h"
#include "pimko/screens/CatcherScreen.h"
#include "pimko/screens/catcher/B2DContainer.h"
#include "pimko/screens/catcher/Bowl.h"
#include "pimko/screens/catcher/Hittester.h"
#include "pimko/screens/catcher/Ingredient.h"
#include "pimko/screens/catcher/ProgressWheel.h"
#include "platform/display/Bitmap.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/store/KeyValueStore.h"

class CatcherApp : public WholeApp {
protected:
    using State = pimko::CatcherScreen::State;

    pimko::CatcherScreen& screen() {
        return *std::dynamic_pointer_cast<pimko::CatcherScreen>(main().screen("catcher_screen"));
    }
    pimko::catcher::B2DContainer& b2d() { return *screen().b2d; }
    std::string current() {
        auto s = main().currentScreen();
        return s ? s->name : "";
    }

    // Frame by frame until the screen is in `state`; false after `limit` ms.
    bool until(State state, std::int64_t limit = 10000) {
        const std::int64_t end = now() + limit;
        while (screen().current() != state) {
            if (now() >= end) return false;
            ctx_->scheduler().advanceFrame();
        }
        return true;
    }
    // A fresh app by day, on the catcher screen with its game running.
    void startGame(int w = 1280, int h = 720, const nlohmann::json& record = nlohmann::json::object()) {
        start(w, h, "2026-12-23T12:00:00", record);
        waitUntil(kHomeShown);
        main().navigate("catcher");
        ASSERT_TRUE(until(State::intro, 2000));
        ASSERT_TRUE(until(State::running));
    }

    // How often the catcher group (or the app group) was asked to play id.
    int plays(const std::string& group, const std::string& id) {
        int n = 0;
        for (auto& e : ctx_->sound()->log())
            if (e.group == group && e.id == id && e.action == "play") ++n;
        return n;
    }
    double stored(const char* key) {
        auto rec = platform::KeyValueStore::readFile(data_ / (pimko::Config::STORAGE_NAME + ".json"));
        return rec.contains(key) ? rec[key].get<double>() : 0;
    }
    // An item's size in stage pixels, as the catalogue draws it.
    static platform::Point sizeOf(const pimko::catcher::Ingredient& i) {
        for (auto& e : pimko::catcher::CookConfig::ingredients)
            if (e.name == i.name) return {e.width * pimko::Config::SCALE_RATIO, e.height * pimko::Config::SCALE_RATIO};
        return {};
    }
    // A live ingredient of that catalogue name, its body at (x, y) world units, at rest.
    std::shared_ptr<pimko::catcher::Ingredient> drop(const std::string& name, double x, double y) {
        auto& c = b2d();
        for (int tries = 0; tries < 400; ++tries) {
            c.createNewIngredient();
            auto last = c.ingredients.empty() ? nullptr : c.ingredients.back();
            if (last && last->name == name) {
                last->body->SetTransform(b2Vec2(static_cast<float>(x), static_cast<float>(y)), 0);
                last->body->SetLinearVelocity(b2Vec2(0, 0));
                return last;
            }
            if (last) last->destroy();
        }
        return nullptr;
    }
};
