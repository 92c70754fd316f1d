// The memory game played through the whole app on virtual time: the intro
// count, scoring, the three ways a game ends, leaving, pausing and layout.
#include <gtest/gtest.h>

#include "../WholeApp.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "pimko/layout/Popup.h"
#include "pimko/screens/HomeScreen.h"
#include "pimko/screens/MemoryScreen.h"
#include "pimko/screens/home_screen/CenteredButtons.h"
#include "pimko/screens/home_screen/Icons.h"
#include "pimko/screens/memory/Holder.h"
#include "pimko/screens/memory/MemoryElement.h"
#include "pimko/screens/memory/ProgressWheel.h"
#include "pimko/toolkit/mobile/HistoryManager.h"
#include "pimko/utils/Storage.h"
#include "platform/display/TextField.h"
#include "platform/driver/Dump.h"
#include "platform/sound/SoundLibrary.h"

namespace {

using pimko::Config;
using pimko::MemoryScreen;
using pimko::memory::MemoryElement;
using State = MemoryScreen::State;
using Card = std::shared_ptr<MemoryElement>;

constexpr const char* kNight = "2026-12-23T21:00:00";

// Drives the app by taps and keys, as a player would, and reads the result from the screens, the
// storage, the sound log and the dump. Loops over cases call open() again for each, so no case
// builds on the game before it.
class MemoryGame : public WholeApp {
protected:
    // Only the memory game's stored progress varies; the other three start at zero.
    void open(int w = 1280, int h = 720, double stored = 0) {
        start(w, h, kNight, {{"catcher", 0}, {"tickler", 0}, {"memory", stored}, {"jumper", 0}});
        waitUntil(kHomeShown);
    }
    // Looked up again on each call, so a test that opens the app several times does not hold on to
    // a screen from an earlier start. The screen must exist under this name, as the cast's result
    // is dereferenced unchecked.
    MemoryScreen& screen() { return *std::dynamic_pointer_cast<MemoryScreen>(main().screen("memory_screen")); }
    pimko::HomeScreen& home() { return *std::dynamic_pointer_cast<pimko::HomeScreen>(main().screen("home_screen")); }
    // No current screen gives an empty string, so a comparison with a screen's name simply fails.
    std::string current() {
        auto s = main().currentScreen();
        return s ? s->name : "";
    }
    // Frame by frame until the condition holds, at most ms.
    bool until(const std::function<bool()>& done, std::int64_t ms) {
        // The condition is tested before each step and once more at the deadline, so a change in
        // the last step still counts. Steps are about 33 ms long, so a time read after until() can
        // be up to a step late; the 100 ms tolerances below allow for this.
        for (std::int64_t end = now() + ms; now() < end; wait(1000 / Config::FRAME_RATE))
            if (done()) return true;
        return done();
    }
    // From the home menu into a running game, through the night button.
    void enterGame() {
        tap(*home().centered_buttons->btn_memory);
        // A failed assertion in a helper leaves only the helper; the test itself goes on. The ten
        // seconds cover the fade and the count before the game runs.
        ASSERT_TRUE(until([&] { return screen().gameState() == State::running; }, 10000));
    }
    std::vector<Card> cards() { return screen().holder->cards(); }
    // Going through a set leaves each letter once, in ascending order, so the result has one entry
    // per pair.
    std::vector<int> letters() {
        std::set<int> s;
        for (auto& c : cards()) s.insert(c->letter);
        return {s.begin(), s.end()};
    }
    void turn(const Card& c) {
        tap(*c);
        wait(400);
    }
    // No other card may lie open when this is called, or the first card turned would be judged
    // against that one.
    void findPair(int letter) {
        for (auto& c : cards())
            if (c->letter == letter) turn(c);
    }
    void wrongPair() {
        auto all = cards();
        for (auto& c : all)
            if (c->letter != all[0]->letter) {
                turn(all[0]);
                turn(c);
                // Covers the half second the pair stays up and its turn back, so the board takes
                // clicks again when this returns.
                wait(1000);
                return;
            }
    }
    double stored() { return pimko::Storage::_get("memory").get<double>(); }
    int played(const std::string& group, const std::string& id, std::size_t from = 0) {
        const auto& log = ctx_->sound()->log();
        int n = 0;
        // The three comparisons together give a bool, which adds 1 for a matching entry and 0 for
        // any other.
        for (std::size_t i = from; i < log.size(); ++i)
            n += log[i].group == group && log[i].id == id && log[i].action == "play";
        return n;
    }
    nlohmann::json dump() { return platform::dumpState(*ctx_, *app_); }
    std::optional<std::string> popupText() {
        nlohmann::json j;
        main().popup->dumpPopup(j);
        // A popup whose text is not a string gives no value, which keeps it apart from one showing
        // an empty text.
        if (j["text"].is_string()) return j["text"].get<std::string>();
        return std::nullopt;
    }
    void closePopup() {
        main().popup->hide();
        // Hiding the popup only starts the way home; the wait lets it finish before the current
        // screen is checked.
        wait(2000);
    }
};

TEST_F(MemoryGame, PairsFoundByTimeOutScoreByThePointScale) {
    // A pair brings 13 points, so 2, 4 and 6 pairs make 26, 52 and 78. The last column is what the
    // time-out adds to the stored progress for that score; even a game without a pair adds 0.02.
    const struct {
        int pairs;
        int points;
        double added;
    } cases[] = {{0, 0, 0.02}, {2, 26, 0.04}, {4, 52, 0.07}, {6, 78, 0.15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pairs);
        // Starting from 0.1 rather than zero tells adding from overwriting: with two pairs 0.14
        // must be stored, not 0.04.
        open(1280, 720, 0.1);
        enterGame();
        const std::int64_t started = now();
        EXPECT_EQ(screen().addPoints, 13);
        auto ls = letters();
        for (int i = 0; i < c.pairs; ++i) findPair(ls[static_cast<std::size_t>(i)]);
        wrongPair();
        EXPECT_EQ(screen().points, c.points);
        // The wheel's percent is a fraction, so 26 points stand as 0.26. The second at the end of
        // wrongPair() gives its animation the time to arrive there.
        EXPECT_NEAR(screen().progress->getPercent() * 100, c.points, 1e-9) << "after the ring's animation";
        ASSERT_TRUE(until([&] { return screen().gameState() == State::ended; }, 61000));
        // Measured from the start of the game and not from the wait above, so the time spent
        // turning cards counts as part of the minute.
        EXPECT_NEAR(static_cast<double>(now() - started), 60000, 100);
        EXPECT_NEAR(stored(), 0.1 + c.added, 1e-9);
        EXPECT_EQ(played("app", "win"), 0);
        wait(2000);
        EXPECT_EQ(popupText(), Config::GAME_FINISHED_TEXT);
        // The cards lie as they were under the closing popup.
        EXPECT_EQ(screen().holder->guessed, c.pairs);
        closePopup();
        EXPECT_EQ(current(), "home_screen");
        wait(3000);
        EXPECT_NEAR(home().centered_buttons->btn_memory->getPercent(), 0.1 + c.added, 1e-9);
        EXPECT_EQ(screen().gameState(), State::hidden);
    }
}

TEST_F(MemoryGame, TheLastPairWinsOnceWithAHundredPoints) {
    open(1280, 720, 0.5);
    enterGame();
    auto ls = letters();
    ASSERT_EQ(ls.size(), 8u);
    std::size_t from = ctx_->sound()->log().size();
    for (std::size_t i = 0; i + 1 < ls.size(); ++i) findPair(ls[i]);
    // Seven pairs of 13 points make 91, and the game must still be running with one pair to go.
    EXPECT_EQ(screen().points, 91);
    EXPECT_EQ(screen().gameState(), State::running);
    findPair(ls.back());
    EXPECT_EQ(screen().gameState(), State::ended);
    EXPECT_EQ(played("app", "win", from), 1);
    EXPECT_EQ(played("memory", "ok", from), 8);
    // A win adds 0.15 to the 0.5 it started with. The same sum is checked again after the minute
    // has passed, when scoring twice would have given 0.8.
    EXPECT_NEAR(stored(), 0.65, 1e-9);
    EXPECT_FALSE(screen().progress->counting());
    // The wheel does not end it again at the time-out.
    wait(65000);
    EXPECT_NEAR(stored(), 0.65, 1e-9);
    EXPECT_EQ(played("app", "win", from), 1);
    EXPECT_EQ(popupText(), Config::GAME_FINISHED_TEXT);
    closePopup();
    EXPECT_EQ(current(), "home_screen");
}

TEST_F(MemoryGame, TheExitButtonAndTheBackKeyLeaveWithoutScore) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "back key" : "exit button");
        open(1280, 720, 0.3);
        enterGame();
        findPair(letters()[0]);
        // Left with one card up.
        for (auto& c : cards())
            if (!c->guessed) {
                // Turns one card without its partner, so the game is left with a pair half open
                // and the reset has something to undo.
                turn(c);
                break;
            }
        if (byKey)
            ctx_->stage().keyDown("back");
        else
            tap(*screen().btn_prev);
        wait(1500);
        EXPECT_EQ(current(), "home_screen");
        EXPECT_FALSE(main().popup->visible());
        // One pair had been found, so a score was there to be stored; leaving must drop it.
        EXPECT_NEAR(stored(), 0.3, 1e-9);
        EXPECT_TRUE(main().history->entries().empty());
        // The wheel and the board were reset behind the home screen.
        EXPECT_EQ(screen().gameState(), State::hidden);
        EXPECT_EQ(screen().progress->time->text(), "01:00");
        EXPECT_EQ(screen().progress->getPercent(), 0);
        for (auto& c : cards()) {
            EXPECT_EQ(c->currentFrame(), 1);
            EXPECT_FALSE(c->clicked);
            EXPECT_FALSE(c->guessed);
        }
        // Longer than the whole minute: a wheel still running behind the home screen would reach
        // its end and add to the stored value.
        wait(65000);
        EXPECT_NEAR(stored(), 0.3, 1e-9);
    }
}

TEST_F(MemoryGame, TheBackKeyDuringTheCountLeadsHomeAndStartsNoGame) {
    // Moments after the fade-in: the popup still dimming, sliding in, counting.
    for (int after : {100, 500, 1500, 3000}) {
        SCOPED_TRACE(after);
        open(1280, 720, 0.2);
        tap(*home().centered_buttons->btn_memory);
        ASSERT_TRUE(until([&] { return current() == "memory_screen"; }, 2000));
        wait(after);
        // Makes sure the key below falls within the count at each of the four moments, and not
        // before or after it.
        ASSERT_EQ(screen().gameState(), State::intro);
        ctx_->stage().keyDown("back");
        // Home, and the popup gone with it, not when its count would have ended.
        wait(2500);
        EXPECT_EQ(current(), "home_screen");
        EXPECT_FALSE(main().popup->visible());
        EXPECT_EQ(screen().gameState(), State::hidden);
        // The popup is the home screen's again: no count left behind closes it.
        main().popup->show(std::string("x"));
        wait(6000);
        EXPECT_EQ(popupText(), "x");
        EXPECT_EQ(screen().gameState(), State::hidden);
        EXPECT_FALSE(screen().progress->counting());
        // More than a full game. As even an empty one adds 0.02 at its end, an unchanged stored
        // value shows that none ran unseen.
        wait(70000);
        EXPECT_EQ(screen().gameState(), State::hidden);
        EXPECT_NEAR(stored(), 0.2, 1e-9);
    }
}

TEST_F(MemoryGame, TheBackgroundDuringTheCountStartsNothingEarly) {
    open();
    tap(*home().centered_buttons->btn_memory);
    ASSERT_TRUE(until([&] { return current() == "memory_screen"; }, 2000));
    wait(1500);
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    wait(500);
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    // Coming back from the background sets a paused game running, but during the count there is
    // none yet, so the state has to stay as it was.
    EXPECT_EQ(screen().gameState(), State::intro);
    EXPECT_FALSE(screen().progress->counting());
    ASSERT_TRUE(until([&] { return screen().gameState() == State::running; }, 8000));
    const std::int64_t started = now();
    EXPECT_TRUE(screen().progress->counting());
    ASSERT_TRUE(until([&] { return screen().gameState() == State::ended; }, 61000));
    EXPECT_NEAR(static_cast<double>(now() - started), 60000, 100);
}

TEST_F(MemoryGame, ACountThatEndsInTheBackgroundStartsTheMinuteOnlyWhenTheAppIsBack) {
    open();
    tap(*home().centered_buttons->btn_memory);
    ASSERT_TRUE(until([&] { return current() == "memory_screen"; }, 2000));
    wait(1000);
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    // Long enough for the count to run out while the app is away. The game then goes to paused
    // instead of running, and the wheel keeps its full minute.
    wait(20000);
    EXPECT_EQ(screen().gameState(), State::paused);
    EXPECT_FALSE(screen().progress->counting());
    EXPECT_EQ(screen().progress->time->text(), "01:00");
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    const std::int64_t back = now();
    // Checked without any wait: the return itself starts the game, so the minute below is counted
    // from this moment.
    EXPECT_EQ(screen().gameState(), State::running);
    ASSERT_TRUE(until([&] { return screen().gameState() == State::ended; }, 61000));
    EXPECT_NEAR(static_cast<double>(now() - back), 60000, 100);
}

TEST_F(MemoryGame, TheBackgroundPausesTheWheelButNotTheBoard) {
    open();
    enterGame();
    wait(10000);
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    EXPECT_EQ(screen().gameState(), State::paused);
    EXPECT_EQ(dump()["screens"]["memory_screen"]["state"], "paused");
    wait(30000);
    // Ten seconds were played before the pause; the thirty spent in the background take nothing
    // off the clock.
    EXPECT_EQ(screen().progress->time->text(), "00:50");
    // The board still turns.
    turn(cards()[0]);
    EXPECT_TRUE(cards()[0]->clicked);
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    EXPECT_EQ(screen().gameState(), State::running);
    // One millisecond over a second carries the wheel past its next full second. The turn made
    // during the pause took 450 ms, which do not count either.
    wait(1001);
    EXPECT_EQ(screen().progress->time->text(), "00:49");
}

TEST_F(MemoryGame, AWrongPairLeavesTheScore) {
    open();
    enterGame();
    findPair(letters()[0]);
    std::size_t from = ctx_->sound()->log().size();
    wrongPair();
    EXPECT_EQ(played("memory", "wrong", from), 1);
    EXPECT_EQ(screen().points, 13);
    EXPECT_EQ(screen().gameState(), State::running);
}

TEST_F(MemoryGame, TheDumpShowsTheGameAndEveryCard) {
    open();
    auto states = [&] { return dump()["screens"]["memory_screen"]["state"].get<std::string>(); };
    EXPECT_EQ(states(), "hidden");
    tap(*home().centered_buttons->btn_memory);
    // Accepts the first sign of the screen, even at a low alpha, so that the tap below comes
    // during the fade and not after it.
    ASSERT_TRUE(until([&] { return current() == "memory_screen" || screen().alpha() > 0; }, 2000));
    // A card tapped while the screen fades in stays down.
    tap(*cards()[4]);
    EXPECT_FALSE(cards()[4]->clicked);
    wait(1500);
    EXPECT_EQ(states(), "intro");
    ASSERT_TRUE(until([&] { return states() == "running"; }, 8000));
    findPair(letters()[2]);
    auto d = dump();
    const auto& m = d["screens"]["memory_screen"];
    EXPECT_EQ(m["points"], 13);
    EXPECT_EQ(m["pairs"], 8);
    EXPECT_EQ(m["guessed"], 1);
    // A std::function, because the lambda has to call itself by name. It searches depth first and
    // returns a pointer into the dump, so d must outlive what it finds.
    std::function<const nlohmann::json*(const nlohmann::json&, const std::string&)> find =
        [&](const nlohmann::json& n, const std::string& name) -> const nlohmann::json* {
        if (!n.is_object()) return nullptr;
        if (n.value("name", "") == name) return &n;
        if (n.contains("children") && n["children"].is_array())
            for (const auto& c : n["children"])
                if (auto* r = find(c, name)) return r;
        return nullptr;
    };
    const auto* holder = find(d["tree"], "memory_screen");
    ASSERT_TRUE(holder);
    // Searched inside the memory screen only, so an object of the same name elsewhere in the tree
    // cannot be taken for the board.
    holder = find(*holder, "holder");
    ASSERT_TRUE(holder);
    ASSERT_EQ((*holder)["children"].size(), 16u);
    int guessedCards = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        const auto& c = (*holder)["children"][i];
        EXPECT_EQ(c["name"], "card_" + std::to_string(i + 1));
        EXPECT_EQ(c["letter"], cards()[i]->letter);
        // A found card keeps its clicked flag, so both flags together must hold for exactly the
        // two cards of the one pair.
        guessedCards += c["guessed"].get<bool>() && c["clicked"].get<bool>();
    }
    EXPECT_EQ(guessedCards, 2);
}

// The board beside the wheel and the exit button at every stage size, its
// cards large enough for a finger.
TEST_F(MemoryGame, TheBoardFitsEveryStageBesideTheWheelAndTheButton) {
    const struct {
        int w, h;
    } sizes[] = {{1280, 720}, {800, 480}, {2048, 1536}, {2400, 1080}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        open(s.w, s.h);
        enterGame();
        auto box = [](platform::DisplayObject& o) {
            platform::Rect r = o.localBounds();
            // Two opposite corners are enough as long as nothing between the object and the stage
            // is rotated or mirrored.
            platform::Point a = o.localToGlobal({r.x, r.y}), b = o.localToGlobal({r.x + r.w, r.y + r.h});
            return platform::Rect{a.x, a.y, b.x - a.x, b.y - a.y};
        };
        auto overlaps = [](const platform::Rect& a, const platform::Rect& b) {
            // The comparisons are strict, so boxes that merely touch along an edge do not count as
            // overlapping.
            return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
        };
        platform::Rect wheel = box(*screen().progress), exit = box(*screen().btn_prev);
        double smallest = 1e9;
        for (auto& c : cards()) {
            platform::Rect r = box(*c);
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.w, s.w);
            EXPECT_LE(r.y + r.h, s.h);
            EXPECT_FALSE(overlaps(r, wheel)) << c->name;
            EXPECT_FALSE(overlaps(r, exit)) << c->name;
            // Keeps the shorter side of the smallest card, since a finger can miss in either
            // direction.
            smallest = std::min({smallest, r.w, r.h});
        }
        // A finger's target on the design stage.
        EXPECT_GE(smallest / Config::SCALE_RATIO, 90);
        if (s.w == 800) {
            // The largest phone of that size (the phone rule's 5 inches) has
            // the fewest dots per inch, so the smallest cards.
            const double dpi = s.w / 5.0;
            // On 800 pixels over 5 inches there are 160 dots to the inch, so 1.5 cm asks for cards
            // of about 94.5 pixels.
            EXPECT_GE(smallest / dpi * 2.54, 1.5);
        }
    }
}

}  // namespace
