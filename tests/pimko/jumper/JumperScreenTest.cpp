// The jumper screen: the intro, the ways a game ends and the scoring.
#include "JumperGame.h"
#include "pimko/layout/Popup.h"
#include "pimko/layout/popup/Inner.h"
#include "platform/display/Bitmap.h"
#include "platform/display/TextField.h"
#include "pimko/screens/home_screen/Icons.h"
#include "pimko/screens/jumper/PacedClip.h"
#include "pimko/screens/jumper/ProgressWheel.h"

// Two ways lead into a game here. play() from the base class shows the screen at once and starts a
// game with no intro, while arrive() navigates as the menu does, so the intro runs first. Tests of
// the intro, the exits and the full time limit use arrive(); tests of scoring alone use play().
class JumperScreenTest : public JumperGame {
protected:
    // From home to the jumper screen, as the menu does.
    void arrive() {
        start(1280, 720, "2026-12-23T10:00:00");
        wait(kHomeShown);
        jumper = std::dynamic_pointer_cast<pimko::JumperScreen>(main().screen("jumper_screen"));
        main().navigate(std::string("jumper"));
        // Taken right after navigate(), so times measured from it include the fade-in of the
        // screen as well as the intro.
        arrived_ = now();
    }
    // The state is read from the screen's own JSON dump. These tests meet the values hidden,
    // intro, running, paused and ended.
    std::string state() {
        nlohmann::json j;
        jumper->dumpScreen(j);
        return j["state"];
    }
    // The saved progress of this game, a fraction that stops at 1. Tests compare it before and
    // after, so they don't depend on its starting value.
    double stored() { return pimko::Storage::_get("jumper").get<double>(); }
    std::int64_t arrived_ = 0;
};

TEST_F(JumperScreenTest, TheIntroPlaysOnceAndClosesItselfThenTheGameStarts) {
    arrive();
    wait(1000);
    EXPECT_EQ(state(), "intro");
    EXPECT_TRUE(main().popup->visible());
    EXPECT_FALSE(main().popup->inner->close->visible());
    EXPECT_FALSE(jumper->progress->counting());
    // The frame limit makes an intro that never ends fail at the next check instead of hanging the
    // test.
    for (int i = 0; i < 600 && state() == "intro"; ++i) frames(1);
    EXPECT_EQ(state(), "running");
    EXPECT_FALSE(main().popup->visible());
    EXPECT_TRUE(jumper->progress->counting());
    EXPECT_EQ(world().platforms.size(), 33u);
    // The instruction lasts a few seconds, not more.
    EXPECT_LT(now() - arrived_, 9000);
}

// Leaving by the back key at any moment of the intro: home, the popup
// closes and no game starts afterwards.
TEST_F(JumperScreenTest, TheBackKeyDuringTheIntroLeadsHomeAndNoGameStartsLater) {
    // (During the fade-in itself navigation is busy and the key is spent.)
    for (int after : {850, 1200, 3000}) {
        arrive();
        wait(after);
        ASSERT_EQ(state(), "intro") << after;
        ctx_->stage().keyDown("back");
        // Longer than the whole intro, which takes under 9 seconds, so a finish callback left
        // behind by the closed popup would have fired by now.
        wait(12000);
        EXPECT_EQ(main().currentScreen()->name, "home_screen") << after;
        EXPECT_FALSE(main().popup->visible()) << after;
        EXPECT_FALSE(main().popup->getAnimating()) << after;
        EXPECT_EQ(state(), "hidden") << after;
        // Starting a game fills the world with platforms, so an empty list shows that none was
        // started in the background.
        EXPECT_TRUE(world().platforms.empty()) << after;
        EXPECT_FALSE(jumper->progress->counting()) << after;
        // And the game can be played again.
        main().navigate(std::string("jumper"));
        // Waits for running rather than for the end of intro, because the state may still be
        // hidden just after navigate() and the loop would then stop at once.
        for (int i = 0; i < 600 && state() != "running"; ++i) frames(1);
        EXPECT_EQ(state(), "running") << after;
    }
}

TEST_F(JumperScreenTest, TheBackgroundDuringTheIntroStartsNothingEarly) {
    arrive();
    wait(1500);
    // Going to the background and back resumes a paused game, so this checks that the same pair of
    // events during the intro resumes neither the world nor the clock.
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    wait(400);
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    EXPECT_EQ(state(), "intro");
    EXPECT_FALSE(jumper->progress->counting());
    EXPECT_TRUE(world().platforms.empty());
    for (int i = 0; i < 600 && state() == "intro"; ++i) frames(1);
    EXPECT_EQ(state(), "running");
    // In the game the background pauses the world and the clock.
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    EXPECT_EQ(state(), "paused");
    EXPECT_FALSE(world().running());
    EXPECT_FALSE(jumper->progress->counting());
    wait(5000);
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    EXPECT_EQ(state(), "running");
    EXPECT_TRUE(world().running());
    EXPECT_TRUE(jumper->progress->counting());
}

// An instruction that ends while the app is in the background starts the
// game paused: the three minutes start only when the app is back.
TEST_F(JumperScreenTest, AnIntroThatEndsInTheBackgroundStartsTheClockOnlyWhenTheAppIsBack) {
    arrive();
    wait(1500);
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    // Long enough for the intro to run out while the app is inactive. The game is then fully
    // built, with its 33 platforms, but held paused.
    wait(20000);
    EXPECT_EQ(state(), "paused");
    EXPECT_EQ(world().platforms.size(), 33u);
    EXPECT_FALSE(world().running());
    EXPECT_FALSE(jumper->progress->counting());
    const b2Vec2 at = body().GetPosition();
    wait(5000);
    // Exact equality is right here: a world that is not stepped leaves the body's position
    // untouched.
    EXPECT_EQ(body().GetPosition().y, at.y);
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    const std::int64_t back = now();
    EXPECT_EQ(state(), "running");
    EXPECT_TRUE(world().running());
    EXPECT_TRUE(jumper->progress->counting());
    // The limit of 6000 frames is 200 seconds at 30 frames a second, a little more than the 180
    // the game lasts.
    for (int i = 0; i < 200 * 30 && state() == "running"; ++i) frames(1);
    EXPECT_EQ(state(), "ended");
    EXPECT_NEAR(static_cast<double>(now() - back), 180000, 100);
}

TEST_F(JumperScreenTest, TheScoreTurnsIntoProgressByTheTable) {
    // The pairs probe both sides of a step: 4 points still give 0.02 and 5 give 0.04, 24 give 0.12
    // and 25 give 0.15. The list stops at 31 because point 32 ends the game by itself.
    const std::pair<int, double> cases[] = {{0, 0.02},  {4, 0.02},  {5, 0.04},  {12, 0.07}, {15, 0.09},
                                            {20, 0.12}, {24, 0.12}, {25, 0.15}, {31, 0.15}};
    play();
    for (auto [points, amount] : cases) {
        jumper->startGame();
        jumper->points = points;
        const double before = stored();
        jumper->endGame();
        // Progress can't pass 1, so the expected gain is cut to what is left: from 0.95, an award
        // of 0.15 would add only 0.05.
        EXPECT_NEAR(stored() - before, std::min(amount, 1 - before), 1e-9) << points;
        // Once only.
        jumper->endGame();
        EXPECT_NEAR(stored() - before, std::min(amount, 1 - before), 1e-9) << points;
        // The closing popup appears some time after endGame(), so it is given time to open and
        // then to hide before the next round starts.
        wait(3000);
        main().popup->hide();
        wait(3000);
    }
}

TEST_F(JumperScreenTest, TheTimeRunsOutAfterThreeMinutesAndTheOutroLeadsHome) {
    arrive();
    for (int i = 0; i < 600 && state() != "running"; ++i) frames(1);
    jumper->points = 12;
    const double before = stored();
    // One second short of the three minutes, so the next two checks pin the end between 179 and
    // 180 seconds.
    wait(179000);
    EXPECT_EQ(state(), "running");
    wait(1000);
    EXPECT_EQ(state(), "ended");
    EXPECT_NEAR(stored() - before, 0.07, 1e-9);
    wait(2000);
    ASSERT_TRUE(main().popup->visible());
    EXPECT_TRUE(main().popup->inner->close->visible());
    tap(*main().popup->inner->close);
    wait(3000);
    EXPECT_EQ(main().currentScreen()->name, "home_screen");
}

TEST_F(JumperScreenTest, TheExitButtonLeavesWithoutScoreOrPopup) {
    arrive();
    for (int i = 0; i < 600 && state() != "running"; ++i) frames(1);
    jumper->points = 20;
    const double before = stored();
    tap(*jumper->btn_prev);
    wait(100);
    EXPECT_FALSE(main().popup->visible());
    // Exact equality, since leaving by the button must write nothing; 20 points in a finished game
    // would have added 0.12.
    EXPECT_EQ(stored(), before);
    wait(2000);
    EXPECT_EQ(main().currentScreen()->name, "home_screen");
    EXPECT_EQ(jumper->points, 0);
    EXPECT_FALSE(jumper->progress->counting());
}

TEST_F(JumperScreenTest, PointsStayBetweenNoneAndAllAndAllEndTheGame) {
    play();
    jumper->pointsChange(false);
    EXPECT_EQ(jumper->points, 0);
    // One point below the full 32, so the game must still be running.
    for (int i = 0; i < 31; ++i) jumper->pointsChange(true);
    EXPECT_EQ(state(), "running");
    const double before = stored();
    jumper->pointsChange(true);
    EXPECT_EQ(jumper->points, 32);
    EXPECT_EQ(state(), "ended");
    EXPECT_NEAR(stored() - before, 0.15, 1e-9);
}

// Drawn frames held at their pace: the monkey rests its eyes open, then blinks.
TEST_F(JumperScreenTest, PacedClipsHoldEachDrawnFrame) {
    start(1280, 720, "2026-12-23T10:00:00");
    pimko::jumper::PacedClip monkey("jumper_monkey", 2, 75);
    ASSERT_EQ(ctx_->symbols().frameCount("jumper_monkey"), 4);
    // The first drawing lasts 75 frames and each of the other three lasts 2: 75 + 3 * 2 = 81. So
    // frames 76 and 77 show drawing 2, 78 and 79 drawing 3, 80 and 81 drawing 4.
    EXPECT_EQ(monkey.totalFrames(), 81);
    const std::pair<int, int> keys[] = {{1, 1}, {75, 1}, {76, 2}, {77, 2}, {78, 3}, {80, 4}, {81, 4}};
    for (auto [frame, key] : keys) {
        monkey.gotoAndStop(frame);
        EXPECT_EQ(monkey.art()->frame(), key) << frame;
    }
    // Playing, it wraps round to its resting frame.
    monkey.gotoAndPlay(81);
    monkey.tickTimeline();
    EXPECT_EQ(monkey.currentFrame(), 1);
    EXPECT_EQ(monkey.art()->frame(), 1);
}

TEST_F(JumperScreenTest, TheBackKeyDuringAGameStopsItAndScoresNothing) {
    arrive();
    for (int i = 0; i < 600 && state() != "running"; ++i) frames(1);
    jumper->points = 9;
    const double before = stored();
    ctx_->stage().keyDown("back");
    // Checked before any time passes: the key itself stops the world and the clock, not the later
    // arrival at home.
    EXPECT_FALSE(world().running());
    EXPECT_FALSE(jumper->progress->counting());
    wait(5000);
    EXPECT_EQ(main().currentScreen()->name, "home_screen");
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(main().popup->visible());
    EXPECT_EQ(state(), "hidden");
    EXPECT_EQ(jumper->points, 0);
    EXPECT_EQ(jumper->progress->time->text(), "03:00");
}
