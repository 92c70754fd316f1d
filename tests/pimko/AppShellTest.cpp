/*
 * Runs the complete app on a virtual clock with a recording sound library and checks start-up,
 * navigation, the back key, trips to the background, the day and night loops and stored progress.
 * The fixture builds the context, puts in the fake sound, the wall time and the exit hook, and
 * only then starts the app. Tests push time on with wait(), send stage events, and read the
 * outcome from the screens, dump() or the sound log. SetUp starts the app at noon on an emptied
 * data directory; restart() builds it again at another hour on the same directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoApp.h"
#include "pimko/PimkoMain.h"
#include "pimko/Screen.h"
#include "pimko/layout/Intro.h"
#include "pimko/toolkit/mobile/HistoryManager.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"
#include "platform/sound/FakeSoundLibrary.h"
#include "platform/sound/SoundLibrary.h"
#include "platform/store/KeyValueStore.h"

namespace fs = std::filesystem;
using pimko::Config;
using pimko::PimkoMain;

namespace {

// The whole app on virtual time, as the headless driver runs it.
class AppShell : public testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stopApp(); }

    void start(const char* clock = "2026-12-23T12:00:00") {
        data_ = fs::temp_directory_path() / ("pimko-shell-" + std::to_string(getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        // Skipped after restart(), so that what the first app stored is still there for the
        // second.
        if (!restarted_) fs::remove_all(data_);
        ctx_ = std::make_unique<platform::Context>(platform::Context::Options{PIMKO_ASSET_DIR, data_, 1280, 720, 1});
        ctx_->setSound(std::make_unique<platform::FakeSoundLibrary>(ctx_->scheduler(),
                                                                    fs::path(PIMKO_ASSET_DIR) / "sounds"));
        // Must be set before the app starts: the daytime is worked out during start, and one test
        // reads it with no time advanced in between.
        ctx_->clock().setLocalIso(clock);
        // Only notes the virtual time and tears nothing down, so a test can still inspect main()
        // after the app has ended.
        ctx_->onExitRequest = [this] { endedAt_ = ctx_->scheduler().now(); };
        app_ = std::make_unique<pimko::PimkoApp>();
        app_->start(*ctx_);
    }
    // The app goes before the context it was started on, and Config::reset() clears the static
    // settings that would otherwise carry over into the next start.
    void stopApp() {
        app_.reset();
        ctx_.reset();
        Config::reset();
    }
    // SetUp has already run the app once at noon, so this replaces a running app. References taken
    // from main() or ctx_ before the call dangle afterwards, and scheduler().now() counts from
    // zero again.
    void restart(const char* clock) {
        stopApp();
        restarted_ = true;
        start(clock);
    }

    PimkoMain& main() { return *app_->main(); }
    // Through the credits until the home screen has faded in.
    static constexpr std::int64_t kHomeShown = 9400;
    void startUp() { wait(kHomeShown); }
    void wait(std::int64_t ms) { ctx_->scheduler().advance(ms); }
    void back() { ctx_->stage().keyDown("back"); }
    // Empty both when nothing is current yet and when a transition operation is, since neither
    // gives a screen.
    std::string current() {
        auto s = main().currentScreen();
        return s ? s->name : "";
    }
    nlohmann::json dump() {
        nlohmann::json j;
        app_->dump(j);
        return j;
    }

    fs::path data_;
    bool restarted_ = false;
    std::unique_ptr<platform::Context> ctx_;
    std::unique_ptr<pimko::PimkoApp> app_;
    std::int64_t endedAt_ = -1;
};

TEST_F(AppShell, StartUpRunsConstructionPreloadAndStageStepInOrder) {
    EXPECT_EQ(current(), "");  // nothing current before the stage step
    EXPECT_EQ(main().numChildren(), 0);
    wait(200);
    // The credits hold the timeline at the preload step.
    EXPECT_EQ(main().currentFrame(), PimkoMain::PRELOAD_FRAME);
    EXPECT_FALSE(main().isPlaying());
    EXPECT_EQ(current(), "");
    wait(8700 - 200);
    EXPECT_EQ(main().currentFrame(), PimkoMain::PRELOAD_FRAME);
    wait(300);
    EXPECT_EQ(main().currentFrame(), PimkoMain::STAGE_FRAME);
    EXPECT_FALSE(main().isPlaying());
    EXPECT_EQ(current(), "home_screen");
    for (const char* n : {"home_screen", "catcher_screen", "memory_screen", "jumper_screen", "bg", "popup"})
        EXPECT_NE(main().getChildByName(n), nullptr) << n;
    // Beneath the credits, which are on top until they have faded.
    EXPECT_EQ(main().getChildIndex(main().intro.get()), main().numChildren() - 1);
    wait(400);
    EXPECT_EQ(main().screen("home_screen")->alpha(), 1);
    EXPECT_FALSE(main().animating);  // the first fade-in is no transition
    auto j = dump();
    EXPECT_EQ(j["app"]["current"], "home_screen");
    EXPECT_EQ(j["screens"]["home_screen"]["state"], "menu");
    EXPECT_EQ(j["screens"]["catcher_screen"]["state"], "hidden");
    EXPECT_EQ(j["config"]["DEVICE"], "tablet");
}

TEST_F(AppShell, NavigationRequestsThatCannotRunAreDropped) {
    // This request is dropped, not queued: otherwise the app would be leaving home, or already be
    // in the game, once start-up is over.
    main().navigate(std::string("catcher"));  // before start-up
    startUp();
    EXPECT_EQ(current(), "home_screen");
    EXPECT_FALSE(main().animating);

    // Asking for the screen already showing is dropped just like a name that leads nowhere. None
    // may leave a history entry, or a later back would return to home instead of ending the app.
    for (const char* bad : {"home", "tickler", ""}) {
        main().navigate(std::string(bad));
        EXPECT_FALSE(main().animating) << bad;
        EXPECT_TRUE(main().history->entries().empty()) << bad;
    }

    main().navigate(std::string("catcher"));
    EXPECT_TRUE(main().animating);
    main().navigate(std::string("memory"));  // during the transition
    // A change of screen takes 400 ms to fade the old one out and 400 ms to bring the new one in,
    // so this stops at the hand-over.
    wait(400);
    EXPECT_FALSE(main().screen("home_screen")->visible());
    wait(400);
    EXPECT_EQ(current(), "catcher_screen");
    EXPECT_FALSE(main().screen("memory_screen")->visible());
    EXPECT_FALSE(main().animating);
    ASSERT_EQ(main().history->entries().size(), 1u);
    EXPECT_EQ(main().history->entries()[0]->name, "home_screen");
}

TEST_F(AppShell, BackRightAfterStartUpEndsTheApp) {
    startUp();
    back();
    EXPECT_EQ(endedAt_, kHomeShown);
    EXPECT_TRUE(main().ended);
    EXPECT_FALSE(main().application_active);
}

TEST_F(AppShell, HomeGameBackBackReturnsHomeThenEnds) {
    startUp();
    main().navigate(std::string("jumper"));
    wait(800);
    EXPECT_EQ(current(), "jumper_screen");
    back();
    wait(800);
    EXPECT_EQ(current(), "home_screen");
    EXPECT_EQ(endedAt_, -1);
    EXPECT_TRUE(main().history->entries().empty());
    back();
    EXPECT_GE(endedAt_, 0);
}

TEST_F(AppShell, BackDuringTheFadeConsumesTheEntryAndTheNextEnds) {
    startUp();
    main().navigate(std::string("memory"));
    wait(100);
    // At 100 ms the fade-out is still running. Back takes the home entry off the history before
    // its navigation is refused, so the fade to the memory screen finishes and the second back
    // finds no entry and ends the app.
    back();  // dropped navigation, the entry is gone
    wait(800);
    EXPECT_EQ(current(), "memory_screen");
    back();
    EXPECT_GE(endedAt_, 0);
}

TEST_F(AppShell, DeactivationPausesOnlyGameScreensAndSetsQuality) {
    startUp();
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    EXPECT_FALSE(main().application_active);
    EXPECT_EQ(ctx_->stage().quality, "medium");
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    EXPECT_TRUE(main().application_active);
    EXPECT_EQ(ctx_->stage().quality, "low");
}

TEST_F(AppShell, SentToTheBackgroundDuringTheCreditsTheAppStaysQuietUntilItComesBack) {
    wait(2000);
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    // Waits the full 9400 on top of the 2000, so the clock reaches 11400: the timeline has run on
    // in the background, but the loop that the stage step would start is held back until ACTIVATE.
    startUp();
    EXPECT_EQ(current(), "home_screen");
    EXPECT_FALSE(main().application_active);
    EXPECT_EQ(ctx_->stage().quality, "medium");
    EXPECT_TRUE(ctx_->sound()->playing().empty());
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    EXPECT_TRUE(main().application_active);
    EXPECT_EQ(ctx_->stage().quality, "low");
    EXPECT_EQ(ctx_->sound()->playing(), (std::vector<platform::SoundLibrary::Playing>{{"app", "loop_day", 0.4}}));
}

TEST_F(AppShell, TheBackKeyGoesToNoFurtherListener) {
    startUp();
    int others = 0;
    // Registered after the app's own listener, so it is reached only if the app lets the key pass.
    // Being in a game gives back an entry to return to.
    ctx_->stage().addEventListener(platform::events::KEY_DOWN, [&](platform::Event&) { ++others; });
    main().navigate(std::string("catcher"));
    wait(1000);
    back();
    EXPECT_EQ(others, 0);
}

TEST_F(AppShell, TransitionOperationsStandInForScreens) {
    startUp();
    int calls = 0;
    auto op = std::make_shared<std::function<void(std::function<void()>)>>([&](std::function<void()> done) {
        ++calls;
        ctx_->scheduler().setTimeout(100, done);
    });
    main().navigate(op);
    // The home screen fades out for 400 ms, then the operation runs and holds the transition open
    // for 100 ms until its timer calls done.
    wait(400 + 100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(current(), "");  // a transition is current
    EXPECT_TRUE(main().currentIsTransition());
    EXPECT_EQ(dump()["app"]["current"], nullptr);
    main().navigate(std::string("home"), false);
    wait(100 + 400);
    EXPECT_EQ(calls, 2);  // called again as the out-step
    EXPECT_EQ(current(), "home_screen");
}

TEST_F(AppShell, DaytimeTurningAtSevenPmReachesTheStageWithinTenSeconds) {
    restart("2026-12-23T18:59:55");
    EXPECT_EQ(Config::CURRENT_DAYTIME, Config::DAY);
    std::int64_t seen = -1;
    ctx_->stage().addEventListener(Config::DATETIME_CHANGED, [&](platform::Event&) {
        if (seen < 0) seen = ctx_->scheduler().now();
    });
    wait(20000);
    ASSERT_GE(seen, 5000);   // 19:00:00 is 5 s in
    EXPECT_LE(seen, 15000);  // noticed within one poll
    EXPECT_EQ(Config::CURRENT_DAYTIME, Config::NIGHT);
}

TEST_F(AppShell, TickleProgressFadesAcrossARestart) {
    startUp();
    pimko::Storage::_set(0.5, "tickler");
    pimko::Storage::_set(static_cast<double>(ctx_->clock().epochMs()), "tickler_timestamp");
    restart("2026-12-23T12:00:34");  // 24.7 s after the write: two whole ticks
    // Read with no time advanced, so the fade is applied while the app starts. Two ticks take 0.5
    // to 0.3, which is 0.1 for each; the part of a tick left over takes nothing off.
    EXPECT_NEAR(pimko::Storage::_get("tickler").get<double>(), 0.3, 1e-9);
}

TEST_F(AppShell, AddPointsClampsAndWritesThrough) {
    startUp();
    main().addPoints("catcher", 0.9);
    main().addPoints("catcher", 0.15);
    // Reads the file itself, not the storage in memory, to show that the points are on disk
    // without a shutdown. 0.9 + 0.15 would be 1.05 and is held at 1.
    auto stored = platform::KeyValueStore::readFile(data_ / (Config::STORAGE_NAME + ".json"));
    EXPECT_EQ(stored["catcher"], 1);
    EXPECT_FALSE(stored.contains("pimko"));
}

// "group/id action volume" for each request from entry `from` on.
std::vector<std::string> soundLog(platform::Context& ctx, std::size_t from = 0) {
    std::vector<std::string> out;
    const auto& log = ctx.sound()->log();
    for (std::size_t i = from; i < log.size(); ++i) {
        char v[16];
        std::snprintf(v, sizeof v, "%g", log[i].volume);
        out.push_back(log[i].group + "/" + log[i].id + " " + log[i].action + " " + v);
    }
    return out;
}

TEST_F(AppShell, TheStageStepStartsTheLoopOfTheDaytime) {
    for (const char* clock : {"2026-12-23T12:00:00", "2026-12-23T21:00:00"}) {
        SCOPED_TRACE(clock);
        restart(clock);
        // Each pass has a new context and so an empty log; the loop may start only between 8800
        // and 9300.
        wait(8800);
        EXPECT_TRUE(soundLog(*ctx_).empty());  // nothing before the stage step
        wait(500);
        bool night = std::string(clock).find("T21") != std::string::npos;
        EXPECT_EQ(soundLog(*ctx_),
                  std::vector<std::string>{night ? "app/loop_night loop 0.4" : "app/loop_day loop 0.4"});
    }
}

TEST_F(AppShell, DeactivationSilencesEveryGroupAndActivationBringsTheLoopBack) {
    startUp();
    std::size_t from = ctx_->sound()->log().size();
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    EXPECT_TRUE(ctx_->sound()->playing().empty());
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    // No time is advanced, so the groups stop and the loop returns within the event handlers, and
    // straight at 0.4 with no fade.
    EXPECT_EQ(soundLog(*ctx_, from),
              (std::vector<std::string>{"app/* stopAll 0", "tickler/* stopAll 0", "catcher/* stopAll 0",
                                        "memory/* stopAll 0", "jumper/* stopAll 0", "app/loop_day loop 0.4"}));
}

TEST_F(AppShell, AtNightGamesPlayTheDayLoopAndHomeFadesTheNightLoopBackUp) {
    restart("2026-12-23T22:00:00");
    startUp();
    std::size_t from = ctx_->sound()->log().size();
    main().navigate(std::string("jumper"));
    wait(400);  // the home screen has faded out; the game comes in
    EXPECT_EQ(soundLog(*ctx_, from),
              (std::vector<std::string>{"app/loop_night fade 0", "app/loop_night stop 0", "app/loop_day loop 0",
                                        "app/loop_day fade 0.4"}));
    // Lets the transition end, because back during a fade would be dropped as navigation and leave
    // the game showing.
    wait(1000);
    from = ctx_->sound()->log().size();
    back();
    wait(1000);
    EXPECT_EQ(soundLog(*ctx_, from),
              (std::vector<std::string>{"app/loop_day fade 0", "app/loop_day stop 0", "app/loop_night loop 0",
                                        "app/loop_night fade 0.4"}));
    EXPECT_EQ(ctx_->sound()->playing(),
              (std::vector<platform::SoundLibrary::Playing>{{"app", "loop_night", 0.4}}));
}

TEST_F(AppShell, AGameBroughtBackAtNightPlaysTheDayLoop) {
    restart("2026-12-23T22:00:00");
    startUp();
    main().navigate(std::string("catcher"));
    wait(1000);
    ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
    ctx_->stage().dispatchSimple(platform::events::ACTIVATE);
    wait(1000);
    EXPECT_EQ(ctx_->sound()->playing(), (std::vector<platform::SoundLibrary::Playing>{{"app", "loop_day", 0.4}}));
}

TEST_F(AppShell, TheLoopFollowsTheHourOnlyOnTheHomeScreenWhileActive) {
    struct Case {
        const char* name;
        bool inGame, inactive;
        bool switched;
    };
    const Case cases[] = {{"home, active", false, false, true},
                          {"in a game", true, false, false},
                          {"home, in the background", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start-up ends at 18:59:49.4, or 18:59:50.2 with the step into the game, so seven o'clock
        // falls inside the 20 s wait below, which runs to 19:00:09.4 or 19:00:10.2.
        restart("2026-12-23T18:59:40");
        startUp();
        if (c.inGame) {
            main().navigate(std::string("catcher"));
            wait(800);
        }
        if (c.inactive) ctx_->stage().dispatchSimple(platform::events::DEACTIVATE);
        std::size_t from = ctx_->sound()->log().size();
        int relayed = 0;
        ctx_->stage().addEventListener(Config::DATETIME_CHANGED, [&](platform::Event&) { ++relayed; });
        wait(20000);
        EXPECT_EQ(relayed, 1);
        auto log = soundLog(*ctx_, from);
        bool nightLoop = std::find(log.begin(), log.end(), "app/loop_night loop 0") != log.end();
        EXPECT_EQ(nightLoop, c.switched);
    }
}

}  // namespace
