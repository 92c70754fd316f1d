/*
 * Drives the SfxMan sound facade and compares what reaches the sound library with what should: its
 * action log, the sounds still playing, and counters bumped by completion callbacks. The static
 * Config flags for daytime, music and game sounds steer the facade, so a test sets them before the
 * call it checks. Time moves through explicit waits, which lets fades, delayed stops and clip ends
 * be checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "pimko/Config.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"
#include "platform/sound/FakeSoundLibrary.h"

namespace fs = std::filesystem;
using pimko::Config;
using pimko::SfxMan;
using platform::SoundLogEntry;

namespace {

// The facade over the recording fake on virtual time. No clip files: every
// clip lasts the fake's 1000 ms.
class SfxManTest : public testing::Test {
protected:
    void SetUp() override {
        // Config is static and outlives a test, so it is reset on both sides: no flag leaks in or
        // out.
        Config::reset();
        ctx_ = std::make_unique<platform::Context>(
            platform::Context::Options{fs::temp_directory_path() / "pimko-sfx-none", {}, 1280, 720, 1});
        sfx_ = std::make_unique<SfxMan>();
    }
    void TearDown() override {
        // Teardown runs against the order of construction, so the facade is gone before the
        // context that owns the sound library.
        sfx_.reset();
        ctx_.reset();
        Config::reset();
    }
    void wait(std::int64_t ms) { ctx_->scheduler().advance(ms); }
    platform::SoundLibrary& lib() { return *ctx_->sound(); }
    std::vector<platform::SoundLibrary::Playing> playing() { return lib().playing(); }
    bool isPlaying(platform::SoundGroup& g, const char* id) { return g.sound(id)->isPlaying(); }
    // The log from entry `from` on, without times.
    std::vector<std::string> logFrom(std::size_t from) {
        // Each entry becomes "group/id action volume", with "*" as the id for an action on a whole
        // group. %g drops trailing zeros, so 0.4 prints as "0.4" and silence as "0"; its longest
        // output fits the 16 bytes.
        std::vector<std::string> out;
        for (std::size_t i = from; i < lib().log().size(); ++i) {
            const SoundLogEntry& e = lib().log()[i];
            char v[16];
            std::snprintf(v, sizeof v, "%g", e.volume);
            out.push_back(e.group + "/" + e.id + " " + e.action + " " + v);
        }
        return out;
    }

    // Members are destroyed in reverse, so the context has to stay declared before the facade.
    std::unique_ptr<platform::Context> ctx_;
    std::unique_ptr<SfxMan> sfx_;
};

TEST_F(SfxManTest, EverySoundIdIsRegisteredInItsGroup) {
    for (const auto& e : SfxMan::SOUNDS) EXPECT_NE(lib().group(e.group).sound(e.id), nullptr) << e.group << "/" << e.id;
}

TEST_F(SfxManTest, DaytimeLoopsStartFadeAndSwitch) {
    struct Case {
        const char* name;
        int daytime;
        bool dayPlaying;  // "loop_day" already playing
        void (SfxMan::*call)();
        std::vector<std::string> log;
    };
    // A switch logs four steps within the call itself, as no time passes before the check: the old
    // loop fades and stops, then the new one starts at 0 and fades up to 0.4. "change to day"
    // begins in silence and still expects the fade and stop of the night loop.
    const Case cases[] = {
        {"by day the day loop", Config::DAY, false, &SfxMan::playCurrentDaytimeLoop, {"app/loop_day loop 0.4"}},
        {"at night straight to the night loop", Config::NIGHT, false, &SfxMan::playCurrentDaytimeLoop,
         {"app/loop_night loop 0.4"}},
        {"at night from the day loop with a fade-up", Config::NIGHT, true, &SfxMan::playCurrentDaytimeLoop,
         {"app/loop_day fade 0", "app/loop_day stop 0", "app/loop_night loop 0", "app/loop_night fade 0.4"}},
        {"change to night", Config::NIGHT, true, &SfxMan::changeDaytime,
         {"app/loop_day fade 0", "app/loop_day stop 0", "app/loop_night loop 0", "app/loop_night fade 0.4"}},
        {"change to day", Config::DAY, false, &SfxMan::changeDaytime,
         {"app/loop_night fade 0", "app/loop_night stop 0", "app/loop_day loop 0", "app/loop_day fade 0.4"}},
        {"games force the day loop at night", Config::NIGHT, false, &SfxMan::forceDayLoop,
         {"app/loop_night fade 0", "app/loop_night stop 0", "app/loop_day loop 0", "app/loop_day fade 0.4"}},
        {"and leave it alone by day", Config::DAY, true, &SfxMan::forceDayLoop, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sfx_->app.stopAll();
        if (c.dayPlaying) sfx_->app.loop("loop_day", 0.4);
        Config::CURRENT_DAYTIME = c.daytime;
        // Taken after the setup, because stopAll and loop write log entries of their own.
        std::size_t from = lib().log().size();
        (sfx_.get()->*c.call)();
        EXPECT_EQ(logFrom(from), c.log);
    }
}

TEST_F(SfxManTest, AFadeUpReachesTheBackgroundVolume) {
    sfx_->app.loop("loop_day", 0.4);
    Config::CURRENT_DAYTIME = Config::NIGHT;
    sfx_->changeDaytime();
    // The list must hold the night loop alone at exactly 0.4, so the day loop has to be gone by
    // the end of the fade.
    wait(platform::SoundLibrary::kDefaultFadeMs);
    EXPECT_EQ(playing(), (std::vector<platform::SoundLibrary::Playing>{{"app", "loop_night", 0.4}}));
}

TEST_F(SfxManTest, WithMusicOffNoLoopStarts) {
    Config::CAN_PLAY_BG_SOUND = false;
    for (auto call : {&SfxMan::playCurrentDaytimeLoop, &SfxMan::changeDaytime, &SfxMan::forceDayLoop}) {
        // Night is where all three calls would act with music on; by day forceDayLoop may do
        // nothing anyway, which would prove nothing here.
        Config::CURRENT_DAYTIME = Config::NIGHT;
        (sfx_.get()->*call)();
    }
    EXPECT_TRUE(playing().empty());
    EXPECT_TRUE(lib().log().empty());
}

TEST_F(SfxManTest, StopBgSoundsFadesThenStopsASecondLater) {
    sfx_->playCurrentDaytimeLoop();
    Config::CAN_PLAY_BG_SOUND = false;  // as the settings panel switches it
    sfx_->stopBgSounds();
    wait(999);
    EXPECT_TRUE(isPlaying(sfx_->app, "loop_day"));
    wait(1);
    EXPECT_FALSE(isPlaying(sfx_->app, "loop_day"));
    // Entry 0 is the loop's own start, so the comparison begins at 1.
    EXPECT_EQ(logFrom(1), (std::vector<std::string>{"app/* fade 0", "app/* stopAll 0"}));
}

TEST_F(SfxManTest, MusicBackOnWithinTheFadeKeepsTheNewLoop) {
    // All three moments fall before the stop due at 1000 ms, 999 being the last one possible. That
    // pending stop must not hit the restarted loop, nor may the old fade pull its volume below
    // 0.4.
    for (int onAfter : {0, 300, 999}) {
        SCOPED_TRACE(onAfter);
        sfx_->app.stopAll();
        sfx_->playCurrentDaytimeLoop();
        Config::CAN_PLAY_BG_SOUND = false;
        sfx_->stopBgSounds();
        wait(onAfter);
        Config::CAN_PLAY_BG_SOUND = true;
        sfx_->playCurrentDaytimeLoop();
        wait(3000);
        EXPECT_EQ(playing(), (std::vector<platform::SoundLibrary::Playing>{{"app", "loop_day", 0.4}}));
    }
}

TEST_F(SfxManTest, EffectsPlayAtGameVolumeAndReportCompletion) {
    int done = 0;
    sfx_->playAppSfx("win", [&] { ++done; });
    sfx_->playJumperSfx("jump", [&] { ++done; });
    sfx_->playCatcherSfx("ok", [&] { ++done; });
    EXPECT_EQ(logFrom(0), (std::vector<std::string>{"app/win play 0.7", "jumper/jump play 0.7", "catcher/ok play 0.7"}));
    wait(999);
    EXPECT_EQ(done, 0);
    wait(1);
    EXPECT_EQ(done, 3);
    // A longer wait shows that each callback runs once, not again later.
    wait(5000);
    EXPECT_EQ(done, 3);
}

TEST_F(SfxManTest, WithGameSoundsOffNothingPlaysAndNothingCompletes) {
    Config::CAN_PLAY_GAME_SOUND = false;
    int done = 0;
    sfx_->playAppSfx("win", [&] { ++done; });
    sfx_->playCatcherSfx("ok", [&] { ++done; });
    sfx_->playMemorySfx("turn", [&] { ++done; });
    sfx_->playJumperSfx("ok", [&] { ++done; });
    sfx_->playTicklerSfx(2);
    wait(5000);
    // Callers get no completion when sounds are off, so nothing essential may depend on the
    // callback.
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(lib().log().empty());
}

TEST_F(SfxManTest, SwipesNeverOverlapButOtherCatcherSoundsDo) {
    sfx_->playCatcherSfx("swipe");
    wait(500);
    sfx_->playCatcherSfx("swipe");
    sfx_->playCatcherSfx("ok");
    wait(300);
    sfx_->playCatcherSfx("ok");
    // The swipe at 500 ms is dropped without a log entry, while the "ok" at 800 ms plays over the
    // one running from 500 to 1500.
    EXPECT_EQ(logFrom(0), (std::vector<std::string>{"catcher/swipe play 0.7", "catcher/ok play 0.7", "catcher/ok play 0.7"}));
    wait(200);  // the first swipe has ended
    sfx_->playCatcherSfx("swipe");
    EXPECT_EQ(logFrom(3), (std::vector<std::string>{"catcher/swipe play 0.7"}));
}

TEST_F(SfxManTest, MemorySoundsCutEachOtherOff) {
    int okDone = 0;
    sfx_->playMemorySfx("ok", [&] { ++okDone; });
    wait(100);
    sfx_->playMemorySfx("turn");
    EXPECT_FALSE(isPlaying(sfx_->memory, "ok"));
    EXPECT_TRUE(isPlaying(sfx_->memory, "turn"));
    wait(2000);
    // A sound that is cut off never reports completion, even well past its normal end at 1000 ms.
    EXPECT_EQ(okDone, 0);
}

TEST_F(SfxManTest, TicklerLaughsFollowTheStage) {
    sfx_->playTicklerSfx(1);
    wait(100);
    sfx_->playTicklerSfx(1);  // still playing: nothing new
    EXPECT_EQ(logFrom(0), (std::vector<std::string>{"tickler/stage1 play 0.7"}));
    sfx_->playTicklerSfx(2);
    EXPECT_EQ(sfx_->current_tickler_sound, 2);
    // A new stage stops the whole group before its own laugh starts, so two stages never sound
    // together.
    EXPECT_EQ(logFrom(1), (std::vector<std::string>{"tickler/* stopAll 0", "tickler/stage2 play 0.7"}));
    wait(1000);  // stage2 has ended: a stroke starts it again
    sfx_->playTicklerSfx(2);
    EXPECT_TRUE(isPlaying(sfx_->tickler, "stage2"));
    sfx_->playTicklerSfx(3);
    EXPECT_FALSE(isPlaying(sfx_->tickler, "stage2"));
    EXPECT_TRUE(isPlaying(sfx_->tickler, "stage3"));
    sfx_->stopTicklerSfx();
    EXPECT_TRUE(playing().empty());
}

TEST_F(SfxManTest, StopAllGoesThroughTheGroupsInOrder) {
    // Nothing is playing, yet each group still logs its stop, which is enough to show the order.
    sfx_->stopAll();
    EXPECT_EQ(logFrom(0), (std::vector<std::string>{"app/* stopAll 0", "tickler/* stopAll 0", "catcher/* stopAll 0",
                                                    "memory/* stopAll 0", "jumper/* stopAll 0"}));
}

}  // namespace
