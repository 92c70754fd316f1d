/*
 * Leads the jumping game from an instruction popup through play to an outro and back home. There
 * is no single state variable: separate flags for showing, intro pending, running, paused and
 * ended are combined by state(). show() opens the instruction, its closing starts the game, and
 * pointsChange() or the back button ends it. hide() may interrupt at any of these points, so
 * callbacks check that their screen and their showing still count.
 */
#include "pimko/screens/JumperScreen.h"

#include <nlohmann/json.hpp>

#include "pimko/PimkoMain.h"
#include "pimko/layout/Manual.h"
#include "pimko/layout/Popup.h"
#include "pimko/layout/popup/Inner.h"
#include "pimko/screens/home_screen/Icons.h"
#include "pimko/screens/jumper/B2DContainer.h"
#include "pimko/screens/jumper/JumperConfig.h"
#include "pimko/screens/jumper/ManualClip.h"
#include "pimko/screens/jumper/Platform.h"
#include "pimko/screens/jumper/ProgressWheel.h"
#include "pimko/screens/jumper/Scrollpane.h"
#include "pimko/utils/SfxMan.h"
#include "platform/display/Bitmap.h"

namespace pimko {

using jumper::JumperConfig;

JumperScreen::JumperScreen()
    : maxPoints(JumperConfig::maxPoints), pointOk(JumperConfig::pointOk), pointWrong(JumperConfig::pointWrong) {
    name = "jumper_screen";
    game_name = "jumper";
    scrollpane = std::make_shared<jumper::Scrollpane>();
    b2d = std::make_shared<jumper::B2DContainer>();
    btn_prev = std::make_shared<IconPrev>();
    progress = std::make_shared<jumper::ProgressWheel>();
    // Later children lie in front, so the back button and the wheel stay above the platforms.
    addChild(scrollpane);
    addChild(b2d);
    addChild(btn_prev);
    addChild(progress);
    btn_prev->addEventListener(platform::events::CLICK, [this](platform::Event&) { exitGame(); });
}

void JumperScreen::show(Callback after, Callback before) {
    showing_ = true;
    // Each showing gets its own number. If the screen is left and shown again, callbacks of
    // showing 1 find intro_ at 2 and cannot start the new game.
    const unsigned intro = ++intro_;
    intro_pending_ = true;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    GameScreen::show(
        [this, weak, intro, after] {
            if (!weak.lock()) return;
            PimkoMain* m = main();
            if (showing_ && intro == intro_ && intro_pending_ && m && m->popup) {
                auto content = std::make_shared<Manual>(std::make_shared<jumper::ManualClip>());
                content->name = "jumper_popup_content";
                Popup* popup = m->popup.get();
                content->finished = [popup] { popup->hide(); };
                Manual* manual = content.get();
                // Without a close button the popup goes when the instruction finishes, when
                // cancelIntro() hides it, or at once if it arrives too late.
                m->popup->hideCloseButton().show(
                    std::nullopt,
                    [weak, intro] {
                        auto self = std::static_pointer_cast<JumperScreen>(weak.lock());
                        if (self && self->intro_ == intro) self->afterPopupHideIntro();
                    },
                    content,
                    [weak, intro, manual, popup] {
                        auto self = std::static_pointer_cast<JumperScreen>(weak.lock());
                        // Left while the popup came in: it goes again at once.
                        if (!self || self->intro_ != intro || !self->intro_pending_)
                            popup->hide();
                        else
                            manual->init();
                    });
            }
            if (after) after();
        },
        before);
}

void JumperScreen::afterPopupHideIntro() {
    // Closing the popup from cancelIntro() also leads here. The flag is down by then, so no game
    // starts.
    if (!intro_pending_) return;
    intro_pending_ = false;
    if (!showing_) return;
    startGame();
    // The instruction ended in the background: the three minutes start when the app is back.
    if (PimkoMain* m = main(); m && !m->application_active) pause(true);
}

void JumperScreen::cancelIntro() {
    if (!intro_pending_) return;
    // Must come before the popup is hidden, because its closing callback would otherwise start the
    // game on a screen that is being left.
    intro_pending_ = false;
    PimkoMain* m = main();
    if (!m || !m->popup) return;
    // Open and playing: closed now. Still on its way in: closed as soon as it is in.
    if (m->popup->visible() && !m->popup->getAnimating() && m->popup->inner->isIn()) m->popup->hide();
}

void JumperScreen::startGame() {
    ended = false;
    points = 0;
    paused_ = false;
    // An earlier game may have left the world and the scenery scrolled.
    b2d->setY(0);
    scrollpane->setY(0);
    b2d->start();
    b2d->setupPlatforms();
    progress->start();
    // Set last, so pause() and the back button have no effect until everything is set up.
    running_ = true;
}

void JumperScreen::pause(bool on) {
    // Repeated calls are dropped, so each pause of the world and the wheel is matched by one
    // resume.
    if (!running_ || on == paused_) return;
    paused_ = on;
    if (on) {
        b2d->pause();
        progress->pause();
    } else {
        b2d->resume();
        progress->resume();
    }
}

void JumperScreen::pointsChange(bool ok) {
    PimkoMain* m = main();
    if (ok) {
        points += static_cast<int>(pointOk);
        if (m && m->sfx) m->sfx->playJumperSfx("ok");
    } else {
        points -= pointWrong;
    }
    // Keeps the score from 0 to the maximum: a wrong one at 0 leaves 0, and overshooting counts as
    // exactly full.
    points = std::clamp(points, 0, maxPoints);
    if (points >= maxPoints) endGame();
    // endGame() leaves the points as they are, so after a win the wheel still gets 1.0. The cast
    // matters because 3 / 10 in whole numbers would be 0.
    progress->animateToPercent(static_cast<double>(points) / maxPoints);
}

void JumperScreen::endGame(bool scored, bool) {
    // Also stops a late call after hide(), which sets the flag without scoring.
    if (ended) return;
    ended = true;
    running_ = false;
    paused_ = false;
    b2d->end();
    progress->end();
    PimkoMain* m = main();
    if (!m) return;
    if (scored) {
        m->addPoints(game_name, progressIncrement(points, maxPoints, JumperConfig::pointScale));
        // The callback holds this screen and not the app: if the screen is gone, nothing
        // navigates.
        std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
        showOutro(std::nullopt, platform::Bitmap::fromSymbol("jumper_popup_content_out"), [weak] {
            if (auto self = std::static_pointer_cast<JumperScreen>(weak.lock())) self->afterPopupHideOutro();
        });
    } else {
        leaveForHome();
    }
}

void JumperScreen::afterPopupHideOutro() {
    if (PimkoMain* m = main()) m->navigate("home");
}

void JumperScreen::exitGame() {
    // A paused game still counts as running, so it can be left too.
    if (running_) endGame(false);
}

void JumperScreen::hide(Callback after, Callback before) {
    // Lowered first, since the callbacks of the intro read it to see whether the screen is still
    // wanted.
    showing_ = false;
    dropOutro();
    cancelIntro();
    if (running_) {
        running_ = false;
        paused_ = false;
        ended = true;
        b2d->end();
        progress->end();
    }
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    Screen::hide(
        [this, weak, after] {
            // A show() may have begun before the fade ended. Resetting then would wipe the points
            // of the new showing.
            if (weak.lock() && !showing_) {
                points = 0;
                ended = false;
                progress->reset();
                scrollpane->setY(0);
            }
            if (after) after();
        },
        before);
}

// The order decides: a running game comes before an ended one, and a visible screen with neither
// is in its intro.
std::string JumperScreen::state() const {
    if (!visible()) return "hidden";
    if (running_) return paused_ ? "paused" : "running";
    if (ended) return "ended";
    return "intro";
}

void JumperScreen::dumpScreen(nlohmann::json& j) const {
    Screen::dumpScreen(j);
    j["points"] = points;
    auto index = [this](const std::shared_ptr<jumper::Platform>& p) {
        int i = p ? b2d->indexOf(p) : -1;
        // A missing platform, or one that is no longer in the list, is written as null instead of
        // -1.
        return i >= 0 ? nlohmann::json(i) : nlohmann::json(nullptr);
    };
    j["last_platform"] = index(b2d->last_platform);
    j["next_platform"] = index(b2d->next_platform);
    j["allow_letter_hittest"] = b2d->allow_letter_hittest;
}

}  // namespace pimko
