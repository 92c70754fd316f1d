/*
 * Shows the menu over a day or a night scenery and changes between the two while on view.
 * Config::CURRENT_DAYTIME decides which pieces are used. On arrival they are put straight into
 * place, while a change on view runs in two steps: one stage event slides the old scenery out and
 * asks the background to change, and a second one slides the new scenery in. Popups hold the
 * animations of the current scenery until they close, and the tickle game switches the menu
 * buttons off until it ends.
 */
#include "pimko/screens/HomeScreen.h"

#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/AllComplete.h"
#include "pimko/layout/Background.h"
#include "pimko/layout/Popup.h"
#include "pimko/layout/Settings.h"
#include "pimko/screens/home_screen/CenteredButtons.h"
#include "pimko/screens/home_screen/Grass.h"
#include "pimko/screens/home_screen/Icons.h"
#include "pimko/screens/home_screen/Pimko.h"
#include "pimko/screens/home_screen/PlanetRocket.h"
#include "pimko/screens/home_screen/Sky.h"
#include "pimko/screens/home_screen/Tickler.h"
#include "pimko/utils/SfxMan.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"

namespace pimko {

using platform::Context;
using platform::Event;

HomeScreen::HomeScreen() {
    name = "home_screen";
    // Back to front, as the scenery is layered.
    stars = std::make_shared<Stars>();
    clouds = std::make_shared<Clouds>();
    clouds_static = std::make_shared<CloudsStatic>();
    planet_rocket = std::make_shared<PlanetRocket>();
    grass_left = std::make_shared<GrassLeft>();
    grass_right = std::make_shared<GrassRight>();
    pimko_night = std::make_shared<PimkoNight>();
    pimko_day = std::make_shared<PimkoDay>();
    logo = std::make_shared<HomeLogo>();
    centered_buttons = std::make_shared<CenteredButtons>();
    tickler = std::make_shared<Tickler>();
    btn_settings = std::make_shared<IconSettings>();
    btn_prev = std::make_shared<IconPrev>();
    btn_next = std::make_shared<IconNext>();
    for (const std::shared_ptr<platform::DisplayObject>& piece :
         std::initializer_list<std::shared_ptr<platform::DisplayObject>>{
             // The title sits behind the characters: on a wide phone the
             // night character's cap reaches up to it.
             stars, clouds, clouds_static, logo, planet_rocket, grass_left, grass_right, pimko_night, pimko_day,
             centered_buttons, tickler, btn_settings, btn_prev, btn_next})
        addChild(piece);

    auto& stage = Context::current().stage();
    // The ids are kept because both listeners capture this and must leave the stage together with
    // the screen.
    datetimeListener_ = stage.addEventListener(Config::DATETIME_CHANGED, [this](Event&) { beginSequenceOut(); });
    backgroundListener_ = stage.addEventListener(Config::BACKGROUND_CHANGED, [this](Event&) { beginSequenceIn(); });
    btn_settings->addEventListener(platform::events::CLICK, [this](Event&) { settingsClick(); });
    // Both arrows start hidden. The back arrow appears in initTickler() and goes again in
    // endTickler().
    btn_next->setVisible(false);
    btn_prev->setVisible(false);
    btn_prev->addEventListener(platform::events::CLICK, [this](Event& e) { endTickler(&e); });
}

HomeScreen::~HomeScreen() {
    // At shutdown the context may already be gone, and the stage with it.
    if (!Context::exists()) return;
    auto& stage = Context::current().stage();
    stage.removeEventListener(Config::DATETIME_CHANGED, datetimeListener_);
    stage.removeEventListener(Config::BACKGROUND_CHANGED, backgroundListener_);
}

std::string HomeScreen::state() const {
    if (!visible()) return "hidden";
    return tickler && tickler->visible() ? "tickle" : "menu";
}

void HomeScreen::dumpScreen(nlohmann::json& j) const {
    Screen::dumpScreen(j);
    j["tickler_filled"] = tickler_filled;
}

// The screen stays visible while it fades out, so visibility alone would still let things start on
// a screen that is being left.
bool HomeScreen::onShow() const { return visible() && !leaving_; }

bool HomeScreen::settled() const {
    const PimkoMain* m = main();
    // The alpha covers the screen's own fade and the animating flag a switch run by the app.
    // Without an app only the first test counts.
    return onShow() && alpha() >= 1 && !(m && m->animating);
}

void HomeScreen::show(Callback after, Callback before) {
    PimkoMain* m = main();
    // A show() may come before an earlier hide() has finished. Without this, onShow() would stay
    // false although the screen is wanted again.
    leaving_ = false;
    if (m && m->bg) m->bg->changeDaytime();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    Screen::show(
        [this, weak, after] {
            // When the screen is gone the caller's after is dropped too, unlike in hide().
            if (!weak.lock()) return;
            tickler->setupTimer();
            centered_buttons->initAnimation(true);
            if (after) after();
        },
        [this, m, before] {
            // The scenery is arranged in the before step, so that it stands in its final place
            // when the screen comes in, with no slide to be seen.
            arrivalSetUp();
            if (m && m->bg) m->bg->changeDaytime();
            if (before) before();
        });
}

void HomeScreen::hide(Callback after, Callback before) {
    centered_buttons->initAnimation(true);
    // Set before the fade begins and cleared at its end, so onShow() and settled() are false all
    // the way through.
    leaving_ = true;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    Screen::hide(
        [this, weak, after] {
            // The clips run on during the fade and stop only afterwards. Day and night pieces are
            // both stopped without asking the daytime, since it may have changed since they were
            // started.
            if (weak.lock()) {
                leaving_ = false;
                pimko_day->vid->gotoAndStop(1);
                pimko_night->vid->gotoAndStop(1);
                planet_rocket->end();
                clouds->stopAll();
                stars->stopAll();
            }
            if (after) after();
        },
        before);
}

// Puts each piece directly into its end state for the current daytime. The pieces of the other
// daytime go to their slid-out y, so that a later slide brings them in from there. A piece added
// to the scenery needs its line in both branches here, and in both sequences below.
void HomeScreen::arrivalSetUp() {
    PimkoMain* m = main();
    // Clear of both characters' drawings where they stand in view (the
    // daytime may change while the screen is on show): of the art, not of its
    // box, so that on a wide stage, where they stand higher, the title keeps
    // its size beside their heads.
    std::vector<platform::Rect> characters;
    for (Pimko* p : {static_cast<Pimko*>(pimko_day.get()), static_cast<Pimko*>(pimko_night.get())}) {
        auto rows = p->drawnRows(4 * Config::SCALE_RATIO);
        characters.insert(characters.end(), rows.begin(), rows.end());
    }
    logo->fitBeside(characters);
    bool night = Config::CURRENT_DAYTIME == Config::NIGHT;
    planet_rocket->setVisible(night);
    stars->setVisible(night);
    pimko_night->setVisible(night);
    grass_left->setVisible(!night);
    grass_right->setVisible(!night);
    pimko_day->setVisible(!night);
    if (night) {
        pimko_night->vid->gotoAndPlay(1);
        // Not while in the background (sent there during the credits).
        if (m && m->sfx && m->application_active) m->sfx->playCurrentDaytimeLoop();
        planet_rocket->begin();
        stars->playAll();
        pimko_night->setY(pimko_night->slidein_y);
        planet_rocket->setY(planet_rocket->slidein_y);
        // Hidden pieces are moved out as well: left at their slid-in y they would already be in
        // place when beginSequenceIn() shows them.
        pimko_day->setY(pimko_day->slideout_y);
        grass_left->setY(grass_left->slideout_y);
        grass_right->setY(grass_right->slideout_y);
        clouds->stopAll();
        clouds->setVisible(false);
        clouds_static->setVisible(true);
        // The menu offers the tickle game by day and the memory game by night, so exactly one of
        // these two buttons is visible after this method.
        centered_buttons->btn_tickler->setVisible(false);
        centered_buttons->btn_memory->setVisible(true);
    } else {
        pimko_day->vid->gotoAndPlay(1);
        stars->stopAll();
        planet_rocket->end();
        // Stopped as well as hidden, so the clip does not run on unseen and starts from its first
        // frame next time.
        pimko_night->vid->gotoAndStop(1);
        pimko_night->setY(pimko_night->slideout_y);
        planet_rocket->setY(planet_rocket->slideout_y);
        pimko_day->setY(pimko_day->slidein_y);
        grass_left->setY(grass_left->slidein_y);
        grass_right->setY(grass_right->slidein_y);
        clouds->playAll();
        clouds->setVisible(true);
        clouds_static->setVisible(false);
        centered_buttons->btn_tickler->setVisible(true);
        centered_buttons->btn_memory->setVisible(false);
    }
}

// The daytime already holds its new value here: NIGHT means that the day scenery is the one to
// leave. If the screen is not visible nothing has to slide, as the next show() arranges everything
// through arrivalSetUp().
void HomeScreen::beginSequenceOut() {
    if (!visible()) return;
    PimkoMain* m = main();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    // Each slide ends in a callback, and the screen may be destroyed between two of them, so each
    // one asks again before it touches a member.
    auto alive = [weak] { return weak.lock() != nullptr; };
    if (Config::CURRENT_DAYTIME == Config::NIGHT) {
        // The button goes before the first slide, so the tickle game cannot be started from it
        // while the day character is leaving.
        centered_buttons->btn_tickler->setVisible(false);
        pimko_day->slideOut([this, m, alive] {
            if (!alive()) return;
            pimko_day->vid->gotoAndStop(1);
            grass_left->slideOut();
            // Both halves of the grass start together, but only the right one carries the callback
            // that goes on with the sequence.
            grass_right->slideOut([this, m, alive] {
                if (!alive()) return;
                if (m && m->bg) m->bg->changeDaytime();
                clouds->stopAll();
                clouds->setVisible(false);
                grass_left->setVisible(false);
                grass_right->setVisible(false);
                pimko_day->setVisible(false);
            });
        });
    } else {
        centered_buttons->btn_memory->setVisible(false);
        stars->setVisible(false);
        // The character leaves first and what stands around it follows. The background changes
        // only when both are out, so the old pieces do not slide over the new sky.
        pimko_night->slideOut([this, m, alive] {
            if (!alive()) return;
            pimko_night->vid->gotoAndStop(1);
            planet_rocket->slideOut([this, m, alive] {
                if (!alive()) return;
                stars->stopAll();
                planet_rocket->end();
                planet_rocket->setVisible(false);
                stars->setVisible(false);
                pimko_night->setVisible(false);
                if (m && m->bg) m->bg->changeDaytime();
            });
        });
    }
}

// Works in the reverse order of beginSequenceOut(): the surroundings come first and the character
// last. The daytime now names the scenery that arrives.
void HomeScreen::beginSequenceIn() {
    if (!visible()) return;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    auto alive = [weak] { return weak.lock() != nullptr; };
    if (Config::CURRENT_DAYTIME == Config::NIGHT) {
        // The pieces must be visible before the slide starts, or the movement would not be seen.
        planet_rocket->setVisible(true);
        stars->setVisible(true);
        pimko_night->setVisible(true);
        // The clip waits on its first frame during the slide. play() then takes it on from there
        // once the character has arrived.
        pimko_night->vid->gotoAndStop(1);
        planet_rocket->slideIn([this, alive] {
            if (!alive()) return;
            planet_rocket->begin();
            centered_buttons->btn_memory->setVisible(true);
            stars->setVisible(true);
            stars->playAll();
            // The night keeps the still clouds and the day the moving ones, so the two are
            // exchanged whenever the daytime changes.
            clouds->stopAll();
            clouds->setVisible(false);
            clouds_static->setVisible(true);
            pimko_night->slideIn([this, alive] {
                if (!alive()) return;
                pimko_night->vid->play();
                planet_rocket->play();
            });
        });
    } else {
        grass_left->setVisible(true);
        grass_right->setVisible(true);
        pimko_day->setVisible(true);
        pimko_day->vid->gotoAndStop(1);
        grass_left->slideIn();
        grass_right->slideIn([this, alive] {
            // The day button returns once the grass is in, before the character has finished its
            // own slide.
            if (!alive()) return;
            clouds->playAll();
            clouds->setVisible(true);
            clouds_static->setVisible(false);
            centered_buttons->btn_tickler->setVisible(true);
            pimko_day->slideIn([this, alive] {
                if (!alive()) return;
                pimko_day->vid->play();
            });
        });
    }
}

void HomeScreen::settingsClick() {
    PimkoMain* m = main();
    // A tap during a fade or a screen switch is dropped and not remembered.
    if (!m || !m->popup || !settled()) return;
    auto panel = std::make_shared<Settings>();
    stopForPop();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    // The popup belongs to the app and can outlast this screen, so its closing callback holds the
    // screen weakly.
    m->popup->show(std::nullopt, [this, weak] {
        if (weak.lock()) startAfterPop();
    }, panel);
}

// Unlike settingsClick() this does not ask settled(), so the caller chooses the moment.
void HomeScreen::showAllCompletePopup() {
    PimkoMain* m = main();
    if (!m || !m->popup) return;
    stopForPop();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    m->popup->show(std::nullopt, [this, weak] {
        if (weak.lock()) startAfterPop();
    }, std::make_shared<AllComplete>());
}

void HomeScreen::stopForPop() { playScenery(false); }

void HomeScreen::startAfterPop() { playScenery(true); }

// The animations of the daytime's scenery, paused where they are or played on.
void HomeScreen::playScenery(bool on) {
    auto set = [on](platform::Clip& c) { on ? c.play() : c.stop(); };
    // The daytime is read at each call and not remembered from the stop. By night the planet, the
    // rocket and the clip that holds them are set one by one.
    if (Config::CURRENT_DAYTIME == Config::DAY) {
        set(*pimko_day->vid);
        on ? clouds->playAll() : clouds->stopAll();
    } else {
        set(*pimko_night->vid);
        set(*planet_rocket->planet);
        set(*planet_rocket);
        set(*planet_rocket->rocket);
        on ? stars->playAll() : stars->stopAll();
    }
}

void HomeScreen::initTickler() {
    centered_buttons->toggleButtons(false);
    pimko_day->disable();
    // Cleared before the game starts, so that leaving early stores the fraction reached and not
    // the 1 of an earlier full meter.
    tickler_filled = false;
    tickler->init();
    btn_prev->setVisible(true);
}

void HomeScreen::endTickler(platform::Event*) {
    centered_buttons->toggleButtons(true);
    // Both characters are enabled although initTickler() disabled just the day one, so the outcome
    // does not depend on the daytime.
    pimko_night->enable();
    pimko_day->enable();
    tickler->end();
    btn_prev->setVisible(false);
    double value = tickler_filled ? 1.0 : centered_buttons->btn_tickler->getPercent();
    // The value is taken before the flag is cleared. A game left at a fraction of 0.4 stores 0.4,
    // while a filled one stores 1.0 whatever the button shows.
    tickler_filled = false;
    Storage::storeTickler(value);
}

}  // namespace pimko
