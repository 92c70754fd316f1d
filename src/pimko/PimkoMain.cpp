#include "pimko/PimkoMain.h"

#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/Screen.h"
#include "pimko/layout/Background.h"
#include "pimko/layout/Intro.h"
#include "pimko/layout/Popup.h"
#include "pimko/screens/CatcherScreen.h"
#include "pimko/screens/HomeScreen.h"
#include "pimko/screens/JumperScreen.h"
#include "pimko/screens/MemoryScreen.h"
#include "pimko/screens/home_screen/Tickler.h"
#include "pimko/toolkit/mobile/HistoryManager.h"
#include "pimko/utils/HourChecker.h"
#include "pimko/utils/SfxMan.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"

namespace pimko {

using platform::Context;
using platform::Event;
namespace events = platform::events;

PimkoMain::PimkoMain() {
    name = "";
    setTotalFrames(STAGE_FRAME);
}

PimkoMain::~PimkoMain() {
    if (Context::exists()) {
        auto& stage = Context::current().stage();
        if (deactivateListener_) stage.removeEventListener(events::DEACTIVATE, deactivateListener_);
        if (activateListener_) stage.removeEventListener(events::ACTIVATE, activateListener_);
        stage.removeEventListener(events::DEACTIVATE, earlyDeactivate_);
        stage.removeEventListener(events::ACTIVATE, earlyActivate_);
        if (frameListener_) stage.removeEventListener(events::ENTER_FRAME, frameListener_);
        Context::current().onCloseRequest = nullptr;
    }
}

void PimkoMain::init() {
    auto& ctx = Context::current();
    // The stage is the device screen in device pixels; every piece scales itself.
    ctx.stage().quality = "low";
    Config::PLATFORM = Config::ANDROID;
    Storage::acquire();
    hour_checker = std::make_shared<HourChecker>();
    hour_checker->init();
    hour_checker->setDaytime(false);
    hour_checker->addEventListener(Config::DATETIME_CHANGED, [this](Event&) { relayDaytime(); });
    addFrameScript(PRELOAD_FRAME, [this] { preload(); });
    addFrameScript(STAGE_FRAME, [this] { stageStep(); });
    Config::SCALE_RATIO = static_cast<double>(ctx.stage().stageWidth()) / Config::STAGE_WIDTH;
    ctx.onCloseRequest = [this] { exitHandler(); };
    // Sent to the background during the credits: the stage step must not
    // then start the music and call the app active.
    earlyDeactivate_ = ctx.stage().addEventListener(events::DEACTIVATE, [this](Event&) { platform_active_ = false; });
    earlyActivate_ = ctx.stage().addEventListener(events::ACTIVATE, [this](Event&) { platform_active_ = true; });
    gotoAndPlay(1);
}

void PimkoMain::preload() {
    stop();
    auto& stage = Context::current().stage();
    Config::REAL_STAGE_WIDTH = stage.stageWidth();
    Config::REAL_STAGE_HEIGHT = stage.stageHeight();
    Config::SCALE_RATIO = static_cast<double>(Config::REAL_STAGE_WIDTH) / Config::STAGE_WIDTH;
    if (isPhone()) Config::DEVICE = Config::PHONE;
    // A small child's fingertip: smaller buttons take presses round them.
    stage.minTargetSize = Context::current().screenDpi / 2.54 * Config::FINGER_CM;
    history = std::make_shared<HistoryManager>(
        *this, [this](std::shared_ptr<platform::DisplayObject> entry, bool add) {
            navigate(std::dynamic_pointer_cast<Screen>(entry), add);
        });
    history->exit_action = [this] { exitHandler(); };
    sfx = std::make_shared<SfxMan>();
    stage.announceResize();
    // The credits hold the timeline here and let it go on when the home
    // screen may come up beneath them.
    intro = std::make_shared<Intro>();
    addChild(intro);
}

void PimkoMain::frameEntered(int frame) {
    if (frame == STAGE_FRAME) placeLayout();
}

void PimkoMain::placeLayout() {
    if (placed_) return;
    placed_ = true;
    // Everything goes beneath the credits, which are still fading out.
    auto below = [this](std::shared_ptr<platform::DisplayObject> o) {
        int at = intro && intro->parent() == this ? getChildIndex(intro.get()) : numChildren();
        addChildAt(std::move(o), at);
    };
    auto place = [below](std::shared_ptr<Screen> s, const char* n) {
        s->name = n;
        below(s);
    };
    bg = std::make_shared<Background>();
    below(bg);
    place(std::make_shared<HomeScreen>(), "home_screen");
    place(std::make_shared<CatcherScreen>(), "catcher_screen");
    place(std::make_shared<MemoryScreen>(), "memory_screen");
    place(std::make_shared<JumperScreen>(), "jumper_screen");
    popup = std::make_shared<Popup>();
    popup->name = "popup";
    below(popup);
}

void PimkoMain::stageStep() {
    stop();
    auto& stage = Context::current().stage();
    deactivateListener_ = stage.addEventListener(events::DEACTIVATE, [this](Event&) { deactivate(); });
    activateListener_ = stage.addEventListener(events::ACTIVATE, [this](Event&) { activate(); });
    if (platform_active_) sfx->playCurrentDaytimeLoop();
    stage.announceResize();
    application_active = platform_active_;
    if (!platform_active_) changeQuality(false);
    current_ = Shown{screen("home_screen"), nullptr};
    if (current_.screen) current_.screen->show();
    frameListener_ = stage.addEventListener(events::ENTER_FRAME, [this](Event&) { coverBackground(); });
}

// Behind a game whose backdrop covers the stage, the app-wide background is
// a stage of pixels drawn for nothing and a picture held for nothing. It
// shows again before anything could reveal it: a switch of screens or a
// change of daytime makes it visible at once, and it draws its picture anew.
void PimkoMain::coverBackground() {
    if (!bg || !bg->visible()) return;
    const auto& s = current_.screen;
    // A popup over the game lies above it too: the game still hides all.
    if (animating || !s || !s->coversStage() || !s->visible() || s->alpha() < 1 || bg->changing()) return;
    bg->setVisible(false);
    bg->releasePictures();
}

std::shared_ptr<Screen> PimkoMain::screen(const std::string& n) const { return child<Screen>(n); }

void PimkoMain::navigate(const Target& target, bool add_to_path) {
    if (animating) return;
    if (current_.empty() && next_.empty()) return;
    Shown resolved;
    if (auto* n = std::get_if<std::string>(&target)) {
        resolved.screen = screen(*n + "_screen");
        if (!resolved.screen) return;
    } else if (auto* s = std::get_if<std::shared_ptr<Screen>>(&target)) {
        if (!*s) return;
        resolved.screen = *s;
    } else if (auto* op = std::get_if<Transition>(&target)) {
        if (!*op || !**op) return;
        resolved.op = *op;
    }
    if (resolved == current_) {
        next_ = Shown{};
        return;
    }
    next_ = resolved;
    animating = true;
    if (bg) bg->setVisible(true);
    Shown outgoing = current_;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    // Continuation B: the in-step is over.
    Callback finish = [weak, this] {
        if (!weak.lock()) return;
        current_ = next_;
        next_ = Shown{};
        animating = false;
    };
    // Continuation A: the out-step is over.
    Callback afterOut = [weak, this, finish] {
        if (!weak.lock()) return;
        if (next_.op)
            (*next_.op)(finish);
        else if (next_.screen)
            next_.screen->show(finish);
    };
    if (outgoing.op)
        (*outgoing.op)(afterOut);
    else
        outgoing.screen->hide(afterOut);
    if (outgoing.screen && outgoing.screen->name == "home_screen" && add_to_path && history) {
        history->flattenPath().addToPath(outgoing.screen);
    }
}

void PimkoMain::exitHandler() {
    storeTickle();
    application_active = false;
    ended = true;
    Context::current().requestExit();
}

void PimkoMain::addPoints(const std::string& key, double amount) { Storage::addPoints(key, amount); }

void PimkoMain::changeQuality(bool on) { Context::current().stage().quality = on ? "low" : "medium"; }

bool PimkoMain::isPhone() const {
    auto& ctx = Context::current();
    double longer = std::max(ctx.screenWidth, ctx.screenHeight);
    return ctx.screenDpi > 0 && longer / ctx.screenDpi < 5;
}

void PimkoMain::playScreenLoop() {
    if (!sfx) return;
    // Games always play with the day loop, also at night; a switch under
    // way counts as the screen it goes to.
    const auto& shown = animating && next_.screen ? next_.screen : current_.screen;
    if (std::dynamic_pointer_cast<GameScreen>(shown) && Config::CURRENT_DAYTIME == Config::NIGHT)
        sfx->forceDayLoop();
    else
        sfx->playCurrentDaytimeLoop();
}

void PimkoMain::storeTickle() {
    auto home = std::dynamic_pointer_cast<HomeScreen>(screen("home_screen"));
    if (home && home->tickler) home->tickler->storeMeter();
}

void PimkoMain::deactivate() {
    // An app in the background may be killed without a word.
    storeTickle();
    application_active = false;
    if (sfx) sfx->stopAll();
    if (current_.screen && current_.screen->name != "home_screen") current_.screen->pause(true);
    changeQuality(false);
}

void PimkoMain::activate() {
    application_active = true;
    playScreenLoop();
    changeQuality(true);
    if (current_.screen && current_.screen->name != "home_screen") current_.screen->pause(false);
}

void PimkoMain::relayDaytime() {
    auto home = screen("home_screen");
    if (home && home->visible() && application_active && sfx) sfx->changeDaytime();
    Context::current().stage().dispatchSimple(Config::DATETIME_CHANGED);
}

void PimkoMain::dumpApp(nlohmann::json& j) const {
    nlohmann::json hist = nlohmann::json::array();
    if (history)
        for (auto& e : history->entries())
            if (e) hist.push_back(e->name);
    j = {{"current", current_.screen ? nlohmann::json(current_.screen->name) : nlohmann::json(nullptr)},
         {"animating", animating},
         {"application_active", application_active},
         {"history", hist},
         {"quality", Context::current().stage().quality},
         {"ended", ended}};
}

}  // namespace pimko
