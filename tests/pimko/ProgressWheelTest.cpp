// The games' timer wheels on virtual time: the countdown, its sounds and the
// end of the game, pause and resume, reset, and the mood face.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pimko/Config.h"
#include "pimko/PimkoMain.h"
#include "pimko/Screen.h"
#include "pimko/layout/ProgressWheelEmot.h"
#include "pimko/screens/catcher/ProgressWheel.h"
#include "pimko/screens/jumper/ProgressWheel.h"
#include "pimko/screens/memory/ProgressWheel.h"
#include "pimko/toolkit/utils/Formatter.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/TextField.h"
#include "platform/sound/SoundLibrary.h"

namespace {

using pimko::Config;
using pimko::GameProgressWheel;

// A game screen that only records its endGame and, as every game does,
// ends its wheel there.
class RecordingScreen : public pimko::GameScreen {
public:
    // Records the flags first, then ends the wheel. At zero the wheel calls this from its own last
    // tick, so end() runs while that tick is still in progress.
    void endGame(bool score, bool won) override {
        ends.push_back({score, won});
        // Null once a test has dropped the wheel, so the pointer is checked before use.
        if (wheel) wheel->end();
    }
    struct End {
        bool score, won;
    };
    std::vector<End> ends;
    // Shares ownership with the fixture's pointer and the display list; a test that wants the
    // wheel destroyed has to clear this one too.
    std::shared_ptr<GameProgressWheel> wheel;
};

class ProgressWheelTest : public ::testing::Test {
public:  // the cases' table reaches in
    void SetUp() override { open(1280, 720); }
    // The wheel, screen and app are let go before the context they were built under. Config is
    // reset so that this test's stage size does not reach the next test.
    void TearDown() override {
        wheel.reset();
        screen.reset();
        app.reset();
        ctx.reset();
        Config::reset();
    }

    // The app object on the stage with its sound facade, and a game screen
    // under it; the timeline is held so that no start-up runs.
    void open(int w, int h, bool underApp = true) {
        // A test may call this again after SetUp, so the previous set goes first. Without the
        // explicit ctx.reset() the assignment below would build the new context while the old one
        // still lives.
        wheel.reset();
        screen.reset();
        app.reset();
        ctx.reset();
        Config::reset();
        ctx = std::make_unique<platform::Context>(platform::Context::Options{PIMKO_ASSET_DIR, {}, w, h, 1});
        Config::REAL_STAGE_WIDTH = w;
        Config::REAL_STAGE_HEIGHT = h;
        screen = std::make_shared<RecordingScreen>();
        if (underApp) {
            app = std::make_shared<pimko::PimkoMain>();
            app->stop();
            app->sfx = std::make_shared<pimko::SfxMan>();
            ctx->stage().addChild(app);
            app->addChild(screen);
        } else {
            ctx->stage().addChild(screen);
        }
    }
    template <typename W>
    void place() {
        // The screen gets the pointer before any count can run, so that endGame can end this
        // wheel. Call it once per open(): an earlier wheel would stay on the screen as a child.
        wheel = std::make_shared<W>();
        screen->wheel = wheel;
        screen->addChild(wheel);
    }
    // Moves the virtual clock by ms milliseconds; ten minutes of game time cost no real waiting.
    void wait(std::int64_t ms) { ctx->scheduler().advance(ms); }
    std::int64_t now() { return ctx->scheduler().now(); }
    std::string text() { return wheel->time->text(); }
    unsigned face() { return wheel->emot->current(); }
    // The sound requests since entry `from`, as "t group/id action".
    std::vector<std::string> sounds(std::size_t from = 0) {
        std::vector<std::string> out;
        const auto& log = ctx->sound()->log();
        for (std::size_t i = from; i < log.size(); ++i)
            out.push_back(std::to_string(log[i].t) + " " + log[i].group + "/" + log[i].id + " " + log[i].action);
        return out;
    }

    std::unique_ptr<platform::Context> ctx;
    std::shared_ptr<pimko::PimkoMain> app;
    std::shared_ptr<RecordingScreen> screen;
    std::shared_ptr<GameProgressWheel> wheel;
};

using Lines = std::vector<std::string>;

// Runs each wheel through a whole count, one virtual second at a time, then checks that nothing
// more happens after the end.
TEST_F(ProgressWheelTest, EachGameCountsItsTimeDownAndEndsTheGameAtZero) {
    struct Case {
        const char* name;
        bool underApp;
        // Takes the fixture as an argument because the wheel's type is a template argument of
        // place(), which a table can only carry inside a function.
        std::function<void(ProgressWheelTest&)> place;
        int maxTime;
        const char* full;
        Lines sounds;  // at seconds after start
    };
    const Case cases[] = {
        {"catcher", true, [](ProgressWheelTest& t) { t.place<pimko::catcher::ProgressWheel>(); }, 60, "01:00",
         {"55000 catcher/last5 play", "60000 catcher/end play"}},
        {"memory", true, [](ProgressWheelTest& t) { t.place<pimko::memory::ProgressWheel>(); }, 60, "01:00", {}},
        {"jumper", true, [](ProgressWheelTest& t) { t.place<pimko::jumper::ProgressWheel>(); }, 180, "03:00", {}},
        // Not under the app: no sound facade to reach, the count runs the same.
        {"catcher off the app", false, [](ProgressWheelTest& t) { t.place<pimko::catcher::ProgressWheel>(); }, 60,
         "01:00", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context for each case puts the clock back to 0 and empties the sound log. That is
        // why the table can give absolute times: 55000 is five seconds before the end of a
        // 60-second count.
        open(1280, 720, c.underApp);
        c.place(*this);
        EXPECT_EQ(wheel->maxTime, c.maxTime);
        EXPECT_EQ(text(), c.full);
        EXPECT_EQ(wheel->owner(), screen);
        wheel->start();
        // Stops one tick short of the end: for 60 seconds the last pass is tick 59, showing 00:01
        // with the game still running.
        for (int tick = 1; tick < c.maxTime; ++tick) {
            wait(1000);
            ASSERT_EQ(text(), pimko::Formatter::convertToMMSS(c.maxTime - tick)) << "tick " << tick;
            ASSERT_EQ(wheel->currentTime, tick);
        }
        EXPECT_TRUE(screen->ends.empty());
        wait(1000);
        // Has to be an ASSERT, since the next lines read ends[0].
        ASSERT_EQ(screen->ends.size(), 1u) << "endGame on the last tick";
        EXPECT_TRUE(screen->ends[0].score);
        EXPECT_FALSE(screen->ends[0].won);
        EXPECT_EQ(text(), "00:00");
        EXPECT_FALSE(wheel->counting());
        // The counter goes back to 0 at the end while the text does not go back to the full time.
        EXPECT_EQ(wheel->currentTime, 0);
        wait(5000);
        EXPECT_EQ(screen->ends.size(), 1u);
        EXPECT_EQ(text(), "00:00") << "the text keeps what it showed";
        EXPECT_EQ(sounds(), c.sounds);
    }
}

TEST_F(ProgressWheelTest, PauseHoldsTheCountAndResumeGoesOnASecondLater) {
    place<pimko::memory::ProgressWheel>();
    wheel->start();
    wait(18000);
    ASSERT_EQ(text(), "00:42");
    // Pauses 400 ms into a second. The pause drops that fraction: after resume the next tick takes
    // a full 1000 ms, not the remaining 600.
    wait(400);
    wheel->pause();
    EXPECT_FALSE(wheel->counting());
    wait(10 * 60 * 1000);
    EXPECT_EQ(text(), "00:42");
    EXPECT_TRUE(screen->ends.empty());
    wheel->resume();
    const auto resumed = now();
    wait(999);
    EXPECT_EQ(text(), "00:42");
    wait(1);
    EXPECT_EQ(text(), "00:41");
    wait(41000);
    ASSERT_EQ(screen->ends.size(), 1u);
    // 42 seconds were left, so the end comes 999 + 1 + 41000 = 42000 ms after resume, and the ten
    // paused minutes count for nothing.
    EXPECT_EQ(now() - resumed, 42000);
}

TEST_F(ProgressWheelTest, PauseAndResumeLeaveAnIdleWheelIdle) {
    place<pimko::catcher::ProgressWheel>();
    // During the intro popup: not started yet.
    wheel->pause();
    wheel->resume();
    wait(3000);
    EXPECT_EQ(text(), "01:00");
    EXPECT_FALSE(wheel->counting());
    // During the outro popup: ended by the game, after a pause while counting.
    wheel->start();
    wait(2000);
    wheel->pause();
    wheel->resume();
    // Goes through the screen, whose endGame calls the wheel's end(). The resume after it must not
    // bring back the count that was running before.
    screen->endGame(true, false);
    wheel->pause();
    wheel->resume();
    wait(3000);
    EXPECT_EQ(text(), "00:58");
    EXPECT_FALSE(wheel->counting());
}

TEST_F(ProgressWheelTest, StartingTwiceReplacesTheTimer) {
    place<pimko::catcher::ProgressWheel>();
    wheel->start();
    wait(500);
    wheel->start();
    // Now 1000 ms after the first start but only 500 after the second; a surviving first timer
    // would have ticked here.
    wait(500);
    EXPECT_EQ(text(), "01:00") << "the first timer is gone";
    wait(500);
    EXPECT_EQ(text(), "00:59");
    // Ten seconds after the second start. Two timers running together would have counted further
    // than 10.
    wait(9000);
    EXPECT_EQ(text(), "00:50");
    EXPECT_EQ(wheel->currentTime, 10);
}

TEST_F(ProgressWheelTest, ResetAfterLeavingStopsTheCountAndEmptiesTheWheel) {
    place<pimko::jumper::ProgressWheel>();
    wheel->start();
    wait(10000);
    // 0.7 lies above 0.6, so the third face shows once the animation has ended; reset then has a
    // face to put back.
    wheel->animateToPercent(0.7);
    wait(800);
    ASSERT_EQ(face(), 3u);
    // Left by the back key while the ring still turns.
    wheel->animateToPercent(0.9);
    wait(200);
    wheel->reset();
    EXPECT_FALSE(wheel->counting());
    EXPECT_EQ(text(), "03:00");
    EXPECT_EQ(face(), 1u);
    EXPECT_EQ(wheel->getPercent(), 0);
    EXPECT_EQ(wheel->currentTime, 0);
    wait(5000);
    EXPECT_EQ(text(), "03:00") << "no tick after reset";
    EXPECT_EQ(wheel->getPercent(), 0) << "nor a ring step";
    EXPECT_TRUE(wheel->canvas->maskPolygons().empty()) << "the ring is hidden";
    EXPECT_TRUE(screen->ends.empty());
    // The next game counts from the full time.
    wheel->start();
    wait(1000);
    EXPECT_EQ(text(), "02:59");
}

TEST_F(ProgressWheelTest, AWheelThatIsGoneNeverTicks) {
    place<pimko::catcher::ProgressWheel>();
    wheel->start();
    wait(1000);
    // The display list, the screen and the fixture each hold the wheel. All three must let go, or
    // it would live on and keep counting.
    screen->removeChild(wheel);
    screen->wheel.reset();
    wheel.reset();
    // Longer than the whole 60-second count, so the last5 sound, the end sound and endGame would
    // all have come due.
    wait(70000);
    EXPECT_TRUE(screen->ends.empty());
    EXPECT_EQ(sounds(), Lines{});
}

TEST_F(ProgressWheelTest, TheFaceFollowsTheRingWhenAnAnimationEnds) {
    place<pimko::memory::ProgressWheel>();
    EXPECT_EQ(face(), 1u);
    struct Case {
        double fraction;
        unsigned face;
    };
    // Both limits belong to the lower face: 0.3 still gives 1 and 0.6 still gives 2. The cases run
    // on one wheel, so the drop from 1 to 0.3 also checks the way back down.
    const Case cases[] = {{0.3, 1}, {0.31, 2}, {0.6, 2}, {0.61, 3}, {1, 3}, {0.3, 1}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        wheel->animateToPercent(c.fraction);
        wait(800);
        EXPECT_EQ(face(), c.face);
        int shown = 0;
        // Adds the visible flags as 0 or 1; the sum must be 1, so no old face stays under the new
        // one.
        for (const auto& e : {wheel->emot->e1, wheel->emot->e2, wheel->emot->e3}) shown += e->visible();
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(ProgressWheelTest, ARiseInOneAnimationChangesTheFaceOnlyAtItsEnd) {
    place<pimko::catcher::ProgressWheel>();
    wheel->animateToPercent(0.25);
    wait(800);
    wheel->animateToPercent(0.65);
    // Halfway in time the ring is already past 0.6, yet the face is still the one set at the end
    // of the 0.25 animation. It then goes from 1 to 3 without showing 2.
    wait(400);
    ASSERT_GT(wheel->getPercent(), 0.6);
    EXPECT_EQ(face(), 1u);
    wait(400);
    EXPECT_EQ(face(), 3u);
}

TEST_F(ProgressWheelTest, TheWheelKeepsItsCornerScaledWithTheStage) {
    // Replaces the 1280 x 720 stage from SetUp. The ratio is 1920 / 1280 = 1.5, so the wheel's
    // 150-pixel distance from the right and top edges becomes 225: x 1695, y 225.
    open(1920, 1080);
    place<pimko::memory::ProgressWheel>();
    EXPECT_EQ(wheel->name, "progress");
    EXPECT_EQ(wheel->time->y(), 145);
    EXPECT_EQ(wheel->circle_options.radius, 130) << "the mask covers the 260-pixel ring";
    EXPECT_EQ(wheel->filled_circle->mask(), wheel->canvas);
    ctx->stage().announceResize();
    EXPECT_DOUBLE_EQ(wheel->scaleX(), 1.5);
    EXPECT_DOUBLE_EQ(wheel->scaleY(), 1.5);
    EXPECT_DOUBLE_EQ(wheel->x(), 1920 - 1.5 * 150);
    EXPECT_DOUBLE_EQ(wheel->y(), 1.5 * 150);
}

}  // namespace
