/*
 * Builds the settings panel and its exit question, and ties taps to two global sound flags in
 * Config. The flags hold the state; the switch clips merely mirror them, with frame 1 for on and
 * frame 2 for off. PimkoMain is looked up from the root at the moment of a tap, as there is none
 * to find while the panel is being built.
 */
#include "pimko/layout/Settings.h"

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/settings/ConfirmExit.h"
#include "pimko/utils/SfxMan.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Stage.h"

namespace pimko {

using platform::Event;
namespace events = platform::events;

namespace {
// A clip that takes taps as one button.
std::shared_ptr<platform::Clip> switchClip(const char* symbol, const char* instance, double x, double y) {
    auto c = std::make_shared<platform::Clip>(symbol);
    c->name = instance;
    c->setPosition(x, y);
    c->buttonMode = true;
    c->touchTarget = true;
    // Taps land on the clip itself rather than on a child, which is where the click listeners are
    // attached.
    c->mouseChildren = false;
    // The frames are states, not an animation, so the clip must not play on by itself.
    c->stop();
    return c;
}

std::shared_ptr<platform::Container> button(const char* symbol, const char* instance, double x, double y) {
    auto c = std::make_shared<platform::Container>();
    c->name = instance;
    c->addChild(platform::Bitmap::fromSymbol(symbol));
    c->setPosition(x, y);
    c->buttonMode = true;
    c->touchTarget = true;
    c->mouseChildren = false;
    return c;
}
}  // namespace

ConfirmExit::ConfirmExit() {
    name = "confirm";
    addChild(platform::Bitmap::fromSymbol("settings_confirm"));
    yes = button("confirm_yes", "yes", 330, 110);
    no = button("confirm_no", "no", 510, 110);
    addChild(yes);
    addChild(no);
    // Hidden until the exit switch is tapped; "no" hides it again, and only "yes" leads to
    // exitHandler().
    setVisible(false);
    no->addEventListener(events::CLICK, [this](Event&) { setVisible(false); });
    yes->addEventListener(events::CLICK, [this](Event&) {
        if (auto* m = dynamic_cast<PimkoMain*>(root())) m->exitHandler();
    });
}

Settings::Settings() {
    name = "popup_settings";
    bg = switchClip("settings_music", "bg", 100, 160);
    game = switchClip("settings_sound", "game", 300, 160);
    exit = switchClip("settings_exit", "exit", 500, 160);
    confirm = std::make_shared<ConfirmExit>();
    confirm->setPosition(0, 50);
    addChild(bg);
    addChild(game);
    addChild(exit);
    // Added last so that the question is drawn over the three switches.
    addChild(confirm);
    // The flags are global and may have changed while the panel was away, so the frames are set
    // afresh on each arrival.
    addEventListener(events::ADDED_TO_STAGE, [this](Event&) { showState(); });
    bg->addEventListener(events::CLICK, [this](Event&) { bgClick(); });
    game->addEventListener(events::CLICK, [this](Event&) { gameClick(); });
    exit->addEventListener(events::CLICK, [this](Event&) { confirm->setVisible(true); });
}

PimkoMain* Settings::main() const { return dynamic_cast<PimkoMain*>(root()); }

void Settings::showState() {
    bg->gotoAndStop(Config::CAN_PLAY_BG_SOUND ? 1 : 2);
    game->gotoAndStop(Config::CAN_PLAY_GAME_SOUND ? 1 : 2);
    exit->gotoAndStop(1);
}

// The flag and the frame change even when no PimkoMain is found; only the sound calls are skipped
// then.
void Settings::bgClick() {
    PimkoMain* m = main();
    if (Config::CAN_PLAY_BG_SOUND) {
        Config::CAN_PLAY_BG_SOUND = false;
        if (m && m->sfx) m->sfx->stopBgSounds();
        bg->gotoAndStop(2);
    } else {
        Config::CAN_PLAY_BG_SOUND = true;
        // The day loop on a game screen, also at night.
        if (m) m->playScreenLoop();
        bg->gotoAndStop(1);
    }
}

// Flips the flag and the picture only; unlike the music switch it makes no call to start or stop a
// sound.
void Settings::gameClick() {
    Config::CAN_PLAY_GAME_SOUND = !Config::CAN_PLAY_GAME_SOUND;
    game->gotoAndStop(Config::CAN_PLAY_GAME_SOUND ? 1 : 2);
}

}  // namespace pimko
