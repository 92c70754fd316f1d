#include <gtest/gtest.h>

#include <cmath>

#include "CatcherApp.h"
#include "pimko/Config.h"
#include "pimko/layout/Countdown.h"
#include "pimko/layout/popup/Inner.h"
#include "pimko/screens/home_screen/Icons.h"
#include "pimko/toolkit/mobile/HistoryManager.h"
#include "platform/display/TextField.h"

using pimko::Config;

namespace {

class CatcherScreenTest : public CatcherApp {
protected:
    // Lets the closing popup slide in, taps its close button and waits for home.
    void closeEndPopup() {
        const std::int64_t end = now() + 3000;
        while (!main().popup->inner->isIn() && now() < end) ctx_->scheduler().advanceFrame();
        ASSERT_TRUE(main().popup->inner->isIn());
        tap(*main().popup->inner->close);
        wait(2500);
    }
    void pointer(const char* what, double x, double y) {
        auto& st = ctx_->stage();
        std::string w = what;
        w == "down" ? st.pointerDown(x, y) : w == "move" ? st.pointerMove(x, y) : st.pointerUp(x, y);
    }
};

struct TimeOut {
    double points, added;
};

class TimeOutScore : public CatcherScreenTest, public testing::WithParamInterface<TimeOut> {};

// The wheel's time-out scores by the point scale and leads home through
// the closing popup.
TEST_P(TimeOutScore, TimeOutAddsByThePointScale) {
    startGame(1280, 720, {{"catcher", 0.5}});
    // Nothing falls: the score is the test's.
    b2d().pause();
    screen().points = GetParam().points;
    wait(60 * 1000);
    EXPECT_EQ(screen().current(), State::ended);
    EXPECT_NEAR(stored("catcher"), 0.5 + GetParam().added, 1e-9);
    EXPECT_EQ(plays("catcher", "end"), 1);
    EXPECT_EQ(plays("app", "win"), 0);
    EXPECT_EQ(b2d().numChildren(), 0);
    const std::int64_t end = now() + 2000;
    while (!main().popup->inner->shownText() && now() < end) ctx_->scheduler().advanceFrame();
    ASSERT_TRUE(main().popup->inner->shownText());
    EXPECT_EQ(*main().popup->inner->shownText(), Config::GAME_FINISHED_TEXT);
    closeEndPopup();
    EXPECT_EQ(current(), "home_screen");
    EXPECT_EQ(screen().current(), State::hidden);
}

INSTANTIATE_TEST_SUITE_P(Scale, TimeOutScore,
                         testing::Values(TimeOut{0, 0.02}, TimeOut{3, 0.02}, TimeOut{3.5, 0.04}, TimeOut{14.2, 0.12}));

struct Catches {
    int right, wrong;
    double points, added;
};

class CatchesScore : public CatcherScreenTest, public testing::WithParamInterface<Catches> {};

// The score is counted in whole tenths: the right ones, then the wrong
// ones, give exactly their points, and the time-out adds what the scale
// gives for them (3.1 points are 15.5 %, which rounds to 16 %).
TEST_P(CatchesScore, CaughtItemsScoreExactlyByTheScale) {
    const Catches c = GetParam();
    startGame(1280, 720, {{"catcher", 0.5}});
    b2d().pause();
    for (int i = 0; i < c.right; ++i) screen().pointsChange(true);
    for (int i = 0; i < c.wrong; ++i) screen().pointsChange(false);
    EXPECT_EQ(screen().points, c.points);
    EXPECT_EQ(plays("catcher", "ok"), c.right);
    EXPECT_EQ(plays("catcher", "wrong"), c.wrong);
    wait(60 * 1000);
    EXPECT_EQ(screen().current(), State::ended);
    EXPECT_NEAR(stored("catcher"), 0.5 + c.added, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Scale, CatchesScore,
                         testing::Values(Catches{7, 2, 3.1, 0.04}, Catches{9, 7, 3.1, 0.04}, Catches{15, 7, 6.1, 0.07},
                                         Catches{6, 0, 3, 0.02}, Catches{1, 3, 0, 0.02}, Catches{29, 1, 14.3, 0.12}));

TEST_F(CatcherScreenTest, ScoreStaysBetweenNothingAndTwenty) {
    startGame();
    screen().pointsChange(false);
    EXPECT_DOUBLE_EQ(screen().points, 0);
    EXPECT_EQ(plays("catcher", "wrong"), 1);
    for (int i = 0; i < 3; ++i) screen().pointsChange(true);
    screen().pointsChange(false);
    EXPECT_NEAR(screen().points, 1.3, 1e-9);
    wait(1000);
    EXPECT_NEAR(screen().progress->getPercent(), 1.3 / 20, 1e-6);
}

TEST_F(CatcherScreenTest, FortyRightOnesWinAtOnce) {
    startGame(1280, 720, {{"catcher", 0.9}});
    for (int i = 0; i < 39; ++i) screen().pointsChange(true);
    EXPECT_EQ(screen().current(), State::running);
    screen().pointsChange(true);
    EXPECT_EQ(screen().current(), State::ended);
    EXPECT_EQ(plays("app", "win"), 1);
    EXPECT_EQ(plays("catcher", "ok"), 40);
    EXPECT_DOUBLE_EQ(stored("catcher"), 1);  // 0.9 + 0.15, kept within 1
    wait(1500);
    EXPECT_DOUBLE_EQ(screen().progress->getPercent(), 1);
    EXPECT_FALSE(screen().progress->counting());
    // A late catch or time-out changes nothing more.
    screen().pointsChange(true);
    screen().endGame();
    EXPECT_EQ(plays("app", "win"), 1);
    closeEndPopup();
    EXPECT_EQ(current(), "home_screen");
}

// The exit button and the back key leave without score or popup; the next
// visit is a fresh game.
TEST_F(CatcherScreenTest, LeavingARunningGameScoresNothing) {
    for (const char* how : {"exit", "back"}) {
        startGame(1280, 720, {{"catcher", 0.25}});
        wait(4000);
        screen().pointsChange(true);
        if (std::string(how) == "exit")
            tap(*screen().btn_prev);
        else
            ctx_->stage().keyDown("back");
        EXPECT_EQ(b2d().numChildren(), 0) << how;
        EXPECT_FALSE(screen().progress->counting()) << how;
        wait(1200);
        EXPECT_EQ(current(), "home_screen") << how;
        EXPECT_FALSE(main().popup->visible()) << how;
        EXPECT_DOUBLE_EQ(stored("catcher"), 0.25) << how;
        EXPECT_EQ(screen().current(), State::hidden) << how;
        wait(10000);
        EXPECT_EQ(b2d().world(), nullptr) << how;
        main().navigate("catcher");
        ASSERT_TRUE(until(State::running)) << how;
        EXPECT_DOUBLE_EQ(screen().points, 0) << how;
        EXPECT_EQ(screen().progress->time->text(), "01:00") << how;
    }
}

// The back key while the count runs, at each stage of the popup's coming
// in: home, the popup goes, and no game starts later.
TEST_F(CatcherScreenTest, BackDuringTheCountdownLeavesForGood) {
    // Backdrop fading in, panel sliding in, count under way.
    for (std::int64_t after : {100, 500, 1200, 2500}) {
        start(1280, 720, "2026-12-23T12:00:00");
        waitUntil(kHomeShown);
        main().navigate("catcher");
        ASSERT_TRUE(until(State::intro, 2000));
        // The navigation is over once the screen has faded in.
        while (main().animating) ctx_->scheduler().advanceFrame();
        wait(after);
        EXPECT_TRUE(main().popup->visible()) << after;
        ctx_->stage().keyDown("back");
        // Closed at once, not when the count would have ended.
        wait(2100);
        EXPECT_FALSE(main().popup->visible()) << after;
        wait(6000);
        EXPECT_EQ(current(), "home_screen") << after;
        EXPECT_FALSE(main().popup->animating) << after;
        EXPECT_EQ(screen().current(), State::hidden) << after;
        EXPECT_EQ(b2d().world(), nullptr) << after;
        EXPECT_FALSE(screen().progress->counting()) << after;
        EXPECT_EQ(plays("catcher", "last5") + plays("catcher", "end"), 0) << after;
        // And the popup serves the next caller.
        main().navigate("catcher");
        ASSERT_TRUE(until(State::running)) << after;
    }
}

// Sent to the background while counting: the game starts when the count
// ends, not before, and runs its full minute.
TEST_F(CatcherScreenTest, BackgroundDuringTheCountdownStartsNothingEarly) {
    start(1280, 720, "2026-12-23T12:00:00");
    waitUntil(kHomeShown);
    main().navigate("catcher");
    ASSERT_TRUE(until(State::intro, 2000));
    while (!main().popup->inner->isIn()) ctx_->scheduler().advanceFrame();
    wait(1500);
    ctx_->stage().dispatchSimple("deactivate");
    wait(500);
    ctx_->stage().dispatchSimple("activate");
    EXPECT_EQ(screen().current(), State::intro);
    EXPECT_EQ(b2d().world(), nullptr);
    EXPECT_FALSE(screen().progress->counting());
    ASSERT_TRUE(until(State::running, 4000));
    const std::int64_t started = now();
    EXPECT_TRUE(screen().progress->counting());
    wait(59 * 1000 + 500);
    EXPECT_EQ(screen().current(), State::running);
    ASSERT_TRUE(until(State::ended, 1000));
    EXPECT_NEAR(static_cast<double>(now() - started), 60000, 40);
}

// A count that ends while the app is in the background starts the game
// paused: no item falls and the minute starts only when the app is back.
TEST_F(CatcherScreenTest, ACountThatEndsInTheBackgroundStartsTheMinuteOnlyWhenTheAppIsBack) {
    start(1280, 720, "2026-12-23T12:00:00");
    waitUntil(kHomeShown);
    main().navigate("catcher");
    ASSERT_TRUE(until(State::intro, 2000));
    wait(1000);
    ctx_->stage().dispatchSimple("deactivate");
    wait(20000);
    EXPECT_EQ(screen().current(), State::paused);
    EXPECT_FALSE(screen().progress->counting());
    EXPECT_FALSE(b2d().updating());
    EXPECT_TRUE(b2d().ingredients.empty());
    EXPECT_EQ(screen().progress->time->text(), "01:00");
    ctx_->stage().dispatchSimple("activate");
    const std::int64_t back = now();
    EXPECT_EQ(screen().current(), State::running);
    EXPECT_TRUE(b2d().updating());
    wait(1000);
    EXPECT_EQ(b2d().ingredients.size(), 1u);
    ASSERT_TRUE(until(State::ended, 61000));
    EXPECT_NEAR(static_cast<double>(now() - back), 60000, 100);
}

// In the background the world, the drops and the wheel stand still; the
// next drop comes a full second after coming back.
TEST_F(CatcherScreenTest, PauseFreezesTheGameAndResumeGoesOn) {
    startGame();
    wait(3500);
    ASSERT_FALSE(b2d().ingredients.empty());
    ctx_->stage().dispatchSimple("deactivate");
    EXPECT_EQ(screen().current(), State::paused);
    auto first = b2d().ingredients.front();
    const double y = first->y();
    const auto before = b2d().ingredients;
    const std::string time = screen().progress->time->text();
    wait(5000);
    EXPECT_EQ(first->y(), y);
    EXPECT_EQ(b2d().ingredients, before);
    EXPECT_EQ(screen().progress->time->text(), time);
    ctx_->stage().dispatchSimple("activate");
    EXPECT_EQ(screen().current(), State::running);
    auto fresh = [&] {
        int n = 0;
        for (auto& i : b2d().ingredients)
            if (std::find(before.begin(), before.end(), i) == before.end()) ++n;
        return n;
    };
    wait(999);
    EXPECT_EQ(fresh(), 0);
    EXPECT_NE(first->y(), y);
    wait(1);
    EXPECT_EQ(fresh(), 1);
}

// Dragging: the cook and the bodies follow the bowl inside the stage, and
// "swipe" sounds after each quarter stage of travel.
TEST_F(CatcherScreenTest, DraggingTheBowl) {
    startGame();
    auto& s = screen();
    const double y = s.bowl->y();
    const double mid = 1280 / 2.0, grabY = y + 150;
    pointer("down", mid, grabY);
    struct Step {
        double x;
        int swipes;
    };
    // The bowl starts at 490: the cook has travelled more than 320 px at
    // 811 (each move first compares the cook's place before it follows).
    for (const Step& st : {Step{mid + 300, 0}, Step{mid + 320, 0}, Step{mid + 321, 1}, Step{mid + 500, 1}}) {
        pointer("move", st.x, grabY);
        pointer("move", st.x, grabY);
        EXPECT_EQ(plays("catcher", "swipe"), st.swipes) << st.x;
        EXPECT_EQ(s.cook->x(), s.bowl->x());
        EXPECT_EQ(s.bowl->y(), y);
    }
    // Far right: held at stage width minus the cook's width.
    pointer("move", 5000, grabY + 200);
    pointer("move", 5000, grabY + 200);
    EXPECT_DOUBLE_EQ(s.bowl->x(), 1280 - s.cook->width());
    EXPECT_EQ(plays("catcher", "swipe"), 1);
    wait(1000);  // the first whoosh is over (a playing one is not started again)
    pointer("move", -5000, grabY);
    pointer("move", -5000, grabY);
    EXPECT_DOUBLE_EQ(s.bowl->x(), 0);
    EXPECT_EQ(plays("catcher", "swipe"), 2);
    EXPECT_NEAR(b2d().hittester->left->GetPosition().x * 32, 0, 1e-3);
    EXPECT_DOUBLE_EQ(s.bowl_front->x(), 0);
    pointer("up", -5000, grabY);
    pointer("move", 600, grabY);
    EXPECT_DOUBLE_EQ(s.bowl->x(), 0);
}

}  // namespace

namespace {

// The cook blinks now and then while its screen is shown, and not once the
// screen has been left.
TEST_F(CatcherScreenTest, TheCookBlinksOnlyWhileShown) {
    startGame();
    auto blinks = [&](int frames) {
        int shut = 0;
        for (int f = 0; f < frames; ++f) {
            ctx_->scheduler().advanceFrame();
            if (screen().cook->art->frame() == 2) ++shut;
        }
        return shut;
    };
    const int shown = blinks(10 * 30);
    EXPECT_GE(shown, 10);  // at least two blinks of five frames in 10 s
    EXPECT_LE(shown, 30);
    ctx_->stage().keyDown("back");
    wait(1000);
    EXPECT_EQ(blinks(10 * 30), 0);
}

}  // namespace
