/*
 * Runs the bowl game as a small state machine: show() enters the intro, the end of the countdown
 * starts the game, pause() switches between running and paused, and stopGame() ends it until
 * hide() has finished. While a drag is on, the bowl is the piece that leads, and the cook, the
 * bowl's front, the feedback layer and the hit tester copy its x. Catches come in through
 * pointsChange(), which keeps the score, moves the wheel and calls endGame() once the maximum is
 * reached. Callbacks that may outlive the screen hold a weak pointer and test it, or the state,
 * before they touch members.
 */
#include "pimko/screens/CatcherScreen.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/CountdownIntro.h"
#include "pimko/layout/Popup.h"
#include "pimko/screens/catcher/B2DContainer.h"
#include "pimko/screens/catcher/Background.h"
#include "pimko/screens/catcher/Bowl.h"
#include "pimko/screens/catcher/CookConfig.h"
#include "pimko/screens/catcher/Hittester.h"
#include "pimko/screens/catcher/ProgressWheel.h"
#include "pimko/screens/catcher/Table.h"
#include "pimko/screens/catcher/Trees.h"
#include "pimko/screens/home_screen/Icons.h"
#include "pimko/screens/home_screen/Sky.h"
#include "pimko/toolkit/display/Feedback.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"

namespace pimko {

using platform::Context;
using platform::Event;
namespace events = platform::events;
using namespace catcher;

CatcherScreen::CatcherScreen()
    : maxPoints(CookConfig::maxPoints), pointOk(CookConfig::pointOk), pointWrong(CookConfig::pointWrong) {
    name = "catcher_screen";
    game_name = "catcher";
    bg = std::make_shared<catcher::Background>();
    trees = std::make_shared<Trees>();
    clouds_static = std::make_shared<CloudsStatic>();
    table = std::make_shared<Table>();
    cook = std::make_shared<Cook>(table);
    bowl = std::make_shared<Bowl>(table);
    b2d = std::make_shared<B2DContainer>();
    bowl_front = std::make_shared<BowlFront>(table);
    progress = std::make_shared<catcher::ProgressWheel>();
    btn_prev = std::make_shared<IconNext>();
    btn_prev->name = "btn_prev";
    feedback = std::make_shared<platform::Container>();
    feedback->name = "feedback";
    // The feedback layer lies in front of the bowl, so it must let presses through or a burst
    // could take the press that starts a drag.
    feedback->mouseEnabled = false;
    feedback->mouseChildren = false;
    // Back to front: the cook stands behind the table and holds the bowl in
    // front of it; the items fall between the bowl's inside and its front.
    for (const std::shared_ptr<platform::DisplayObject>& piece :
         std::initializer_list<std::shared_ptr<platform::DisplayObject>>{
             bg, trees, clouds_static, cook, table, bowl, b2d, bowl_front, feedback, progress, btn_prev})
        addChild(piece);

    bowl->laid_out = [this] { setBounds(); };
    bowl->addEventListener(events::MOUSE_DOWN, [this](Event&) { bowlDown(); });
    // Leaving this way gives no points. During the intro and after the end there is no game to
    // stop, so the tap does nothing.
    btn_prev->addEventListener(events::CLICK, [this](Event&) {
        if (state_ == State::running || state_ == State::paused) endGame(false);
    });
}

// A drag under way has two listeners on the stage that capture this, and the stage lives on
// without the screen. At shutdown the context may be gone first, and then there is no stage to
// ask.
CatcherScreen::~CatcherScreen() {
    if (!Context::exists()) return;
    auto& stage = Context::current().stage();
    if (moveListener_) stage.removeEventListener(events::MOUSE_MOVE, moveListener_);
    if (upListener_) stage.removeEventListener(events::MOUSE_UP, upListener_);
}

std::string CatcherScreen::state() const {
    return stateName(state_);
}

void CatcherScreen::dumpScreen(nlohmann::json& j) const {
    Screen::dumpScreen(j);
    j["points"] = points;
    j["bowl_x"] = bowl->x();
}

void CatcherScreen::dumpExtra(nlohmann::json& j) const {
    j["state"] = state();
    j["points"] = points;
}

// The zero height ties the bowl to the cook's y, so it moves only sideways. The cook shares the
// bowl's x, hence its width is the one taken off: a stage of 1000 and a cook of 300 let x run from
// 0 to 700.
void CatcherScreen::setBounds() {
    bounds = {0, cook->y(), Config::REAL_STAGE_WIDTH - cook->width(), 0};
}

void CatcherScreen::followBowl() {
    cook->setX(bowl->x());
    bowl_front->setX(bowl->x());
    feedback->setX(bowl->x());
    if (b2d->hittester) b2d->hittester->move(bowl->x());
}

void CatcherScreen::show(Callback after, Callback before) {
    const double x = Config::REAL_STAGE_WIDTH / 2.0 - bowl->width() / 2;
    bowl->setX(x);
    cook->setX(x);
    bowl_front->setX(x);
    trees->move(x);
    cook->blinking(true);
    PimkoMain* m = main();
    if (!sm && m) sm = m->sfx.get();
    // The state is tested when the screen has come in and again when the countdown closes, because
    // hide() may have come in between and the game must not start then.
    state_ = State::intro;
    const unsigned ticket = intro.begin();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    GameScreen::show(
        [this, weak, ticket, after] {
            // Holding self keeps the screen alive while the callback runs. The caller's after runs
            // even when the screen is gone.
            auto self = weak.lock();
            PimkoMain* app = self ? main() : nullptr;
            if (app && state_ == State::intro)
                intro.open(*app, "catcher_popup_content", weak, ticket, [this] {
                    if (state_ == State::intro) introClosed();
                });
            if (after) after();
        },
        before);
}

void CatcherScreen::introClosed() {
    // The game has to be running first, since pause(true) does nothing in the intro state.
    startGame();
    // The count ran out in the background: the minute starts when the app is back.
    if (PimkoMain* m = main(); m && !m->application_active) pause(true);
}

void CatcherScreen::startGame() {
    points = 0;
    state_ = State::running;
    b2d->start();
    progress->start();
}

void CatcherScreen::pointsChange(bool ok) {
    if (state_ != State::running) return;
    // Counted in whole tenths: a sum of 0.5 and -0.2 in floating point
    // drifts off the tenths (7 right and 2 wrong would be 3.0999...).
    long tenths = std::lround(points * 10);
    if (ok) {
        tenths += std::lround(pointOk * 10);
        if (sm) sm->playCatcherSfx("ok");
    } else {
        tenths -= std::lround(pointWrong * 10);
        if (sm) sm->playCatcherSfx("wrong");
    }
    showCatch(ok);
    // Wrong catches never take the score below zero: at 0.1 points a wrong one worth 0.2 gives 1 -
    // 2 = -1 tenths, which becomes 0.
    tenths = std::clamp(tenths, 0L, std::lround(maxPoints * 10));
    points = static_cast<double>(tenths) / 10;
    // The wheel is set before the win is handled, because endGame() puts points back to 0 through
    // stopGame().
    progress->animateToPercent(points / maxPoints);
    if (points >= maxPoints) endGame(true, true);
}

void CatcherScreen::showCatch(bool ok) {
    // The middle of the bowl's mouth on its canvas, in design pixels.
    constexpr double MOUTH_X = 148, MOUTH_Y = 208;
    // The layer takes the bowl's place and scale, so the mouth can be given in unscaled pixels: at
    // scale 0.5 the burst appears 74 right of and 104 below the bowl's origin.
    feedback->setPosition(bowl->x(), bowl->y());
    feedback->setScale(bowl->scaleX());
    Burst::play(*feedback,
                std::make_shared<Burst>(ok ? "catch_sparkle" : "catch_puff", ok ? Burst::Kind::sparkle : Burst::Kind::puff),
                MOUTH_X, MOUTH_Y);
}

// Clears the points, so a caller that needs the score must read it before.
void CatcherScreen::stopGame() {
    stopDragging();
    b2d->end();
    progress->end();
    points = 0;
    state_ = State::ended;
}

void CatcherScreen::endGame(bool score, bool won) {
    // A second call finds the state ended and returns, so one game is scored at most once.
    if (state_ != State::running && state_ != State::paused) return;
    const double scored = points;
    stopGame();
    if (won && sm) sm->playAppSfx("win");
    PimkoMain* m = main();
    if (!m) return;
    if (score) {
        // Both numbers are in tenths, which keeps the fraction of a point and leaves the ratio as
        // it was: 3.1 of 10 goes in as 31 of 100.
        m->addPoints(game_name, progressIncrement(std::lround(scored * 10), std::lround(maxPoints * 10),
                                                  CookConfig::pointScale));
        // The callback needs the app and not this screen, so it holds the app weakly.
        std::weak_ptr<platform::DisplayObject> weak = m->weak_from_this();
        showOutro(Config::GAME_FINISHED_TEXT, nullptr, [weak] {
            if (auto app = std::static_pointer_cast<PimkoMain>(weak.lock())) app->navigate("home");
        });
    } else {
        leaveForHome();
    }
}

void CatcherScreen::hide(Callback after, Callback before) {
    dropOutro();
    if (state_ == State::running || state_ == State::paused)
        stopGame();
    else if (state_ == State::intro)
        intro.drop();
    // Covers the states in which stopGame() was not called. Doing it twice is harmless, as the
    // listener ids are 0 by then.
    stopDragging();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    Screen::hide(
        [this, weak, after] {
            if (weak.lock()) {
                progress->reset();
                feedback->removeChildren();
                cook->blinking(false);
                state_ = State::hidden;
            }
            if (after) after();
        },
        before);
}

void CatcherScreen::pause(bool suspend) {
    if (suspend && state_ == State::running) {
        // The release may happen while the app is away, so the drag is given up. After resuming,
        // the bowl must be pressed again.
        stopDragging();
        b2d->pause();
        progress->pause();
        state_ = State::paused;
    } else if (!suspend && state_ == State::paused) {
        b2d->resume();
        progress->resume();
        state_ = State::running;
    }
}

void CatcherScreen::bowlDown() {
    if (state_ != State::running || !Context::exists()) return;
    setBounds();
    sp = {cook->x(), cook->y()};
    bowl->startDrag(false, bounds);
    // The listeners sit on the stage because the pointer may leave the bowl during a drag. A
    // nonzero id means one is in place, so a second press adds no duplicate.
    auto& stage = Context::current().stage();
    if (!moveListener_) moveListener_ = stage.addEventListener(events::MOUSE_MOVE, [this](Event&) { bowlMove(); });
    if (!upListener_) upListener_ = stage.addEventListener(events::MOUSE_UP, [this](Event&) { bowlUp(); });
}

void CatcherScreen::bowlMove() {
    // The cook still stands where the last move left it, since followBowl() runs below. On a stage
    // of 1000 the sound plays once the cook is more than 250 from the mark, and the mark then
    // moves there, so a long sweep can sound again.
    if (std::abs(cook->x() - sp.x) > Config::REAL_STAGE_WIDTH / 4.0) {
        if (sm) sm->playCatcherSfx("swipe");
        sp = {cook->x(), cook->y()};
    }
    followBowl();
}

void CatcherScreen::bowlUp() { stopDragging(); }

void CatcherScreen::stopDragging() {
    bowl->stopDrag();
    // The release may have moved the bowl a last time.
    if (moveListener_ || upListener_) followBowl();
    if (Context::exists()) {
        auto& stage = Context::current().stage();
        if (moveListener_) stage.removeEventListener(events::MOUSE_MOVE, moveListener_);
        if (upListener_) stage.removeEventListener(events::MOUSE_UP, upListener_);
    }
    // Zero marks that no drag is on: bowlDown() can then register anew, and another call here
    // leaves the followers and the stage alone.
    moveListener_ = upListener_ = 0;
}

}  // namespace pimko
