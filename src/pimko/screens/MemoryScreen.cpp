/*
 * Runs one round of the memory game as a small state machine: show enters intro, the intro's
 * closing starts the game, pause switches between running and paused, and endGame or hide moves to
 * ended until the finished fade-out sets hidden. Score comes in through pointsChange and goes out
 * through endGame, which turns it into an increment of the stored progress. The callbacks that can
 * arrive late, from the popup, the board or the exit button, are filtered by state_, so a new path
 * must set the state before it triggers any of them.
 */
#include "pimko/screens/MemoryScreen.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/CountdownIntro.h"
#include "pimko/layout/Popup.h"
#include "pimko/screens/home_screen/Grass.h"
#include "pimko/screens/home_screen/Icons.h"
#include "pimko/screens/home_screen/Sky.h"
#include "pimko/screens/memory/Background.h"
#include "pimko/screens/memory/Holder.h"
#include "pimko/screens/memory/MemoryConfig.h"
#include "pimko/screens/memory/ProgressWheel.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"

namespace pimko {

using platform::Event;

MemoryScreen::MemoryScreen() {
    name = "memory_screen";
    game_name = "memory";
    bg = std::make_shared<memory::Background>();
    clouds = std::make_shared<Clouds>();
    grass_left = std::make_shared<GrassLeft>();
    grass_right = std::make_shared<GrassRight>();
    holder = std::make_shared<memory::Holder>();
    progress = std::make_shared<memory::ProgressWheel>();
    btn_prev = std::make_shared<IconNext>();
    btn_prev->name = "btn_prev";
    for (const std::shared_ptr<platform::DisplayObject>& piece :
         std::initializer_list<std::shared_ptr<platform::DisplayObject>>{bg, clouds, grass_left, grass_right, holder,
                                                                         progress, btn_prev})
        addChild(piece);
    // Works only while a game is in play: during the intro or after the end, endGame returns at
    // its state check.
    btn_prev->addEventListener(platform::events::CLICK, [this](Event&) { endGame(false); });
    addEventListener(platform::events::ADDED_TO_STAGE, [this](Event&) { added(); });
    setState(State::hidden);
}

void MemoryScreen::added() {
    const int pairs = static_cast<int>(holder->cards().size()) / 2;
    // Rounded up so that finding every pair reaches the maximum: 8 pairs give (100 + 7) / 8 = 13
    // each, 104 in all, clamped to 100, where rounding down would stop at 96. An empty board gives
    // 0 instead of dividing by zero.
    addPoints = pairs > 0 ? (maxPoints + pairs - 1) / pairs : 0;
    clouds->stopAll();
    bg->playFireflies(false);
}

// Cards turn only in a game: not under the screen's fades nor its popups.
void MemoryScreen::setState(State s) {
    state_ = s;
    holder->mouseChildren = s == State::running || s == State::paused;
}

std::string MemoryScreen::state() const {
    return stateName(state_);
}

void MemoryScreen::dumpScreen(nlohmann::json& j) const {
    j["state"] = state();
    j["points"] = points;
    j["pairs"] = holder->pair_count;
    j["guessed"] = holder->guessed;
}

void MemoryScreen::dumpExtra(nlohmann::json& j) const {
    Resizer::dumpExtra(j);
    dumpScreen(j);
}

void MemoryScreen::show(Callback after, Callback before) {
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    setState(State::intro);
    const unsigned ticket = intro.begin();
    GameScreen::show(
        [this, weak, ticket, after] {
            // The fade may outlast the screen, so members are touched only while it still lives;
            // the caller's after runs in either case.
            if (weak.lock()) {
                if (PimkoMain* m = main()) intro.open(*m, "memory_popup_content", weak, ticket, [this] { introClosed(); });
                clouds->playAll();
                bg->playFireflies(true);
            }
            if (after) after();
        },
        [this, before] {
            points = 0;
            if (before) before();
        });
}

void MemoryScreen::introClosed() {
    // A hide during the intro has already moved the state to ended, so a popup that closes after
    // it starts no game.
    if (state_ != State::intro) return;
    startGame();
    // The count ran out in the background: the minute starts when the app is back.
    if (PimkoMain* m = main(); m && !m->application_active) pause(true);
}

void MemoryScreen::startGame() {
    points = 0;
    // Set before the wheel and the board start, because pointsChange and endGame ignore calls made
    // outside a game in play.
    setState(State::running);
    progress->start();
    holder->start();
}

void MemoryScreen::pointsChange(bool ok) {
    // A pair judged after the game has ended (the wrong pair's delay, a card
    // turned while the screen fades out) scores nothing.
    if (state_ != State::running && state_ != State::paused) return;
    points += ok ? addPoints : -removePoints;
    points = std::clamp(points, 0, maxPoints);
    // The wheel takes a fraction, so 13 points become 0.13.
    progress->animateToPercent(points / 100.0);
    if (points >= maxPoints || holder->allGuessed()) endGame(true, true);
}

void MemoryScreen::endGame(bool score, bool won) {
    // Only a game in play ends, and only once.
    if (state_ != State::running && state_ != State::paused) return;
    // Changed before anything else is called, so a second endGame reached from the calls below
    // returns at the check above.
    setState(State::ended);
    progress->end();
    PimkoMain* m = main();
    if (won && m && m->sfx) m->sfx->playAppSfx("win");
    if (score) {
        // Must be computed before points is cleared at the end of this method.
        const double amount = progressIncrement(points, maxPoints, memory::MemoryConfig::pointScale);
        if (m) m->addPoints(game_name, amount);
        if (m) {
            // The outro closes much later, so its callback holds the application weakly.
            std::weak_ptr<platform::DisplayObject> app = m->weak_from_this();
            showOutro(Config::GAME_FINISHED_TEXT, nullptr, [app] {
                if (auto a = app.lock()) static_cast<PimkoMain*>(a.get())->navigate("home");
            });
        }
    } else {
        leaveForHome();
    }
    points = 0;
}

void MemoryScreen::pause(bool suspend) {
    // Each direction acts from its own state only, so pausing during the intro or resuming after
    // the end changes nothing.
    if (suspend && state_ == State::running) {
        progress->pause();
        setState(State::paused);
    } else if (!suspend && state_ == State::paused) {
        progress->resume();
        setState(State::running);
    }
}

void MemoryScreen::hide(Callback after, Callback before) {
    dropOutro();
    // Left by the back key: the game stops as the exit button stops it, but
    // without going back again; an intro still counting closes and starts nothing.
    if (state_ == State::running || state_ == State::paused) {
        progress->end();
        points = 0;
        setState(State::ended);
    } else if (state_ == State::intro) {
        intro.drop();
        setState(State::ended);
    }
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    Screen::hide(
        [this, weak, after] {
            if (weak.lock()) {
                // The board and the wheel are reset after the fade, so they keep their last look
                // while the screen is still visible.
                holder->reset();
                progress->reset();
                clouds->stopAll();
                bg->playFireflies(false);
                setState(State::hidden);
            }
            if (after) after();
        },
        before);
}

}  // namespace pimko
