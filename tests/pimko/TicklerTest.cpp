#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <sys/inotify.h>
#include <unistd.h>

#include "pimko/Config.h"
#include "pimko/PimkoApp.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/Popup.h"
#include "pimko/screens/HomeScreen.h"
#include "pimko/screens/home_screen/CenteredButtons.h"
#include "pimko/screens/home_screen/Icons.h"
#include "pimko/screens/home_screen/Pimko.h"
#include "pimko/screens/home_screen/Tickler.h"
#include "pimko/screens/home_screen/tickler/Feather.h"
#include "pimko/screens/home_screen/tickler/TicklerPimko.h"
#include "pimko/utils/SfxMan.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"
#include "platform/driver/Dump.h"
#include "platform/store/KeyValueStore.h"
#include "platform/sound/FakeSoundLibrary.h"

namespace fs = std::filesystem;
using pimko::Config;
using pimko::Feather;
using pimko::Storage;
using pimko::Tickler;
using pimko::TicklerPimko;
using platform::Point;

namespace {

// Counts the saves of one record file: each renames a temp file over it.
// The temp file's leaving is watched too: the kernel merges an event into
// an identical one still unread, and the two kinds alternate.
class RecordWrites {
public:
    explicit RecordWrites(const fs::path& file)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(file.filename().string()) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~RecordWrites() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Saves since the last call.
    int take() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if ((e->mask & IN_MOVED_TO) && e->len > 0 && name_ == e->name) ++n;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return n;
    }

private:
    int fd_;
    std::string name_;
};

// The whole app on virtual time, on the home screen by day, its rings settled.
class TicklerGame : public testing::Test {
protected:
    void SetUp() override { startApp(1280, 720); }
    void TearDown() override { stopApp(); }

    // Started with `tickler` stored (with no decay due), run to `until`: by
    // default past the credits, the fade-in and the staggered rings.
    void startApp(int w, int h, std::optional<double> tickler = std::nullopt, std::int64_t until = 9400 + 3300) {
        data_ = fs::temp_directory_path() / ("pimko-tickler-" + std::to_string(getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data_);
        ctx_ = std::make_unique<platform::Context>(platform::Context::Options{PIMKO_ASSET_DIR, data_, w, h, 1});
        ctx_->setSound(std::make_unique<platform::FakeSoundLibrary>(ctx_->scheduler(),
                                                                    fs::path(PIMKO_ASSET_DIR) / "sounds"));
        ctx_->clock().setLocalIso("2026-12-23T12:00:00");
        ctx_->onExitRequest = [this] { ended_ = true; };
        ended_ = false;
        if (tickler) {
            fs::create_directories(data_);
            std::ofstream(record()) << nlohmann::json{{"tickler", *tickler},
                                                      {"tickler_timestamp", static_cast<double>(ctx_->clock().epochMs())}};
        }
        app_ = std::make_unique<pimko::PimkoApp>();
        app_->start(*ctx_);
        wait(until);
        ASSERT_TRUE(home().visible());
    }
    fs::path record() const { return data_ / (Config::STORAGE_NAME + ".json"); }
    void stopApp() {
        app_.reset();
        ctx_.reset();
        Config::reset();
        fs::remove_all(data_);
    }

    void wait(std::int64_t ms) { ctx_->scheduler().advance(ms); }
    pimko::HomeScreen& home() {
        return *std::static_pointer_cast<pimko::HomeScreen>(app_->main()->screen("home_screen"));
    }
    Tickler& tickler() { return *home().tickler; }
    Feather& feather() { return *tickler().feather; }
    pimko::CircularBtn& meter() { return *home().centered_buttons->btn_tickler; }
    platform::Stage& stage() { return ctx_->stage(); }
    pimko::SfxMan& sfx() { return *app_->main()->sfx; }

    // The ring shows exactly p, with no animation running.
    void showMeter(double p) {
        meter().removeTweens();
        meter().pos.percent = p;
    }
    // p stored and shown, as the ring settles after an arrival.
    void settle(double p) {
        Storage::storeTickler(p);
        showMeter(p);
    }
    // A game started with p stored (whatever the ring shows).
    void start(double p) {
        Storage::storeTickler(p);
        home().initTickler();
    }
    // The driver's dump entry of an object.
    nlohmann::json dumped(const platform::DisplayObject& o) { return platform::dumpEntry(o); }
    double stored(const std::string& key) { return Storage::_get(key).get<double>(); }

    // Presses on the feather's plume, away from its tip.
    void press() {
        Point grip = feather().localToGlobal({60, 40});
        Point tip = feather().localToGlobal(Feather::TIP);
        grip_ = {grip.x - tip.x, grip.y - tip.y};
        stage().pointerDown(grip.x, grip.y);
    }
    // Moves the pointer so that a dragged feather's tip lands on p.
    void moveTipTo(Point p) { stage().pointerMove(p.x + grip_.x, p.y + grip_.y); }
    void release() {
        Point at = stage().pointer();
        stage().pointerUp(at.x, at.y);
    }
    // One qualifying move: the tip on the middle of the belly patch.
    void tickle() {
        Point p = belly();
        tickleAt_ = !tickleAt_;
        moveTipTo({p.x + (tickleAt_ ? 1 : -1), p.y});
    }
    Point belly() { return tickler().area_1->localToGlobal({64, 44}); }
    Point besideBelly() { return tickler().area_1->localToGlobal({190, 44}); }

    std::vector<std::string> ticklerSounds() {
        std::vector<std::string> ids;
        for (const auto& s : ctx_->sound()->playing())
            if (s.group == "tickler") ids.push_back(s.id);
        return ids;
    }
    // Times of the tickle group's stopAll requests.
    std::vector<std::int64_t> ticklerStops() {
        std::vector<std::int64_t> t;
        for (const auto& e : ctx_->sound()->log())
            if (e.group == "tickler" && e.action == "stopAll") t.push_back(e.t);
        return t;
    }

    // A press and a release at the middle of the object.
    void tapOn(const platform::DisplayObject& o) {
        platform::Rect box = o.localBounds();
        Point centre = o.localToGlobal({box.x + box.w / 2, box.y + box.h / 2});
        stage().pointerDown(centre.x, centre.y);
        stage().pointerUp(centre.x, centre.y);
    }
    fs::path data_;
    std::unique_ptr<platform::Context> ctx_;
    std::unique_ptr<pimko::PimkoApp> app_;
    Point grip_;
    bool tickleAt_ = false;
    bool ended_ = false;
};

TEST_F(TicklerGame, TheCharactersStandWhereTheDayCharacterStands) {
    struct Size {
        int w, h;
    } sizes[] = {{1280, 720}, {1920, 1080}, {960, 540}, {1600, 720}, {1024, 768}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        stopApp();
        startApp(s.w, s.h);
        // The day character's feet (the origin of its art).
        Point day = home().pimko_day->vid->flv->localToGlobal({0, 0});
        for (const auto& p : {tickler().pimko_1, tickler().pimko_2, tickler().pimko_3}) {
            Point feet = p->localToGlobal({0, 0});
            EXPECT_NEAR(feet.x, day.x, 1) << p->name;
            EXPECT_NEAR(feet.y, day.y, 1) << p->name;
        }
        // The feather may roam the tickler's whole box, in its own coordinates.
        EXPECT_EQ(feather().bounds.w, Tickler::WIDTH);
        EXPECT_EQ(feather().bounds.h, Tickler::HEIGHT);
    }
}

TEST_F(TicklerGame, TheGameStartsInTheStageOfTheStoredFraction) {
    struct Case {
        double shown;
        int stage;
    } cases[] = {{0, 1}, {0.3333, 1}, {0.34, 2}, {0.6666, 2}, {0.67, 3}, {0.99, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        start(c.shown);
        EXPECT_EQ(home().state(), "tickle");
        EXPECT_EQ(tickler().current_area, c.stage);
        EXPECT_EQ(sfx().current_tickler_sound, c.stage);
        const std::shared_ptr<TicklerPimko> stages[] = {tickler().pimko_1, tickler().pimko_2, tickler().pimko_3};
        for (int s = 1; s <= 3; ++s) EXPECT_EQ(stages[s - 1]->visible(), s == c.stage) << s;
        EXPECT_EQ(tickler().currentStagePimko(), stages[c.stage - 1]);
        EXPECT_EQ(dumped(tickler())["current_area"], c.stage);
        EXPECT_FALSE(tickler().currentStagePimko()->isPlaying());
        // The feather waits at the middle of the area's right edge.
        const auto& area = *tickler().area_1;
        EXPECT_EQ(feather().x(), area.x() + area.width());
        EXPECT_EQ(feather().y(), area.y() + area.height() / 2);
        EXPECT_TRUE(feather().visible());
        Point tip = feather().localToGlobal(Feather::TIP);
        EXPECT_FALSE(area.hitTestPoint(tip.x, tip.y, true));  // off the belly until dragged
        home().endTickler();
        EXPECT_FALSE(tickler().visible());
        for (const auto& p : {tickler().pimko_1, tickler().pimko_2, tickler().pimko_3}) EXPECT_FALSE(p->visible());
    }
}

TEST_F(TicklerGame, TheStageOfATickleIsTakenBeforeItsGain) {
    struct Case {
        double shown;
        int stage;
    } cases[] = {{0.33, 1}, {0.3333333333333333, 2}, {0.66, 2}, {0.6667, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        start(0);
        press();
        ASSERT_TRUE(feather().mouse_down);
        showMeter(c.shown);
        tickle();
        EXPECT_EQ(tickler().current_area, c.stage);
        EXPECT_TRUE(tickler().currentStagePimko()->visible());
        EXPECT_EQ(tickler().pimko_1->visible(), c.stage == 1);
        // The laugh of the new stage, read after the gain.
        EXPECT_EQ(ticklerSounds(), std::vector<std::string>{"stage" + std::to_string(c.stage)});
        wait(800);
        EXPECT_NEAR(meter().getPercent(), c.shown + 0.01, 1e-9);
        release();
        home().endTickler();
    }
}

TEST_F(TicklerGame, GainsStartFromTheFractionShownSoQuickMovesAddLess) {
    start(0.2);
    press();
    tickle();
    wait(100);
    tickle();
    wait(800);
    // The second gain started from where the first animation had got to.
    EXPECT_GT(meter().getPercent(), 0.21);
    EXPECT_LT(meter().getPercent(), 0.22);
    double before = meter().getPercent();
    tickle();
    wait(800);
    EXPECT_NEAR(meter().getPercent(), before + 0.01, 1e-9);
}

TEST_F(TicklerGame, ATickleThatFillsTheMeterEndsTheGameAndStoresOne) {
    start(0.995);
    press();
    tickle();
    EXPECT_EQ(home().state(), "menu");
    EXPECT_FALSE(tickler().visible());
    EXPECT_FALSE(feather().visible());
    EXPECT_FALSE(feather().mouse_down);
    EXPECT_FALSE(home().btn_prev->visible());
    EXPECT_TRUE(home().pimko_day->visible());
    EXPECT_DOUBLE_EQ(stored("tickler"), 1);
    EXPECT_DOUBLE_EQ(stored("tickler_timestamp"), static_cast<double>(ctx_->clock().epochMs()));
    EXPECT_TRUE(tickler().decaying());
    // The move that filled the meter laughs no more; the feather's delayed
    // stop still comes.
    std::int64_t ended = ctx_->scheduler().now();
    EXPECT_TRUE(ticklerSounds().empty());
    wait(200);
    EXPECT_TRUE(ticklerSounds().empty());
    EXPECT_EQ(ticklerStops().back(), ended + Feather::SFX_STOP_DELAY);
    wait(600);
    EXPECT_DOUBLE_EQ(meter().getPercent(), 1);
    // Further moves of the pointer tickle nobody.
    moveTipTo(belly());
    wait(800);
    EXPECT_DOUBLE_EQ(meter().getPercent(), 1);
}

TEST_F(TicklerGame, TheBackButtonStoresTheFractionShownAndRestartsTheDecay) {
    start(0.5);
    wait(30000);  // no decay during the game
    EXPECT_DOUBLE_EQ(meter().getPercent(), 0.5);
    EXPECT_FALSE(tickler().decaying());
    const auto& prev = *home().btn_prev;
    ASSERT_TRUE(prev.visible());
    platform::Rect box = prev.localBounds();
    Point centre = prev.localToGlobal({box.x + box.w / 2, box.y + box.h / 2});
    stage().pointerDown(centre.x, centre.y);
    stage().pointerUp(centre.x, centre.y);
    EXPECT_EQ(home().state(), "menu");
    EXPECT_DOUBLE_EQ(stored("tickler"), 0.5);
    const double endedAt = static_cast<double>(ctx_->clock().epochMs());
    EXPECT_DOUBLE_EQ(stored("tickler_timestamp"), endedAt);
    EXPECT_TRUE(tickler().decaying());
    wait(9999);
    EXPECT_DOUBLE_EQ(stored("tickler"), 0.5);
    wait(1);
    EXPECT_NEAR(stored("tickler"), 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(stored("tickler_timestamp"), endedAt + 10000);
    wait(800);
    EXPECT_NEAR(meter().getPercent(), 0.4, 1e-9);
}

TEST_F(TicklerGame, MovesOffTheAreaOrWithoutAPressAddNothing) {
    struct Case {
        const char* what;
        bool pressed;
        bool onBelly;
    } cases[] = {{"tip beside the belly", true, false}, {"no press", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0.4);
        Point tip = feather().localToGlobal(Feather::TIP);
        Point grip = feather().localToGlobal({60, 40});
        grip_ = {grip.x - tip.x, grip.y - tip.y};
        if (c.pressed) press();
        for (int i = 0; i < 5; ++i) {
            Point p = c.onBelly ? belly() : besideBelly();
            moveTipTo({p.x, p.y + i});
            wait(40);
        }
        EXPECT_DOUBLE_EQ(meter().getPercent(), 0.4);
        EXPECT_FALSE(tickler().pimko_2->isPlaying());
        EXPECT_TRUE(ticklerSounds().empty());
        EXPECT_EQ(feather().currentFrame(), 1);
        if (c.pressed) release();
        home().endTickler();
    }
}

TEST_F(TicklerGame, LeavingTheAreaLetsTheCharacterFinishItsCycleAndStopsTheLaugh) {
    start(0);
    auto& pimko = *tickler().pimko_1;
    int finished = 0;
    pimko.addEventListener(TicklerPimko::MOVEMENT_FINISHED, [&](platform::Event&) { ++finished; });
    press();
    tickle();
    EXPECT_TRUE(pimko.isPlaying());
    EXPECT_TRUE(feather().isPlaying());
    EXPECT_EQ(ticklerSounds(), std::vector<std::string>{"stage1"});
    for (int i = 0; i < 7; ++i) ctx_->scheduler().advanceFrame();
    int at = pimko.currentFrame();
    ASSERT_GT(at, 2);
    moveTipTo(besideBelly());
    EXPECT_TRUE(ticklerSounds().empty());
    EXPECT_TRUE(pimko.stop_at_first);
    // On to the end of the cycle, round to frame 1, into frame 2: settled.
    for (int f = at; f < pimko.totalFrames() + 1; ++f) {
        ctx_->scheduler().advanceFrame();
        EXPECT_TRUE(pimko.isPlaying());
    }
    ctx_->scheduler().advanceFrame();
    EXPECT_EQ(pimko.currentFrame(), 1);
    EXPECT_FALSE(pimko.isPlaying());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(feather().isPlaying());
    EXPECT_EQ(feather().currentFrame(), 1);
}

TEST_F(TicklerGame, ReleaseFreezesTheFeatherAndHideReturnsItToFrameOne) {
    start(0);
    press();
    tickle();
    for (int i = 0; i < 5; ++i) ctx_->scheduler().advanceFrame();
    int frozen = feather().currentFrame();
    ASSERT_NE(frozen, 1);
    release();
    EXPECT_FALSE(feather().mouse_down);
    EXPECT_FALSE(feather().isPlaying());
    EXPECT_TRUE(ticklerSounds().empty());
    EXPECT_TRUE(tickler().pimko_1->stop_at_first);
    wait(1000);
    EXPECT_EQ(feather().currentFrame(), frozen);
    // Released, the feather no longer follows the pointer.
    Point at = {feather().x(), feather().y()};
    stage().pointerMove(10, 10);
    EXPECT_EQ(feather().x(), at.x);
    EXPECT_EQ(feather().y(), at.y);

    std::int64_t ended = ctx_->scheduler().now();
    home().endTickler();
    EXPECT_EQ(feather().currentFrame(), 1);
    EXPECT_FALSE(feather().isPlaying());
    EXPECT_FALSE(feather().visible());
    wait(Feather::SFX_STOP_DELAY);
    EXPECT_EQ(ticklerStops().back(), ended + Feather::SFX_STOP_DELAY);
}

TEST_F(TicklerGame, TheFeatherIsDraggedWithItsGrabOffsetInsideItsBounds) {
    start(0);
    Point grip = feather().localToGlobal({60, 40});
    double x0 = feather().x(), y0 = feather().y();
    stage().pointerDown(grip.x, grip.y);
    stage().pointerMove(grip.x - 30, grip.y + 12);
    EXPECT_DOUBLE_EQ(feather().x(), x0 - 30);
    EXPECT_DOUBLE_EQ(feather().y(), y0 + 12);
    stage().pointerMove(-500, -500);
    EXPECT_DOUBLE_EQ(feather().x(), 0);
    EXPECT_DOUBLE_EQ(feather().y(), 0);
    stage().pointerMove(5000, 5000);
    EXPECT_DOUBLE_EQ(feather().x(), Tickler::WIDTH);
    EXPECT_DOUBLE_EQ(feather().y(), Tickler::HEIGHT);
    release();
}

TEST_F(TicklerGame, ArrivalsNeverMakeTheMeterFallFaster) {
    settle(0.8);
    for (int i = 0; i < 5; ++i) tickler().setupTimer();
    wait(10000);
    EXPECT_NEAR(stored("tickler"), 0.7, 1e-9);
    wait(800);
    // A later arrival begins a new period.
    wait(4200);
    tickler().setupTimer();
    wait(9999);
    EXPECT_NEAR(stored("tickler"), 0.7, 1e-9);
    wait(1);
    EXPECT_NEAR(stored("tickler"), 0.6, 1e-9);
}

TEST_F(TicklerGame, ADecayTickAtFiveHundredthsEmptiesTheMeterAndStops) {
    settle(0.05);
    tickler().setupTimer();
    wait(10000);
    EXPECT_DOUBLE_EQ(stored("tickler"), 0);
    EXPECT_FALSE(tickler().decaying());
    const double stamp = stored("tickler_timestamp");
    wait(30000);
    EXPECT_DOUBLE_EQ(stored("tickler_timestamp"), stamp);
    EXPECT_DOUBLE_EQ(meter().getPercent(), 0);
    tickler().setupTimer();
    EXPECT_TRUE(tickler().decaying());
}

TEST_F(TicklerGame, BlinkLeavesTheFeatherFullyShownAfterASecond) {
    start(0);
    // Every 200 ms from the blink's start.
    const double expected[] = {0, 1, 0, 1, 0, 1, 1, 1};
    for (double from : {0.0, 0.4, 1.0}) {
        SCOPED_TRACE(from);
        feather().setAlpha(from);
        feather().blink();
        for (double a : expected) {
            EXPECT_EQ(feather().alpha(), a);
            wait(200);
        }
    }
    // A blink started during another starts over.
    feather().blink();
    wait(600);
    feather().blink();
    wait(800);
    EXPECT_EQ(feather().alpha(), 0);
    wait(200);
    EXPECT_EQ(feather().alpha(), 1);
}

TEST_F(TicklerGame, StageCharactersPlayForthAndBackAndSettleOnTheirRestPose) {
    struct Case {
        std::shared_ptr<TicklerPimko> pimko;
        int keys;
    } cases[] = {{tickler().pimko_1, 4}, {tickler().pimko_2, 5}, {tickler().pimko_3, 6}};
    start(0);
    for (const Case& c : cases) {
        auto& p = *c.pimko;
        SCOPED_TRACE(p.name);
        ASSERT_EQ(p.flv->totalFrames(), c.keys);
        ASSERT_EQ(p.totalFrames(), (2 * c.keys - 2) * TicklerPimko::HOLD);
        p.show();
        p.initMovement();
        std::vector<int> shown;
        for (int f = 0; f < p.totalFrames(); ++f) {
            shown.push_back(p.flv->frame());
            ctx_->scheduler().advanceFrame();
        }
        // Up through every picture and back down, each held HOLD frames.
        std::vector<int> want;
        for (int k = 1; k <= c.keys; ++k) want.insert(want.end(), TicklerPimko::HOLD, k);
        for (int k = c.keys - 1; k >= 2; --k) want.insert(want.end(), TicklerPimko::HOLD, k);
        EXPECT_EQ(shown, want);
        // A second cycle goes on while the flag is clear.
        ctx_->scheduler().advanceFrame();
        EXPECT_EQ(p.currentFrame(), 2);
        EXPECT_TRUE(p.isPlaying());
        p.stopMovement();
        while (p.isPlaying() && p.currentFrame() != 1) ctx_->scheduler().advanceFrame();
        ctx_->scheduler().advanceFrame();
        EXPECT_EQ(p.currentFrame(), 1);
        EXPECT_EQ(p.flv->frame(), 1);
        EXPECT_FALSE(p.isPlaying());
        p.hide();
    }
}

// What the meter reaches is what is stored, and the decay is taken from what
// is stored, whatever the rings' animations are doing and however the game
// is left; all on the virtual clock, the meter stored with the time it ends.
TEST_F(TicklerGame, TheStoredMeterSurvivesRacesAndEveryWayOut) {
    struct Case {
        const char* what;
        std::optional<double> stored;  // at start-up
        std::int64_t until;            // how far start-up runs
        // Plays; gives the value that must then be stored.
        std::function<double()> play;
        // Saves of the record meanwhile, each store of the meter one: its
        // value and time go together.
        int writes;
    };
    // A game at 0.2 with a few gains made; gives what the meter shows.
    auto playSome = [this] {
        start(0.2);
        press();
        for (int i = 0; i < 3; ++i) {
            tickle();
            wait(300);
        }
        EXPECT_GT(meter().getPercent(), 0.2);
        return meter().getPercent();
    };
    const Case cases[] = {
        {"a game started in the arrival's stagger starts from the stored value", 0.5, 9500,
         [this] {
             EXPECT_EQ(meter().getPercent(), 0);  // the ring has not risen yet
             tapOn(meter());
             EXPECT_EQ(home().state(), "tickle");
             EXPECT_EQ(tickler().current_area, 2);
             EXPECT_EQ(meter().getPercent(), 0.5);
             press();
             tickle();
             wait(2000);  // the ring's turn in the stagger comes and goes
             EXPECT_NEAR(meter().getPercent(), 0.51, 1e-9);
             release();
             tapOn(*home().btn_prev);
             return 0.51;
         },
         1},
        {"a decay tick in the departure's stagger is not undone", 0, 9400 + 3300,
         [this] {
             settle(0.5);
             tickler().setupTimer();
             wait(9700);
             app_->main()->navigate(std::string("catcher"));  // the tickle ring's turn comes at 10500
             wait(10300);
             EXPECT_EQ(app_->main()->currentScreen()->name, "catcher_screen");
             return 0.3;  // two ticks
         },
         3},
        {"the back key ends the app from the home screen", 0, 9400 + 3300,
         [this, playSome] {
             const double shown = playSome();
             stage().keyDown("back");
             EXPECT_TRUE(ended_);
             return shown;
         },
         2},
        {"exit and yes in the settings end the app", 0, 9400 + 3300,
         [this, playSome] {
             playSome();
             release();
             tapOn(*home().btn_settings);
             wait(2000);
             auto panel = app_->main()->popup->find("inner.custom_content.popup_settings");
             EXPECT_TRUE(panel);
             if (!panel) return -1.0;
             auto& settings = static_cast<platform::Container&>(*panel);
             tapOn(*settings.find("exit"));
             const double shown = meter().getPercent();
             tapOn(*settings.find("confirm.yes"));
             EXPECT_TRUE(ended_);
             return shown;
         },
         2},
        {"the background keeps the game going and the meter stored", 0, 9400 + 3300,
         [this, playSome] {
             const double shown = playSome();
             stage().dispatchSimple(platform::events::DEACTIVATE);
             EXPECT_EQ(home().state(), "tickle");
             return shown;
         },
         2},
        {"the app ends however it is closed", 0, 9400 + 3300,
         [this, playSome] {
             const double shown = playSome();
             app_.reset();
             return shown;
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stopApp();
        startApp(1280, 720, c.stored, c.until);
        RecordWrites writes(record());
        ASSERT_TRUE(writes.ok());
        const double expected = c.play();
        EXPECT_EQ(writes.take(), c.writes);
        const nlohmann::json onDisk = platform::KeyValueStore::readFile(record());
        EXPECT_NEAR(onDisk.value("tickler", -1.0), expected, 1e-9);
        // The time of the last store: the tick or the end.
        EXPECT_EQ(onDisk.value("tickler_timestamp", -1.0), static_cast<double>(ctx_->clock().epochMs()))
            << "stamped " << static_cast<std::int64_t>(ctx_->clock().epochMs() - onDisk.value("tickler_timestamp", 0.0))
            << " ms ago";
    }
}

}  // namespace
