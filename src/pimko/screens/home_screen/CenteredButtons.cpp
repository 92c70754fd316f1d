#include "pimko/screens/home_screen/CenteredButtons.h"

#include <nlohmann/json.hpp>

#include "pimko/PimkoMain.h"
#include "pimko/screens/HomeScreen.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"

namespace pimko {

using platform::Context;

CircularBtn::CircularBtn(const std::string& key) {
    name = "btn_" + key;
    buttonMode = true;
    touchTarget = true;
    mouseChildren = false;
    addChild(platform::Bitmap::fromSymbol("btn_ring_back"));
    filled_circle = std::make_shared<platform::Container>();
    filled_circle->name = "filled_circle";
    filled_circle->addChild(platform::Bitmap::fromSymbol("btn_ring"));
    addChild(filled_circle);
    auto icon = platform::Bitmap::fromSymbol("btn_" + key + "_icon");
    icon->name = "icon";
    addChild(icon);
    // The art is drawn round the button's origin.
    circle_options.to_mask = filled_circle;
    circle_options.cx = 0;
    circle_options.cy = 0;
}

void CircularBtn::deactivate() {
    setAlpha(0.5);
    mouseEnabled = false;
    active = false;
}

void CircularBtn::activate() {
    setAlpha(1);
    mouseEnabled = true;
    active = true;
}

CenteredButtons::CenteredButtons() {
    name = "centered_buttons";
    stop();
    // Three places 190 px apart; the row's origin is its top left.
    struct Place {
        std::shared_ptr<CircularBtn>* field;
        const char* key;
        double x;
    };
    const Place places[] = {{&btn_catcher, "catcher", 90},
                            {&btn_tickler, "tickler", 280},
                            {&btn_memory, "memory", 280},
                            {&btn_jumper, "jumper", 470}};
    for (const Place& p : places) {
        *p.field = std::make_shared<CircularBtn>(p.key);
        (*p.field)->setPosition(p.x, 90);
        addChild(*p.field);
    }
    for (auto* b : {&btn_catcher, &btn_memory, &btn_jumper}) {
        CircularBtn* button = b->get();
        button->addEventListener(platform::events::CLICK, [this, button](platform::Event&) { gameTap(*button); });
    }
    btn_tickler->addEventListener(platform::events::CLICK, [this](platform::Event&) { ticklerTap(); });
    // Authored low in the middle of the design stage. Kept at the bottom too,
    // so on a taller stage it stays below the character's feet.
    setPosition(360, 510);
    options["align_center"] = true;
    options["proportional_from_original"] = true;
    options["align_bottom"] = true;
    oversize = true;
}

HomeScreen* CenteredButtons::home() const { return dynamic_cast<HomeScreen*>(parent()); }

void CenteredButtons::toggleButtons(bool on) {
    disabled = !on;
    for (auto* b : {&btn_catcher, &btn_memory, &btn_jumper}) (*b)->setAlpha(on ? 1 : 0.2);
    // A row that ignores taps claims no room round its buttons (the feather
    // lies just above it).
    for (auto* b : {&btn_catcher, &btn_tickler, &btn_memory, &btn_jumper}) (*b)->touchTarget = on;
}

void CenteredButtons::initAnimation(bool with_delay) {
    auto& scheduler = Context::current().scheduler();
    std::weak_ptr<const void> life = weak_from_this();
    // A later call takes over: the rings and the check of an earlier one
    // (the departure's, when the child comes straight back) are dropped.
    const unsigned generation = ++animation_;
    // What another copy on the record stored meanwhile (a second tab) shows too.
    Storage::refresh();
    std::int64_t delay = 0;
    const char* keys[] = {"catcher", "tickler", "memory", "jumper"};
    for (int i = 0; i < 4; ++i) {
        auto button = child<CircularBtn>(std::string("btn_") + keys[i]);
        const std::string key = keys[i];
        // The value stored when the ring starts: a decay tick in the stagger
        // has moved it on. The tickle game owns its ring while it runs.
        scheduler.setTimeout(
            delay,
            [this, generation, button, key] {
                if (generation != animation_ || (button == btn_tickler && disabled)) return;
                button->animateToPercent(Storage::progress(key));
            },
            life);
        if (with_delay && i < 3) delay += STAGGER;
    }
    double sum = Storage::progress("catcher") + Storage::progress("tickler") + Storage::progress("jumper");
    scheduler.setTimeout(
        delay,
        [this, sum, generation] {
            HomeScreen* hs = home();
            if (generation == animation_ && sum >= 3 && hs && hs->onShow()) hs->showAllCompletePopup();
        },
        life);
}

void CenteredButtons::gameTap(CircularBtn& button) {
    if (!button.active || disabled) return;
    HomeScreen* hs = home();
    PimkoMain* m = hs ? hs->main() : nullptr;
    if (!m) return;
    std::string key = button.name.substr(button.name.find('_') + 1);
    m->navigate(key);
}

void CenteredButtons::ticklerTap() {
    if (disabled) return;
    // The game is played on the home screen in view, never on one fading.
    HomeScreen* hs = home();
    if (!hs || !hs->settled()) return;
    if (Storage::progress("tickler") < 1) hs->initTickler();
}

}  // namespace pimko
