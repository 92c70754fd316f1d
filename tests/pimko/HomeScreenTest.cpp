/*
 * Runs the whole app on simulated time and checks the home screen through what it shows: the
 * progress rings, the AllComplete and Settings popups, the buttons, the change between day and
 * night, and the layout on several stage shapes. A test starts the app with a clock time and
 * stored progress, moves the scheduler on to a chosen moment, taps or presses back, and reads the
 * state. The order matters, because what a tap does and which scenery is up depend on whether a
 * fade, a delayed check or a slide is still running at that moment. waitUntil takes a time on the
 * scheduler's clock, wait a length of time from now.
 */
#include <gtest/gtest.h>

#include "WholeApp.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "pimko/Config.h"
#include "pimko/PimkoApp.h"
#include "pimko/PimkoMain.h"
#include "pimko/layout/Background.h"
#include "pimko/layout/Popup.h"
#include "pimko/screens/HomeScreen.h"
#include "pimko/screens/home_screen/CenteredButtons.h"
#include "pimko/screens/home_screen/Grass.h"
#include "pimko/screens/home_screen/Icons.h"
#include "pimko/screens/home_screen/Pimko.h"
#include "pimko/screens/home_screen/PlanetRocket.h"
#include "pimko/screens/home_screen/Sky.h"
#include "pimko/screens/home_screen/Tickler.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"
#include "platform/display/Shape.h"
#include "platform/store/KeyValueStore.h"

namespace fs = std::filesystem;
using pimko::Config;
using pimko::HomeScreen;
using pimko::PimkoMain;

namespace {

class Home : public WholeApp {
protected:
    static constexpr std::int64_t kShown = kHomeShown;

    // Hides the start of WholeApp and puts clock and record first, since these are what the tests
    // vary while the stage mostly stays at 1280x720.
    void start(const char* clock, const nlohmann::json& record = nlohmann::json::object(), int w = 1280,
               int h = 720) {
        WholeApp::start(w, h, clock, record);
    }
    // Looks the screen up on each call, so a test that starts the app again in a loop does not go
    // on using a reference from the run before.
    HomeScreen& home() { return *std::dynamic_pointer_cast<HomeScreen>(main().screen("home_screen")); }
    pimko::CenteredButtons& row() { return *home().centered_buttons; }
    std::string current() {
        auto s = main().currentScreen();
        return s ? s->name : "";
    }
    // Gives "" unless the dumped content is a string. A missing key counts too: operator[] on the
    // non-const json adds it as null, which is not a string.
    std::string popupContent() {
        nlohmann::json j;
        main().popup->dumpPopup(j);
        return j["content"].is_string() ? j["content"].get<std::string>() : "";
    }
};

TEST_F(Home, RingsFillOneAfterAnotherToTheStoredValues) {
    start("2026-12-23T12:00:00", {{"catcher", 0.5}, {"tickler", 0}, {"memory", 1}, {"jumper", 0.25}});
    waitUntil(9000);  // the home screen is there, fading in
    // The first ring starts as the fade-in ends; find that frame.
    auto catcher = row().btn_catcher;
    while (catcher->getPercent() == 0 && ctx_->scheduler().now() < 20000) ctx_->scheduler().advanceFrame();
    // The moment the first ring leaves zero is the origin for the others. The loop above gives up
    // at 20000, so a ring that never starts fails the checks below instead of hanging the test.
    const std::int64_t in = ctx_->scheduler().now();
    struct Ring {
        const char* name;
        std::int64_t starts;
        double value;
    };
    // The tickler ring is left out: its stored value is 0, so it has no start to be seen.
    const Ring rings[] = {{"btn_catcher", 0, 0.5}, {"btn_memory", 1600, 1}, {"btn_jumper", 2400, 0.25}};
    for (const Ring& r : rings) {
        // The catcher ring has already begun at this origin, so there is no earlier moment left at
        // which to find it empty.
        if (r.starts == 0) continue;
        auto b = row().child<pimko::CircularBtn>(r.name);
        // Looks 40 ms before and after the expected start, which leaves room for the length of a
        // frame. For the memory ring that is empty at 1560 ms and begun at 1640 ms.
        waitUntil(in + r.starts - 40);
        EXPECT_EQ(b->getPercent(), 0) << r.name;
        waitUntil(in + r.starts + 40);
        EXPECT_GT(b->getPercent(), 0) << r.name;
    }
    wait(1000);
    for (const Ring& r : rings) EXPECT_DOUBLE_EQ(row().child<pimko::CircularBtn>(r.name)->getPercent(), r.value);
}

// Several rows would pass if the raw values were added up: 3 + 0 + 0 and 2 + 0.5 + 0.5 both make
// 3. Held to 0 .. 1 one by one they make 1 and 2, so the panel stays shut. Memory has no say: the
// first row opens with it at 0.
TEST_F(Home, AllCompleteOpensOnlyWhenCatcherTicklerAndJumperAreFull) {
    struct Case {
        const char* name;
        double catcher, tickler, memory, jumper;
        bool opens;
    };
    // Stored values outside 0 .. 1 count as the nearest end.
    const Case cases[] = {{"all three full", 1, 1, 0, 1, true},
                          {"tickle not quite", 1, 0.9, 1, 1, false},
                          {"one game far beyond full", 3, 0, 0, 0, false},
                          {"two over full, two halves", 2, 0.5, 0, 0.5, false},
                          {"huge values", 1e12, 1e6, 1e8, 1e7, true},
                          {"huge but one below zero", 1e12, 1e6, 0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start("2026-12-23T12:00:00",
              {{"catcher", c.catcher}, {"tickler", c.tickler}, {"memory", c.memory}, {"jumper", c.jumper}});
        // The check falls 2400 ms after 9334, at 11734. The popup must still be closed at 11724
        // and, in the rows that open it, be up at 11744.
        waitUntil(9334 + 2400 - 10);
        EXPECT_FALSE(main().popup->visible());
        waitUntil(9334 + 2400 + 10);
        EXPECT_EQ(main().popup->visible(), c.opens);
        wait(2000);
        if (c.opens) {
            EXPECT_EQ(popupContent(), "AllComplete");
            // Each game's badge is ticked by its own progress.
            auto panel = std::dynamic_pointer_cast<platform::Container>(
                main().popup->find("inner.custom_content.all_complete"));
            ASSERT_TRUE(panel);
            const std::pair<const char*, double> games[] = {
                {"catcher", c.catcher}, {"tickler", c.tickler}, {"memory", c.memory}, {"jumper", c.jumper}};
            for (const auto& [game, value] : games) {
                // Judged for each game alone, so memory shows as still to do in the first row
                // although the panel has opened.
                const bool done = value >= 1;
                EXPECT_TRUE(panel->find(std::string(done ? "tick_" : "todo_") + game)) << game;
                EXPECT_FALSE(panel->find(std::string(done ? "todo_" : "tick_") + game)) << game;
            }
        }
        // Each ring shows a fraction, its wedge no more than a hexagon.
        for (const char* ring : {"btn_catcher", "btn_tickler", "btn_memory", "btn_jumper"}) {
            auto b = row().child<pimko::CircularBtn>(ring);
            EXPECT_GE(b->getPercent(), 0) << ring;
            EXPECT_LE(b->getPercent(), 1) << ring;
            for (const auto& fill : b->canvas->graphics.fills()) EXPECT_LE(fill.pts.size(), 8u) << ring;
        }
    }
}

// The tap comes 500 ms after home is shown, well before the check at 2400 ms. The 50 looks of 100
// ms cover five seconds, so they go past the moment when that check would have come due.
TEST_F(Home, AllCompleteNeverOpensOverAGameLeftForWithinTheStagger) {
    start("2026-12-23T12:00:00", {{"catcher", 1}, {"tickler", 1}, {"memory", 0}, {"jumper", 1}});
    waitUntil(kShown + 500);
    tap(*row().btn_catcher);
    // The game's own countdown comes up, and never the panel.
    for (int i = 0; i < 50; ++i) {
        wait(100);
        EXPECT_NE(popupContent(), "AllComplete");
    }
    EXPECT_EQ(current(), "catcher_screen");
}

TEST_F(Home, TheDeparturesCheckNeverOpensThePanelAfterAQuickReturn) {
    start("2026-12-23T12:00:00", {{"catcher", 1}, {"tickler", 1}, {"memory", 0}, {"jumper", 1}});
    waitUntil(kShown + 4000);
    ASSERT_TRUE(main().popup->visible());
    // The panel of the first arrival has to be gone, or the visible() checks below would see it
    // and not a new one.
    main().popup->hide();
    wait(3000);
    tap(*row().btn_catcher);
    wait(1000);
    ctx_->stage().keyDown("back");
    // With the second before the back press this puts home's arrival about 1800 ms after the tap.
    // A check timed from the tap would come 600 ms into the new stay and leave the popup up, which
    // the look at 2350 ms would catch.
    wait(400 + 400);  // out of the game, into home
    const std::int64_t in = now();
    waitUntil(in + 2400 - 50);
    EXPECT_FALSE(main().popup->visible());
    waitUntil(in + 2400 + 100);
    EXPECT_TRUE(main().popup->visible());  // the arrival's own check
}

// Neither the tickle game nor the settings panel opens over a fade: it
// would end up over the game screen.
TEST_F(Home, TheTickleAndSettingsButtonsAreDeadWhileTheScreenFades) {
    // Half full, so the tickle button would start its game if it were live; at 1 it does nothing
    // anyway and the taps below would prove nothing.
    start("2026-12-23T12:00:00", {{"tickler", 0.5}});
    waitUntil(kShown + 1000);
    tap(*row().btn_catcher);
    tap(*row().btn_tickler);  // the home screen is fading out
    tap(*home().btn_settings);
    wait(1000);
    EXPECT_EQ(current(), "catcher_screen");
    // Only the game's own countdown came up.
    EXPECT_NE(popupContent(), "Settings");
    ctx_->stage().keyDown("back");
    wait(200);
    tap(*row().btn_tickler);  // fading in
    tap(*home().btn_settings);
    wait(3000);
    // The menu state, the hidden btn_prev and the full alpha are what a started tickle game would
    // have changed.
    EXPECT_EQ(home().state(), "menu");
    EXPECT_FALSE(home().btn_prev->visible());
    EXPECT_EQ(row().btn_catcher->alpha(), 1);
    EXPECT_FALSE(main().popup->visible());
    // Settled, both work.
    tap(*home().btn_settings);
    wait(2000);
    EXPECT_EQ(popupContent(), "Settings");
}

TEST_F(Home, AllCompleteOpensAgainOnEveryArrival) {
    start("2026-12-23T12:00:00", {{"catcher", 1}, {"tickler", 1}, {"memory", 0}, {"jumper", 1}});
    waitUntil(kShown + 4000);
    ASSERT_TRUE(main().popup->visible());
    main().popup->hide();
    wait(3000);
    ASSERT_FALSE(main().popup->visible());
    main().navigate(std::string("jumper"));
    // Longer than the 800 ms of fading out and in, so that the next navigation is not asked for
    // while this one is still running.
    wait(1000);
    main().navigate(std::string("home"));
    // Fade out, fade in, the delay of the check and 100 ms to spare.
    wait(400 + 400 + 2400 + 100);
    EXPECT_TRUE(main().popup->visible());
}

TEST_F(Home, GameButtonsOpenTheirGamesAndTheTickleButtonStartsTheGameBelowOne) {
    // Just below 1, the value from which the tickle game can no longer be played.
    start("2026-12-23T12:00:00", {{"tickler", 0.99}});
    waitUntil(kShown);
    tap(*row().btn_tickler);
    EXPECT_EQ(home().state(), "tickle");
    EXPECT_TRUE(row().disabled);
    for (auto* b : {row().btn_catcher.get(), row().btn_jumper.get()}) {
        EXPECT_EQ(b->alpha(), 0.2);
        tap(*b);
        // Can be read straight after the tap, without waiting: a tap that is accepted sets
        // animating at once, as the one on btn_jumper further down shows.
        EXPECT_FALSE(main().animating);  // the row ignores taps
    }
    EXPECT_TRUE(home().btn_prev->visible());
    tap(*home().btn_prev);
    EXPECT_EQ(home().state(), "menu");
    EXPECT_FALSE(home().btn_prev->visible());
    EXPECT_EQ(row().btn_catcher->alpha(), 1);
    tap(*row().btn_jumper);
    EXPECT_TRUE(main().animating);
    wait(1000);
    EXPECT_EQ(current(), "jumper_screen");
}

TEST_F(Home, AFullTickleMeterCannotBePlayed) {
    start("2026-12-23T12:00:00", {{"tickler", 1}});
    waitUntil(kShown);
    tap(*row().btn_tickler);
    EXPECT_EQ(home().state(), "menu");
}

// Home is entered with the scenery already in its final place, with no sliding: characters of the
// current daytime stand at slidein_y and those of the other at slideout_y.
TEST_F(Home, ArrivalSetsTheSceneryOfTheDaytime) {
    struct Case {
        const char* clock;
        bool night;
    };
    for (Case c : {Case{"2026-12-23T12:00:00", false}, Case{"2026-12-23T22:00:00", true}}) {
        SCOPED_TRACE(c.clock);
        start(c.clock);
        waitUntil(kShown);
        HomeScreen& h = home();
        EXPECT_EQ(h.pimko_night->visible(), c.night);
        EXPECT_EQ(h.planet_rocket->visible(), c.night);
        EXPECT_EQ(h.stars->visible(), c.night);
        EXPECT_EQ(h.clouds_static->visible(), c.night);
        EXPECT_EQ(h.pimko_day->visible(), !c.night);
        EXPECT_EQ(h.grass_left->visible(), !c.night);
        EXPECT_EQ(h.clouds->visible(), !c.night);
        EXPECT_EQ(row().btn_tickler->visible(), !c.night);
        EXPECT_EQ(row().btn_memory->visible(), c.night);
        EXPECT_EQ(h.pimko_day->y(), c.night ? h.pimko_day->slideout_y : h.pimko_day->slidein_y);
        // What does not belong lies wholly below the stage, drawing and all.
        auto& away = c.night ? static_cast<platform::DisplayObject&>(*h.pimko_day)
                             : static_cast<platform::DisplayObject&>(*h.pimko_night);
        // A sprite's y alone would not show this, since a drawing can reach above its origin; the
        // top edge of its whole box is compared with the stage height of 720.
        EXPECT_GE(away.boundsInParent().y, 720);
        EXPECT_EQ(h.pimko_night->y(), c.night ? h.pimko_night->slidein_y : h.pimko_night->slideout_y);
        EXPECT_EQ(h.planet_rocket->isPlaying(), c.night);
        EXPECT_EQ(h.planet_rocket->planet->isPlaying(), c.night);
        EXPECT_TRUE(c.night ? h.pimko_night->vid->isPlaying() : h.pimko_day->vid->isPlaying());
        EXPECT_EQ(main().bg->night->alpha(), c.night ? 1 : 0);
    }
}

TEST_F(Home, NightComesInTheOrderAndTimesOfTheSequence) {
    start("2026-12-23T18:59:40");
    waitUntil(kShown);
    HomeScreen& h = home();
    // Stays -1 if the event never comes, which the ASSERT below then reports before any step is
    // timed from it.
    int changedAt = -1;
    ctx_->stage().addEventListener(Config::DATETIME_CHANGED,
                                   [&](platform::Event&) { changedAt = static_cast<int>(ctx_->scheduler().now()); });
    waitUntil(20001);
    // The clock starts at 18:59:40, so 19:00:00 falls 20000 ms into the run.
    ASSERT_EQ(changedAt, 20000);  // the poll after 19:00:00
    EXPECT_FALSE(row().btn_tickler->visible());
    struct Step {
        std::int64_t at;  // after the clock's event
        bool dayOut, grassOut, dark, planetIn, nightIn;
    };
    // One part is finished each second: the day character at 1000 ms, the grass at 2000, the dark
    // at 3000, the planet with the memory button at 4000 and the night character at 5000. The
    // times lie 1 ms past each end, and the row at 999 shows that the first slide is not over
    // early.
    const Step steps[] = {{999, false, false, false, false, false}, {1001, true, false, false, false, false},
                          {2001, true, true, false, false, false},  {3001, true, true, true, false, false},
                          {4001, true, true, true, true, false},    {5001, true, true, true, true, true}};
    for (const Step& s : steps) {
        waitUntil(changedAt + s.at);
        SCOPED_TRACE(s.at);
        // Compares with the end position exactly, so a flag means that the slide is complete, not
        // merely under way.
        EXPECT_EQ(h.pimko_day->y() == h.pimko_day->slideout_y, s.dayOut);
        EXPECT_EQ(h.grass_right->y() == h.grass_right->slideout_y, s.grassOut);
        EXPECT_EQ(main().bg->night->alpha() == 1, s.dark);
        EXPECT_EQ(h.planet_rocket->visible() && h.planet_rocket->y() == h.planet_rocket->slidein_y, s.planetIn);
        EXPECT_EQ(row().btn_memory->visible(), s.planetIn);
        EXPECT_EQ(h.pimko_night->y() == h.pimko_night->slidein_y, s.nightIn);
        // The film must not run before its character has arrived: at 4001 ms it is still stopped.
        EXPECT_EQ(h.pimko_night->vid->isPlaying(), s.nightIn);
    }
    EXPECT_FALSE(h.pimko_day->visible());
    EXPECT_TRUE(h.planet_rocket->isPlaying());
}

// The event comes at 20000 again, now for 07:00:00. The memory button and the stars go at once,
// the dark and the planet are gone after three seconds, and the day character stands and plays
// after five.
TEST_F(Home, DayComesBackInTheReverseOrder) {
    start("2026-12-23T06:59:40");
    waitUntil(kShown);
    HomeScreen& h = home();
    waitUntil(20001);
    EXPECT_FALSE(row().btn_memory->visible());
    EXPECT_FALSE(h.stars->visible());
    waitUntil(20000 + 3001);
    EXPECT_EQ(main().bg->night->alpha(), 0);
    EXPECT_FALSE(h.planet_rocket->visible());
    waitUntil(20000 + 5001);
    EXPECT_EQ(h.pimko_day->y(), h.pimko_day->slidein_y);
    EXPECT_TRUE(h.pimko_day->vid->isPlaying());
    EXPECT_TRUE(row().btn_tickler->visible());
    EXPECT_TRUE(h.grass_left->visible());
}

TEST_F(Home, TheNightCharactersCardsOpenTheMemoryGame) {
    start("2026-12-23T22:00:00");
    waitUntil(kShown);
    // This is the button carried by the night character itself, not the btn_memory in the row.
    tap(*home().pimko_night->btn_memory);
    wait(1000);
    EXPECT_EQ(current(), "memory_screen");
}

TEST_F(Home, TheSettingsButtonPausesTheSceneryUntilThePanelCloses) {
    start("2026-12-23T12:00:00");
    waitUntil(kShown + 2000);
    tap(*home().btn_settings);
    wait(2000);
    EXPECT_EQ(popupContent(), "Settings");
    EXPECT_FALSE(home().pimko_day->vid->isPlaying());
    main().popup->hide();
    wait(3000);
    EXPECT_TRUE(home().pimko_day->vid->isPlaying());
}

// Starts the app anew for ten combinations, five stage shapes by day and by night, and measures
// where things lie once home has settled.
TEST_F(Home, NothingImportantLeavesTheStageOrCoversTheButtons) {
    struct Size {
        int w, h;
    };
    // 16:9, 5:3, 4:3, 20:9 and 21:9.
    for (Size s : {Size{1280, 720}, Size{800, 480}, Size{2048, 1536}, Size{2400, 1080}, Size{2520, 1080}}) {
        for (const char* clock : {"2026-12-23T12:00:00", "2026-12-23T22:00:00"}) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " " + clock);
            start(clock, nlohmann::json::object(), s.w, s.h);
            waitUntil(kShown + 3000);
            HomeScreen& h = home();
            platform::Rect stage{0, 0, static_cast<double>(s.w), static_cast<double>(s.h)};
            // Allows one pixel beyond each edge, so that rounding in the scaled layout does not
            // count as leaving the stage.
            auto onStage = [&](platform::DisplayObject& o) {
                platform::Rect b = o.boundsInParent();
                return b.x >= -1 && b.y >= -1 && b.right() <= stage.w + 1 && b.bottom() <= stage.h + 1;
            };
            platform::Rect buttons = row().boundsInParent();
            EXPECT_TRUE(onStage(row())) << buttons.x << "," << buttons.y << " " << buttons.w << "x" << buttons.h;
            EXPECT_TRUE(onStage(*h.btn_settings));
            EXPECT_TRUE(onStage(*h.logo));
            // Index 11 is the first digit of the hour: '1' in T12 means day, '2' in T22 means
            // night.
            auto& character = clock[11] == '1' ? static_cast<pimko::Pimko&>(*h.pimko_day)
                                               : static_cast<pimko::Pimko&>(*h.pimko_night);
            // Up to 20:9: at 21:9 the characters' boxes reach a little above the stage.
            if (s.w * 9 <= s.h * 20) {
                // The condition compares the ratio in whole numbers. 2400x1080 gives 21600 on both
                // sides and is still checked; 2520x1080 gives 22680 against 21600 and is not.
                EXPECT_TRUE(onStage(character));
            }
            // The character stands above the row.
            EXPECT_LE(character.y(), buttons.y + 1);
            // By day its art, centred in its picture, stands over the middle
            // of the row; by night the character with its memory bubble is
            // centred 60 design pixels left of it, as laid out.
            {
                const bool day = clock[11] == '1';
                auto& piece = day ? static_cast<platform::DisplayObject&>(*character.vid->flv)
                                  : static_cast<platform::DisplayObject&>(character);
                // Both boxes are taken to global coordinates, because the day piece lies deeper in
                // the display tree than the row and bounds in their own parents could not be
                // compared.
                platform::Rect drawn = piece.globalMatrix().apply(piece.localBounds());
                platform::Rect line = row().globalMatrix().apply(row().localBounds());
                // Lengths in design pixels are multiplied by SCALE_RATIO, so the offset and the
                // tolerance of 2 grow with the stage.
                double left = day ? 0 : 60 * Config::SCALE_RATIO;
                EXPECT_NEAR(drawn.x + drawn.w / 2, line.x + line.w / 2 - left, 2 * Config::SCALE_RATIO);
            }
            // The comparisons are strict, so boxes that merely share an edge do not overlap.
            auto overlap = [](const platform::Rect& a, const platform::Rect& b) {
                return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
            };
            EXPECT_FALSE(overlap(h.btn_settings->boundsInParent(), buttons));
            // The title stays clear of both characters' drawings where they
            // stand in view, and keeps its size on every shape of stage.
            const platform::Rect title = h.logo->boundsInParent();
            // Both characters are tried at either time of day, though one of them is then waiting
            // below the stage.
            for (pimko::Pimko* p : {static_cast<pimko::Pimko*>(h.pimko_day.get()),
                                    static_cast<pimko::Pimko*>(h.pimko_night.get())}) {
                platform::Matrix m = p->localMatrix();
                // Changes only a copy of the matrix: the character is tested as if it stood at
                // slidein_y, without being moved. The inverse then takes points of the title's box
                // into the character's own coordinates.
                m.ty = p->slidein_y;
                const platform::Matrix toLocal = m.inverted();
                int touched = 0;
                // Tries a grid of points 2 pixels apart over the title's box. The drawing is asked
                // rather than the character's box, so empty corners of that box may lie behind the
                // title.
                for (double y = title.y; y < title.bottom(); y += 2)
                    for (double x = title.x; x < title.right(); x += 2) {
                        platform::Point l = toLocal.apply(platform::Point{x, y});
                        touched += p->hitLocal(l.x, l.y, true);
                    }
                EXPECT_EQ(touched, 0) << p->name;
            }
            // Dividing by SCALE_RATIO gives the width in design pixels, so one limit, 0.9 * 440 =
            // 396, serves all five stages.
            EXPECT_GE(title.w / Config::SCALE_RATIO, 0.9 * 440) << "the title shrank to " << title.w;
        }
    }
}

}  // namespace
