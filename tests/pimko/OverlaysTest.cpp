/*
 * Runs the whole application on virtual time and checks the pieces laid over or behind its
 * screens: credits, countdown, manual, background, popup panels and settings. SetUp starts a 1280
 * x 720 app at noon, and a test that needs another stage or hour calls start() again. waitUntil()
 * takes a time counted from the app's start and wait() a span from now, so samples have to be in
 * rising order. SettingsPanel adds the opened settings panel, whose taps change the static Config
 * flags and the sounds that the tests then read.
 */
#include <gtest/gtest.h>

#include "WholeApp.h"

#include <filesystem>

#include "pimko/Config.h"
#include "pimko/PimkoApp.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/AllComplete.h"
#include "pimko/layout/Background.h"
#include "pimko/layout/Countdown.h"
#include "pimko/layout/Intro.h"
#include "pimko/layout/Manual.h"
#include "pimko/layout/Popup.h"
#include "pimko/layout/Settings.h"
#include "pimko/layout/intro/Link.h"
#include "pimko/layout/intro/Logo.h"
#include "pimko/layout/settings/ConfirmExit.h"
#include "pimko/Screen.h"
#include "pimko/utils/SfxMan.h"
#include "platform/display/TextField.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/Context.h"
#include "platform/driver/Canvas.h"

#include <functional>

namespace fs = std::filesystem;
using pimko::Config;
using pimko::PimkoMain;

namespace {

class Overlays : public WholeApp {
protected:
    void SetUp() override { start(1280, 720); }
    // Hides the base version to supply noon as the default, so tests run by day unless they pass a
    // clock.
    void start(int w, int h, const char* clock = "2026-12-23T12:00:00") { WholeApp::start(w, h, clock); }
    pimko::Intro& intro() {
        EXPECT_NE(main().intro, nullptr);
        return *main().intro;
    }
};

TEST_F(Overlays, TheCreditsKeepTheirTimes) {
    wait(100);
    ASSERT_NE(main().intro, nullptr);
    // Integer arithmetic gives 66 ms. The sample times below count from here, not from the start
    // of the app.
    const std::int64_t arrival = 1000 * 2 / 30;  // the preload step, frame 3
    struct Sample {
        std::int64_t at;  // from the arrival
        double qal, vy;   // the marks' opacity; -1: on the way
    };
    // The two marks overlap in time: at 5950 the first has reached 0 while the second is already
    // on its way up.
    const Sample samples[] = {{1400, 0, 0}, {1800, -1, 0}, {2150, 1, 0}, {5300, 1, 0}, {5600, -1, 0},
                              {5950, 0, -1}, {6550, 0, 1}, {8800, 0, 1}, {9100, 0, -1}, {9450, 0, 0}};
    // For a mark on the way only the open range 0.01 to 0.99 is checked, so the shape of the fade
    // is free; at rest the value must be exact up to rounding.
    auto expectAlpha = [](double got, double want, std::int64_t at) {
        if (want < 0) {
            EXPECT_GT(got, 0.01) << at;
            EXPECT_LT(got, 0.99) << at;
        } else {
            EXPECT_NEAR(got, want, 1e-6) << at;
        }
    };
    for (const Sample& s : samples) {
        waitUntil(arrival + s.at);
        expectAlpha(intro().qal_logo->alpha(), s.qal, s.at);
        expectAlpha(intro().vy_logo->alpha(), s.vy, s.at);
    }
    EXPECT_TRUE(intro().visible());
    // The credits go away between 10350 and 10450 ms after the arrival.
    waitUntil(arrival + 10350);
    EXPECT_TRUE(intro().visible());
    waitUntil(arrival + 10450);
    EXPECT_FALSE(intro().visible());
}

TEST_F(Overlays, TheStartUpGoesOnAtEightPointEightSeconds) {
    wait(100);
    const std::int64_t arrival = 1000 * 2 / 30;
    // The two waits bracket the step: still on the preload frame at 8790, on the stage frame by
    // 8900.
    waitUntil(arrival + 8790);
    EXPECT_EQ(main().currentFrame(), PimkoMain::PRELOAD_FRAME);
    waitUntil(arrival + 8900);
    EXPECT_EQ(main().currentFrame(), PimkoMain::STAGE_FRAME);
    ASSERT_NE(main().currentScreen(), nullptr);
    EXPECT_EQ(main().currentScreen()->name, "home_screen");
    // Counted from the start of the app, which is 9134 ms after the arrival: the home screen is
    // up, but the credits have not yet gone.
    waitUntil(9200);
    EXPECT_GT(intro().alpha(), 0);  // still covering the home screen, fading
}

TEST_F(Overlays, LinkStripsRiseFromBelowTheStageAndAResizeParksThemAgain) {
    wait(100);
    auto& link = *intro().qal_link;
    double h = link.height();
    // Parked, the strip's top edge lies its own height plus 10 below the bottom of the stage, so
    // none of it shows.
    EXPECT_DOUBLE_EQ(link.y(), 720 + h + 10);
    waitUntil(2500);
    // At rest the top edge is two strip heights above the bottom, which leaves one strip height
    // free beneath it.
    EXPECT_NEAR(link.y(), 720 - 2 * h, 1e-6);
    EXPECT_NEAR(link.x(), 640 - link.width() / 2, 1.0);
    // Announces a resize though the size is the same. That alone puts the strip back at its
    // parking place and the mark back to clear.
    ctx_->stage().announceResize();
    EXPECT_DOUBLE_EQ(link.y(), 720 + h + 10);
    EXPECT_EQ(intro().qal_logo->alpha(), 0);
}

TEST_F(Overlays, CreditsScaleWithTheStage) {
    // Replaces the app from SetUp. The scale follows the width: 800 / 1280 = 0.625.
    start(800, 480);
    wait(100);
    EXPECT_NEAR(intro().qal_logo->scaleX(), 0.625, 1e-9);
    EXPECT_NEAR(intro().qal_logo->x(), 400 - intro().qal_logo->width() / 2, 1e-6);
    EXPECT_NEAR(intro().vy_link->y(), 480 + intro().vy_link->height() + 10, 1e-6);
}

TEST_F(Overlays, CountdownShowsThreeTwoOneAndClosesAfterThreeSeconds) {
    auto cd = std::make_shared<pimko::Countdown>("catcher_popup_content");
    main().addChild(cd);
    int finished = 0;
    cd->countdownFinished = [&] { ++finished; };
    cd->init();
    EXPECT_EQ(cd->counter->text(), "3");
    wait(1000);
    EXPECT_EQ(cd->counter->text(), "2");
    wait(1000);
    EXPECT_EQ(cd->counter->text(), "1");
    // reset() changes only the number shown, while init() starts a new three seconds.
    cd->reset();  // puts 3 back, the count goes on
    EXPECT_EQ(cd->counter->text(), "3");
    cd->init();
    // Had the earlier count still been running beside the new one, it would have finished within
    // this wait.
    wait(2999);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(cd->counter->text(), "1");
    wait(1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(cd->counter->text(), "1");  // 0 is never shown
    // Time for a stray tick to call the callback a second time.
    wait(5000);
    EXPECT_EQ(finished, 1);
}

TEST_F(Overlays, ManualCallsFinishedOnItsLastFrame) {
    auto clip = std::make_shared<platform::Clip>();
    clip->setTotalFrames(10);
    auto m = std::make_shared<pimko::Manual>(clip);
    main().addChild(m);
    int finished = 0;
    m->finished = [&] { ++finished; };
    wait(1000);
    EXPECT_EQ(clip->currentFrame(), 1);  // stopped until init
    m->init();
    // At 30 frames a second the step from frame 1 to frame 10 takes nine frames, 300 ms. This wait
    // is 266 ms and the next 34 ms, so the callback has to fall in the second one.
    wait(1000 * 8 / 30);
    EXPECT_EQ(finished, 0);
    wait(1000 / 30 + 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(clip->currentFrame(), 10);
    // The clip stays on its last frame, and staying there must not call the callback again.
    wait(1000);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(clip->currentFrame(), 10);
}

// A fresh clip has one frame, so it already stands on its last one and init() calls the callback
// before any time passes.
TEST_F(Overlays, AOneFrameManualFinishesAtOnceAndAClipOutlivingItsPanelIsHarmless) {
    auto still = std::make_shared<platform::Clip>();
    auto one = std::make_shared<pimko::Manual>(still);
    int finished = 0;
    one->finished = [&] { ++finished; };
    one->init();
    EXPECT_EQ(finished, 1);

    auto clip = std::make_shared<platform::Clip>();
    clip->setTotalFrames(4);
    {
        // The panel ends with this block while `clip` is still held outside. Whatever the panel
        // hung on the clip's last frame must not reach the dead panel or its callback.
        auto m = std::make_shared<pimko::Manual>(clip);
        main().addChild(m);
        m->finished = [&] { ++finished; };
        m->init();
        main().removeChild(m.get());
    }
    // The clip plays on without its panel and reaches its last frame.
    main().addChild(clip);
    clip->gotoAndPlay(2);
    wait(1000);
    // Still the single call from the one-frame manual above.
    EXPECT_EQ(finished, 1);
}

TEST_F(Overlays, BackgroundCrossFadesOnlyOnAChangeAndSaysSoOnce) {
    // By now the start-up has reached the home screen and the background is in place.
    waitUntil(9400);
    auto& bg = *main().bg;
    int changed = 0;
    // The event is listened for on the stage, not on the background.
    ctx_->stage().addEventListener(Config::BACKGROUND_CHANGED, [&](platform::Event&) { ++changed; });
    bg.changeDaytime();
    wait(2000);
    EXPECT_EQ(changed, 0);  // already matching
    Config::CURRENT_DAYTIME = Config::NIGHT;
    bg.changeDaytime();
    wait(500);
    double mid = bg.night->alpha();
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 1);
    // A second call in mid-fade starts a new full second from the present opacity: not done after
    // 999 ms, done after 1001. The fade it replaces says nothing, so `changed` ends at 1.
    bg.changeDaytime();  // takes over from where it got, a full second again
    wait(999);
    EXPECT_LT(bg.night->alpha(), 1);
    wait(2);
    EXPECT_DOUBLE_EQ(bg.night->alpha(), 1);
    wait(2000);
    EXPECT_EQ(changed, 1);
}

TEST_F(Overlays, BackgroundReachesTheBottomOfATallStage) {
    struct Case {
        int w, h;
    };
    // A 1280 x 720 picture scaled by width alone would be 1152 high on the 2048 x 1536 stage and
    // leave 384 uncovered, so the height has to count too. On 2400 x 1080 the width decides.
    for (Case c : {Case{1280, 720}, Case{2048, 1536}, Case{2400, 1080}, Case{800, 480}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        start(c.w, c.h);
        waitUntil(9400);
        auto& bg = *main().bg;
        EXPECT_DOUBLE_EQ(bg.y(), 0);
        EXPECT_GE(bg.height() + 1e-6, c.h);
        EXPECT_NEAR(bg.x(), c.w / 2.0 - bg.width() / 2, 1e-6);
        EXPECT_GE(bg.width() + 1e-6, c.w);
    }
}

// Night is fully opaque without any changeDaytime() call from the test: the starting hour decides
// it.
TEST_F(Overlays, BackgroundStartsAtTheDaytimeOfTheClock) {
    start(1280, 720, "2026-12-23T22:00:00");
    waitUntil(9400);
    EXPECT_EQ(main().bg->night->alpha(), 1);
}

// Each panel in the popup as drawn, written where a person can look at it
// (<build>/tests/panels/<name>.png); the number must show on the countdown.
TEST_F(Overlays, PanelsDrawInThePopup) {
    waitUntil(9400 + 1200);
    fs::path out = fs::path(PIMKO_ASSET_DIR) / ".." / "tests" / "panels";
    fs::create_directories(out);
    // Each panel comes from a function so that it is built only when its turn comes, with the app
    // running.
    struct Panel {
        const char* name;
        std::function<std::shared_ptr<platform::DisplayObject>()> make;
    };
    const Panel panels[] = {
        {"countdown-catcher", [] { return std::make_shared<pimko::Countdown>("catcher_popup_content"); }},
        {"countdown-memory", [] { return std::make_shared<pimko::Countdown>("memory_popup_content"); }},
        {"all-complete", [] { return std::make_shared<pimko::AllComplete>(); }},
    };
    platform::Canvas canvas(1280, 720);
    ASSERT_TRUE(canvas.ok());
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.name);
        auto content = p.make();
        main().popup->show(std::nullopt, [] {}, content);
        wait(1500);
        platform::renderStage(ctx_->stage(), canvas.renderer());
        // SDL may hold draw calls back in a batch; the flush carries them out before the surface's
        // pixels are read.
        SDL_RenderFlush(canvas.renderer().sdl());
        std::string error;
        EXPECT_TRUE(canvas.savePng(out / (std::string(p.name) + ".png"), &error)) << error;
        // The cast gives null for the all-complete panel, so only the countdowns are searched for
        // a number.
        if (auto cd = std::dynamic_pointer_cast<pimko::Countdown>(content)) {
            // Ink of the number in the middle of the panel's window.
            platform::Point c = cd->localToGlobal({300, 150});
            // The pitch is in bytes, so the row is found with a byte pointer and only then read as
            // pixels. This relies on four bytes per pixel and on the 40 pixels either side of the
            // centre lying within the canvas.
            auto* px = static_cast<Uint8*>(canvas.surface()->pixels) + static_cast<int>(c.y) * canvas.surface()->pitch;
            int inked = 0;
            for (int dx = -40; dx <= 40; ++dx) {
                Uint8 r, g, b;
                SDL_GetRGB(reinterpret_cast<Uint32*>(px)[static_cast<int>(c.x) + dx], canvas.surface()->format, &r, &g, &b);
                // Counts a pixel as ink when its channels average below 150. Of the 81 pixels in
                // the row more than 5 must be that dark.
                if (r + g + b < 450) ++inked;
            }
            EXPECT_GT(inked, 5);
        }
        main().popup->hide();
        // The popup has to be fully closed before the next round, since a request made while it is
        // busy is dropped.
        wait(2000);
        EXPECT_FALSE(main().popup->visible());
    }
}

class SettingsPanel : public Overlays {
protected:
    // Returns the panel resting in the popup, with its switches ready for taps.
    std::shared_ptr<pimko::Settings> open() {
        waitUntil(9400);
        auto s = std::make_shared<pimko::Settings>();
        main().popup->show(std::nullopt, [] {}, s);
        wait(2000);
        return s;
    }
    bool loopPlaying() {
        // A loop that was never started may have no sound object, which counts as not playing.
        auto* s = main().sfx->app.sound("loop_day");
        return s && s->isPlaying();
    }
};

TEST_F(SettingsPanel, SwitchesShowAndFlipTheSoundFlags) {
    auto s = open();
    // Frame 1 of a switch means on and frame 2 off.
    EXPECT_EQ(s->bg->currentFrame(), 1);
    EXPECT_EQ(s->game->currentFrame(), 1);
    ASSERT_TRUE(loopPlaying());
    tap(*s->bg);
    EXPECT_FALSE(Config::CAN_PLAY_BG_SOUND);
    EXPECT_EQ(s->bg->currentFrame(), 2);
    // The flag and the switch change at once, but the loop is given a second to fade out.
    wait(1000);
    EXPECT_FALSE(loopPlaying());
    tap(*s->game);
    EXPECT_FALSE(Config::CAN_PLAY_GAME_SOUND);
    EXPECT_EQ(s->game->currentFrame(), 2);
    EXPECT_TRUE(ctx_->sound()->playing().empty());

    // A new panel shows the switches as they are.
    auto again = std::make_shared<pimko::Settings>();
    main().addChild(again);
    EXPECT_EQ(again->bg->currentFrame(), 2);
    EXPECT_EQ(again->game->currentFrame(), 2);
    // The next tap is meant for the first panel, so the second one leaves the stage before it.
    main().removeChild(again.get());

    tap(*s->bg);
    EXPECT_TRUE(Config::CAN_PLAY_BG_SOUND);
    EXPECT_EQ(s->bg->currentFrame(), 1);
    // Read with no wait in between: the loop starts with the tap itself.
    EXPECT_TRUE(loopPlaying());
}

TEST_F(SettingsPanel, MusicOffAndOnWithinTheFadeKeepsPlaying) {
    auto s = open();
    tap(*s->bg);
    // Falls inside the fade-out. The end of that fade must neither stop the loop nor leave it
    // quiet once the music is on again.
    wait(300);
    tap(*s->bg);
    wait(3000);
    EXPECT_TRUE(loopPlaying());
    EXPECT_NEAR(main().sfx->app.sound("loop_day")->volume(), pimko::SfxMan::BACKGROUND_VOLUME, 1e-9);
}

// Music switched back on plays the loop of the screen on show: any game
// plays the day loop, also at night.
TEST_F(SettingsPanel, MusicSwitchedOnPlaysTheLoopOfTheScreenOnShow) {
    struct Case {
        const char* clock;
        const char* screen;
        const char* loop;
    };
    const Case cases[] = {{"2026-12-23T22:00:00", "catcher", "loop_day"},
                          {"2026-12-23T22:00:00", "jumper", "loop_day"},
                          {"2026-12-23T22:00:00", "home", "loop_night"},
                          {"2026-12-23T12:00:00", "memory", "loop_day"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " at " + c.clock);
        start(1280, 720, c.clock);
        waitUntil(kHomeShown + 1000);
        // The home screen is already on show after start-up, so only the games need to be
        // navigated to.
        if (std::string(c.screen) != "home") main().navigate(std::string(c.screen));
        wait(2000);
        ASSERT_EQ(main().currentScreen()->name, std::string(c.screen) + "_screen");
        auto s = std::make_shared<pimko::Settings>();
        main().addChild(s);
        tap(*s->bg);
        wait(2000);
        // Silence here proves that the loop found below was started by the second tap.
        EXPECT_TRUE(ctx_->sound()->playing().empty());
        tap(*s->bg);
        wait(2000);
        std::vector<std::string> loops;
        // Only the app's own group is collected, so sounds of other groups do not matter.
        // Comparing the whole list also rules out two loops at once.
        for (const auto& p : ctx_->sound()->playing())
            if (p.group == "app") loops.push_back(p.id);
        EXPECT_EQ(loops, std::vector<std::string>{c.loop});
        main().removeChild(s.get());
    }
}

TEST_F(SettingsPanel, ExitAsksFirstNoHidesTheQuestionYesEndsTheApp) {
    auto s = open();
    EXPECT_FALSE(s->confirm->visible());
    tap(*s->exit);
    EXPECT_TRUE(s->confirm->visible());
    // "No" hides only the question. The settings panel stays, so the exit button can be tapped
    // again.
    tap(*s->confirm->no);
    EXPECT_FALSE(s->confirm->visible());
    EXPECT_FALSE(ended_);
    tap(*s->exit);
    tap(*s->confirm->yes);
    EXPECT_TRUE(ended_);
    EXPECT_FALSE(main().application_active);
}

}  // namespace
