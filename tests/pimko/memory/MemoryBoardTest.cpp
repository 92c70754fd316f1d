// The memory board on virtual time: dealing, turning, judging pairs and the
// clicks it refuses, under a game screen that records what it is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/Screen.h"
#include "pimko/screens/memory/Holder.h"
#include "pimko/screens/memory/MemoryElement.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/TextField.h"
#include "platform/sound/SoundLibrary.h"

namespace {

using pimko::Config;
using pimko::memory::Holder;
using pimko::memory::MemoryElement;
using Card = std::shared_ptr<MemoryElement>;

// Records each judged pair with the time it was told.
class RecordingScreen : public pimko::GameScreen {
public:
    // The virtual clock is read at the moment of the call, so a test can hold the verdict's time
    // against the exact millisecond at which a pair was judged.
    void pointsChange(bool ok) override {
        told.push_back({ok, platform::Context::current().scheduler().now()});
    }
    struct Told {
        bool ok;
        std::int64_t t;
    };
    std::vector<Told> told;
};

// Each test gets its own context, app and board. Nothing moves unless wait() advances the
// scheduler, so what a test sees depends on its own waits and not on the speed of the machine.
class MemoryBoard : public ::testing::Test {
protected:
    // Builds from the outside in: the context first, since the recording screen reads
    // Context::current(), then app, screen and board. The board already hangs under the screen
    // when start() deals the first cards.
    void SetUp() override {
        ctx = std::make_unique<platform::Context>(platform::Context::Options{PIMKO_ASSET_DIR, {}, 1280, 720, 7});
        app = std::make_shared<pimko::PimkoMain>();
        app->stop();
        app->sfx = std::make_shared<pimko::SfxMan>();
        ctx->stage().addChild(app);
        screen = std::make_shared<RecordingScreen>();
        screen->hardShow();
        app->addChild(screen);
        board = std::make_shared<Holder>();
        screen->addChild(board);
        board->start();
    }
    // Releases the innermost object first and the context last, so the fixture holds no display
    // object beyond the life of its context. Config::reset() is a static call, so what it resets
    // would otherwise carry over into the next test.
    void TearDown() override {
        board.reset();
        screen.reset();
        app.reset();
        ctx.reset();
        Config::reset();
    }
    void wait(std::int64_t ms) { ctx->scheduler().advance(ms); }
    std::int64_t now() { return ctx->scheduler().now(); }
    // A press and a release at the middle of the card, as a finger does.
    void tap(const Card& c) {
        // The card's own origin lies at its middle, so no bounds are needed to aim the press.
        platform::Point p = c->localToGlobal({0, 0});
        ctx->stage().pointerDown(p.x, p.y);
        // A tap itself moves the clock by 50 ms. Tests that count time have to add this to their
        // waits.
        wait(50);
        ctx->stage().pointerUp(p.x, p.y);
    }
    // Taps a card and lets it turn face up.
    void turn(const Card& c) {
        tap(c);
        // With the 50 ms of the tap this makes 450 ms, more than the third of a second a turn
        // takes, so the card lies still when turn() returns.
        wait(400);
    }
    std::vector<Card> cards() { return board->cards(); }
    // After a deal this gives exactly two cards, in board order; tests use the first to open the
    // pair and the second to close it.
    std::vector<Card> withLetter(int letter) {
        std::vector<Card> out;
        for (auto& c : cards())
            if (c->letter == letter) out.push_back(c);
        return out;
    }
    // Two cards of different letters.
    std::pair<Card, Card> wrongPair() {
        // Pairs the first card with the nearest one of another letter. As a letter lies on two
        // cards only, that is card 1 or, when cards 0 and 1 match, card 2. The empty return would
        // need a board of one letter.
        auto all = cards();
        for (auto& c : all)
            if (c->letter != all[0]->letter) return {all[0], c};
        return {};
    }
    bool faceUp(const Card& c) { return c->currentFrame() == MemoryElement::FACE_UP_FRAME; }
    // Frame 1 alone is not enough: a card that has been told to play but has not yet advanced is
    // on it too.
    bool faceDown(const Card& c) { return c->currentFrame() == 1 && !c->isPlaying(); }
    // Callers pass the log's size taken before the action, so earlier sounds are left out. The ids
    // come back in the order they were played, which lets a test check turns and verdict in one
    // comparison.
    std::vector<std::string> memorySounds(std::size_t from) {
        std::vector<std::string> out;
        const auto& log = ctx->sound()->log();
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].group == "memory" && log[i].action == "play") out.push_back(log[i].id);
        return out;
    }

    std::unique_ptr<platform::Context> ctx;
    std::shared_ptr<pimko::PimkoMain> app;
    std::shared_ptr<RecordingScreen> screen;
    std::shared_ptr<Holder> board;
};

TEST_F(MemoryBoard, EachDealShowsEightDifferentLettersEachOnTwoCards) {
    ASSERT_EQ(cards().size(), 16u);
    EXPECT_EQ(board->pair_count, 8);
    // A deal shows 8 of the 32 letters, so with even dealing a letter misses all 60 deals with a
    // chance of 0.75^60, about 3 in 100 million. The full set can therefore be demanded below.
    std::set<int> everSeen;
    std::map<std::string, std::set<int>> lettersByPlace;
    for (int game = 0; game < 60; ++game) {
        // Deals again on the same board without a reset() in between, so a deal must also replace
        // the letters of the one before.
        board->start();
        std::map<int, int> count;
        for (auto& c : cards()) {
            ASSERT_GE(c->letter, 1);
            ASSERT_LE(c->letter, 32);
            ++count[c->letter];
            everSeen.insert(c->letter);
            lettersByPlace[c->name].insert(c->letter);
            // The face shows the dealt letter.
            EXPECT_EQ(c->front->currentFrame(), c->letter);
        }
        EXPECT_EQ(count.size(), 8u);
        for (auto& [letter, n] : count) EXPECT_EQ(n, 2) << "letter " << letter;
    }
    // Over many games every letter comes up, and no place keeps its letter.
    EXPECT_EQ(everSeen.size(), 32u);
    // An evenly dealt place would see about 27 different letters in 60 games. More than 8 is a
    // loose bound that still catches a place stuck with a few.
    for (auto& [place, letters] : lettersByPlace) EXPECT_GT(letters.size(), 8u) << place;
}

TEST_F(MemoryBoard, EachFaceShowsItsLetterInItsColour) {
    auto c = cards()[0];
    const struct {
        int face;
        const char* text;
        unsigned color;
    } faces[] = {{1, "A", 0x78A648}, {2, "Ą", 0x4697DB}, {16, "Ł", 0xBA6A3F}, {25, "Ś", 0xB95C19}, {32, "Ż", 0xC96E3A}};
    for (const auto& f : faces) {
        // setup() gives a card already on the board a new letter, so one card can stand for all
        // the samples.
        c->setup(f.face);
        EXPECT_EQ(c->front->glyph->text(), f.text);
        EXPECT_EQ(c->front->glyph->color(), f.color);
        EXPECT_EQ(c->front->glyph->font(), "Andika-Bold");
    }
}

TEST_F(MemoryBoard, ATurnNarrowsTheCardToAnEdgeAndWidensItWithTheOtherSide) {
    auto c = cards()[3];
    tap(c);
    // Frame by frame from the press: the back narrows, the face widens.
    std::vector<double> widths;
    std::vector<bool> showsFace;
    // The cap of 40 samples keeps a card that never comes up from looping for ever; the assertion
    // after the loop then reports it.
    while (!faceUp(c) && widths.size() < 40) {
        widths.push_back(c->flip->scaleX());
        showsFace.push_back(c->front->visible());
        // A frame lasts 33.3 ms at 30 frames a second and a step 34 ms, so each sample falls at
        // least one frame after the last.
        wait(1000 / Config::FRAME_RATE + 1);
    }
    ASSERT_TRUE(faceUp(c));
    // About a third of a second at 30 frames a second.
    EXPECT_GE(widths.size(), 8u);
    EXPECT_LE(widths.size(), 12u);
    // The narrowest sample splits the list in two: up to and including it the widths must fall,
    // after it they must rise.
    auto edge = std::min_element(widths.begin(), widths.end());
    EXPECT_LT(*edge, 0.1);
    EXPECT_TRUE(std::is_sorted(widths.begin(), edge + 1, std::greater<>()));
    EXPECT_TRUE(std::is_sorted(edge + 1, widths.end()));
    // The side switches once, at the edge.
    EXPECT_FALSE(showsFace.front());
    // Compares the samples showing the face in the whole turn with those from the edge on. One
    // sample of the face before the edge would make the first count larger.
    EXPECT_EQ(std::count(showsFace.begin(), showsFace.end(), true),
              std::count(showsFace.begin() + (edge - widths.begin()), showsFace.end(), true));
    EXPECT_DOUBLE_EQ(c->flip->scaleX(), 1);
    EXPECT_TRUE(c->front->visible());
    EXPECT_FALSE(c->back->visible());
    // Frames labelled as the board expects.
    EXPECT_EQ(c->frameOfLabel("postCheckPoints") + 1, MemoryElement::FACE_UP_FRAME);
    EXPECT_EQ(c->frameOfLabel("zjazd"), MemoryElement::FACE_UP_FRAME + 1);
    EXPECT_EQ(c->totalFrames(), MemoryElement::LAST_FRAME);
}

TEST_F(MemoryBoard, AFoundPairStaysUpScoresAndLetsTheNextCardTurnAtOnce) {
    int letter = cards()[0]->letter;
    auto pair = withLetter(letter);
    std::size_t from = ctx->sound()->log().size();
    turn(pair[0]);
    // The first card of a pair is held here until the second is judged; after the verdict it is
    // null again, for a found pair and a wrong one alike.
    EXPECT_EQ(board->currentActive(), pair[0]);
    turn(pair[1]);
    ASSERT_EQ(screen->told.size(), 1u);
    EXPECT_TRUE(screen->told[0].ok);
    EXPECT_EQ(memorySounds(from), (std::vector<std::string>{"turn", "turn", "ok"}));
    EXPECT_EQ(board->guessed, 1);
    EXPECT_EQ(board->currentActive(), nullptr);
    EXPECT_TRUE(board->canClick);
    for (auto& c : pair) {
        EXPECT_TRUE(c->guessed);
        EXPECT_FALSE(c->buttonMode);
    }
    // Six times the delay after which a wrong pair turns back, so a turn back started by mistake
    // would have shown by now.
    wait(3000);
    for (auto& c : pair) EXPECT_TRUE(faceUp(c));
    // Another card turns at once.
    Card next;
    for (auto& c : cards())
        if (c->letter != letter) next = c;
    turn(next);
    EXPECT_TRUE(faceUp(next));
}

TEST_F(MemoryBoard, AWrongPairStaysUpHalfASecondThenTurnsBackAndIsToldAsItStarts) {
    auto [a, b] = wrongPair();
    std::size_t from = ctx->sound()->log().size();
    turn(a);
    tap(b);
    // Until b lies face up it is not judged.
    for (int ms = 0; ms < 1000 && !faceUp(b); ++ms) wait(1);
    ASSERT_TRUE(faceUp(b));
    // The loop above advances by single milliseconds, so this is the very millisecond at which b
    // came face up. The exact waits of 499 and 1 below depend on it; turn(b) would have overshot
    // it.
    const std::int64_t judged = now();
    EXPECT_EQ(memorySounds(from), (std::vector<std::string>{"turn", "turn", "wrong"}));
    EXPECT_TRUE(screen->told.empty());
    EXPECT_EQ(board->currentActive(), nullptr);
    // One millisecond short of the 500 of WRONG_PAIR_DELAY: the pair must still lie open and the
    // screen must not have been told.
    wait(499);
    EXPECT_TRUE(faceUp(a));
    EXPECT_TRUE(faceUp(b));
    EXPECT_TRUE(screen->told.empty());
    wait(1);
    ASSERT_EQ(screen->told.size(), 1u);
    EXPECT_FALSE(screen->told[0].ok);
    EXPECT_EQ(screen->told[0].t, judged + Holder::WRONG_PAIR_DELAY);
    EXPECT_EQ(a->currentLabel(), "zjazd");
    EXPECT_FALSE(a->clicked);
    // No click while they turn back.
    EXPECT_FALSE(board->canClick);
    wait(400);
    EXPECT_TRUE(faceDown(a));
    EXPECT_TRUE(faceDown(b));
    EXPECT_TRUE(board->canClick);
    // The count is back at zero with the board open again, so the next click counts as the first
    // of a new pair.
    EXPECT_EQ(board->clickCount, 0);
    EXPECT_EQ(board->guessed, 0);
}

// A wrong pair shakes its faces where the child looks, and the shake is
// over, the faces straight, before the pair turns back on its usual time.
TEST_F(MemoryBoard, AWrongPairShakesItsFacesAndStopsBeforeItTurnsBack) {
    auto [a, b] = wrongPair();
    const platform::Point placeA = {a->x(), a->y()}, placeB = {b->x(), b->y()};
    turn(a);
    EXPECT_FALSE(a->shaking);
    tap(b);
    for (int ms = 0; ms < 1000 && !faceUp(b); ++ms) wait(1);
    ASSERT_TRUE(faceUp(b));
    const std::int64_t judged = now();
    EXPECT_TRUE(a->shaking);
    EXPECT_TRUE(b->shaking);
    // A card that is not shaking may leave the key out of its dump; the default makes that read as
    // false.
    auto dumped = [](const Card& c) {
        nlohmann::json j;
        c->dumpExtra(j);
        return j.value("shaking", false);
    };
    EXPECT_TRUE(dumped(b));
    double left = 0, right = 0;
    // Watches the first 400 of the 500 ms before the turn back. The shake has to be over by then,
    // as the checks after the loop want both faces straight.
    while (now() < judged + 400) {
        wait(1);
        for (const Card& c : {a, b}) {
            left = std::min(left, c->flip->x());
            right = std::max(right, c->flip->x());
            // The card itself, and where it takes taps, stays put.
            platform::Point mid = c->localToGlobal({0, 0});
            // Only the inner flip moves sideways. If the shake moved the card itself, its place
            // and its tap area would move with it.
            EXPECT_TRUE(c->hitTestPoint(mid.x, mid.y, true));
        }
        EXPECT_EQ(a->x(), placeA.x);
        EXPECT_EQ(b->y(), placeB.y);
    }
    // Both ways, by about the amplitude and never more.
    EXPECT_LT(left, -4);
    EXPECT_GT(right, 4);
    EXPECT_LE(std::max(-left, right), 12.0);
    for (const Card& c : {a, b}) {
        EXPECT_FALSE(c->shaking);
        EXPECT_FALSE(dumped(c));
        EXPECT_EQ(c->flip->x(), 0);
        EXPECT_TRUE(faceUp(c));
    }
    EXPECT_TRUE(screen->told.empty());
    // The loop ended 400 ms after the verdict, so this waits the remaining 100 and lands exactly
    // on the start of the turn back.
    wait(judged + Holder::WRONG_PAIR_DELAY - now());
    ASSERT_EQ(screen->told.size(), 1u);
    EXPECT_EQ(screen->told[0].t, judged + Holder::WRONG_PAIR_DELAY);
    EXPECT_EQ(a->currentLabel(), "zjazd");
}

TEST_F(MemoryBoard, AFoundPairDoesNotShake) {
    auto pair = withLetter(cards()[0]->letter);
    turn(pair[0]);
    tap(pair[1]);
    // Starts while the second card is still turning and runs well past the moment it is judged, so
    // a shake at any point in between would be sampled.
    for (int ms = 0; ms < 600; ++ms) {
        wait(1);
        for (const Card& c : pair) {
            EXPECT_FALSE(c->shaking);
            EXPECT_EQ(c->flip->x(), 0);
        }
    }
    // Shows that the pair was judged within the samples; without this the loop could pass simply
    // because nothing had happened yet.
    EXPECT_TRUE(pair[1]->guessed);
}

// A game left in the middle of a shake starts the next with straight faces.
TEST_F(MemoryBoard, AResetDuringTheShakeLeavesTheFacesStraight) {
    auto [a, b] = wrongPair();
    turn(a);
    tap(b);
    for (int ms = 0; ms < 1000 && !faceUp(b); ++ms) wait(1);
    wait(100);
    ASSERT_TRUE(b->shaking);
    // The face has to be off centre at this instant, or the reset would have nothing to put
    // straight and the test would prove nothing.
    ASSERT_NE(b->flip->x(), 0);
    board->reset();
    wait(1000);
    for (const Card& c : {a, b}) {
        EXPECT_FALSE(c->shaking);
        EXPECT_EQ(c->flip->x(), 0);
    }
}

TEST_F(MemoryBoard, NoThirdCardTurnsWhileAPairIsJudged) {
    auto [a, b] = wrongPair();
    Card third;
    for (auto& c : cards())
        if (c != a && c != b) third = c;
    turn(a);
    tap(b);
    // While b turns, while both are up, and while they turn back.
    for (int ms : {100, 300, 500, 300}) {
        // Counted from the press on b, these taps begin at 50, 200, 550 and 1100 ms, as each adds
        // its own 50 ms to the waits. Moving one wait moves all later taps into another phase.
        tap(third);
        EXPECT_FALSE(third->clicked) << "after " << ms;
        EXPECT_TRUE(faceDown(third));
        wait(ms);
    }
    wait(500);
    ASSERT_TRUE(faceDown(a));
    turn(third);
    EXPECT_TRUE(faceUp(third));
}

TEST_F(MemoryBoard, AClickOnATurningTurnedOrFoundCardDoesNothing) {
    const struct {
        const char* name;
        int waitAfterTurn;  // after the press, before the second press
        bool found;
    } cases[] = {{"turning", 60, false}, {"turned up", 600, false}, {"found", 600, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board->start();
        // The screen keeps its record over all cases, so it is emptied here for the count of
        // verdicts at the end to concern this case alone.
        screen->told.clear();
        auto pair = withLetter(cards()[5]->letter);
        // Only the found case opens the partner first, so that the tap on the second card closes
        // the pair. In the other cases that card is the only one open.
        if (c.found) turn(pair[0]);
        tap(pair[1]);
        wait(c.waitAfterTurn);
        const int frame = pair[1]->currentFrame();
        const int count = board->clickCount;
        std::size_t from = ctx->sound()->log().size();
        tap(pair[1]);
        EXPECT_EQ(board->clickCount, count);
        EXPECT_TRUE(memorySounds(from).empty());
        wait(1000);
        // It went on as it was: face up, judged at most once.
        EXPECT_TRUE(faceUp(pair[1]));
        // One verdict in the found case, none in the others. A second one would mean the refused
        // tap had been judged.
        EXPECT_LE(screen->told.size(), 1u);
        EXPECT_GE(pair[1]->currentFrame(), frame);
    }
}

TEST_F(MemoryBoard, AGameLeftWithOneCardUpStartsTheNextWithNoneOpen) {
    auto first = cards()[0];
    turn(first);
    ASSERT_EQ(board->currentActive(), first);
    board->reset();
    board->start();
    EXPECT_EQ(board->currentActive(), nullptr);
    for (auto& c : cards()) {
        EXPECT_TRUE(faceDown(c));
        EXPECT_FALSE(c->clicked);
        EXPECT_FALSE(c->guessed);
    }
    // The first card of the new game opens a pair instead of closing one.
    turn(cards()[1]);
    EXPECT_EQ(board->currentActive(), cards()[1]);
    // A verdict here would mean the new card had been matched against the one left open in the old
    // game.
    EXPECT_TRUE(screen->told.empty());
}

TEST_F(MemoryBoard, AWrongPairFromAGameThatWasResetIsForgotten) {
    auto [a, b] = wrongPair();
    turn(a);
    // When this returns, b has been up for only part of the 500 ms delay, so the turn back is
    // still pending as the reset comes.
    turn(b);
    board->reset();
    board->start();
    wait(2000);
    EXPECT_TRUE(screen->told.empty());
    for (auto& c : cards()) EXPECT_TRUE(faceDown(c));
    EXPECT_TRUE(board->canClick);
}

TEST_F(MemoryBoard, FindingEveryPairEndsWithAllGuessed) {
    // Collected before the first turn, so the loop goes through the eight letters of this deal and
    // opens no wrong pair.
    std::set<int> letters;
    for (auto& c : cards()) letters.insert(c->letter);
    int n = 0;
    for (int letter : letters) {
        EXPECT_FALSE(board->allGuessed());
        auto pair = withLetter(letter);
        turn(pair[0]);
        turn(pair[1]);
        EXPECT_EQ(board->guessed, ++n);
    }
    EXPECT_TRUE(board->allGuessed());
    EXPECT_EQ(screen->told.size(), 8u);
    EXPECT_TRUE(std::all_of(screen->told.begin(), screen->told.end(), [](auto& t) { return t.ok; }));
}

}  // namespace
