/*
 * Sends back key presses to a stage and checks what a HistoryManager makes of them: the calls to
 * the callback it was built with, the runs of its exit_action and the entries left on its path.
 * The first test puts Navigator, a small model of screen changes, behind the callback, so that
 * leaving home fills the path and going back empties it as the two would in play. The others call
 * the manager directly, with a callback that only records or with none. Plain containers stand for
 * the screens, since entries are compared by identity alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pimko/Config.h"
#include "pimko/toolkit/mobile/HistoryManager.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"
#include "platform/display/Container.h"
#include "platform/display/Stage.h"

namespace fs = std::filesystem;
using pimko::HistoryManager;
using Entry = HistoryManager::Entry;

namespace {

// The process id keeps test runs side by side apart, and the counter does the same for fixtures
// within one process. A directory left by an earlier process with the same id is removed first;
// the new one is not created here, only named.
fs::path freshDir() {
    static int n = 0;
    fs::path d = fs::temp_directory_path() / ("pimko-history-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(d);
    return d;
}

class HistoryManagerTest : public ::testing::Test {
protected:
    HistoryManagerTest() { ctx.stage().addChild(app); }
    ~HistoryManagerTest() override { fs::remove_all(dir); }
    // gtest calls this before the fixture's members are destroyed, so Storage and Config are let
    // go while ctx still exists and dir has not yet been removed.
    void TearDown() override {
        pimko::Storage::release();
        pimko::Config::reset();
    }

    // Must stay above ctx: members are initialised in the order they are declared, and ctx takes
    // dir as an argument.
    fs::path dir = freshDir();
    platform::Context ctx{platform::Context::Options{PIMKO_ASSET_DIR, dir, 1280, 720, 1}};
    std::shared_ptr<platform::Container> app = std::make_shared<platform::Container>();
    Entry home = std::make_shared<platform::Container>();
    Entry game = std::make_shared<platform::Container>();
};

// The navigation the history serves: one transition at a time, a request
// during one or for the screen already shown is dropped, and leaving home
// with add_to_path records home as the only entry.
struct Navigator {
    // While a transition runs, shown is still the screen being left and target the one to come;
    // finish() makes the switch.
    Entry shown, target;
    Entry home;
    bool animating = false;
    int exits = 0;
    std::vector<std::pair<Entry, bool>> backCalls;
    HistoryManager* history = nullptr;

    // The early return comes before the path is touched, so a dropped request leaves the recorded
    // entries as they were. Going from the game to home adds nothing either, because shown is then
    // the game.
    void navigate(Entry to, bool add_to_path) {
        if (animating || to == shown) return;
        if (shown == home && add_to_path) history->flattenPath().addToPath(home);
        animating = true;
        target = std::move(to);
    }
    void finish() {
        if (!animating) return;
        shown = target;
        animating = false;
    }
};

// Each row plays its steps on a fresh history. In "Gbf", G records home and starts the fade; b
// takes home off the path and calls back, but the navigation is dropped; f then shows the game
// with an empty path, so one more b can only exit. In "go" the popup goes home by itself, so the
// home entry recorded on the way out stays: pathAfter is 1.
TEST_F(HistoryManagerTest, BackKeyFollowsThePathOfScreens) {
    // g: go to the game; G: start going there (the fade runs); f: the fade ends;
    // o: the game's outro popup navigates home itself; b: the back key.
    const struct {
        const char* what;
        const char* steps;
        bool gameShown;
        int exits;
        int backCalls;
        int pathAfter;
    } rows[] = {
        {"home after start-up", "b", false, 1, 0, 0},
        {"a game reached from home", "gbf", false, 0, 1, 0},
        {"home, game, back, back", "gbfb", false, 1, 1, 0},
        {"game left by its outro popup", "go", false, 0, 0, 1},
        {"outro, then back shows no change", "gob", false, 0, 1, 0},
        {"outro, back, back", "gobb", false, 1, 1, 0},
        {"back while the fade to a game runs", "Gbf", true, 0, 1, 0},
        {"... and the next back ends the app", "Gbfb", true, 1, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.what) + " [" + r.steps + "]");
        Navigator nav;
        nav.home = nav.shown = home;
        HistoryManager history(*app, [&nav](Entry e, bool add) {
            // Logged before the request is passed on, so backCalls also counts navigations that
            // are then dropped. The entry has to be copied here first, since the next line moves
            // it away.
            nav.backCalls.emplace_back(e, add);
            nav.navigate(std::move(e), add);
        });
        history.exit_action = [&nav] { ++nav.exits; };
        nav.history = &history;
        for (const char* s = r.steps; *s; ++s) {
            switch (*s) {
                case 'g': nav.navigate(game, true), nav.finish(); break;
                case 'G': nav.navigate(game, true); break;
                case 'f': nav.finish(); break;
                case 'o': nav.navigate(home, true), nav.finish(); break;
                case 'b': EXPECT_TRUE(ctx.stage().keyDown("back")); break;
            }
        }
        EXPECT_EQ(nav.shown, r.gameShown ? game : home);
        EXPECT_EQ(nav.exits, r.exits);
        ASSERT_EQ(static_cast<int>(nav.backCalls.size()), r.backCalls);
        for (const auto& [entry, add] : nav.backCalls) {
            EXPECT_EQ(entry, home);
            EXPECT_FALSE(add);
        }
        EXPECT_EQ(static_cast<int>(history.entries().size()), r.pathAfter);
        EXPECT_EQ(history.returnLast(), r.pathAfter ? home : nullptr);
    }
}

// addToPath returns the new length of the path, returnLast reads the newest entry without taking
// it, and back() takes it and hands it to the callback with false, so that going back records
// nothing new.
TEST_F(HistoryManagerTest, PathOperations) {
    std::vector<std::pair<Entry, bool>> calls;
    HistoryManager history(*app, [&](Entry e, bool add) { calls.emplace_back(e, add); });
    EXPECT_EQ(history.returnLast(), nullptr);
    EXPECT_EQ(history.addToPath(home), 1);
    EXPECT_EQ(history.addToPath(game), 2);
    EXPECT_EQ(history.returnLast(), game);
    EXPECT_EQ(history.returnLast(), game);  // not removed by reading

    history.back();  // last in, first back
    history.back();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(game, false));
    EXPECT_EQ(calls[1], std::make_pair(home, false));

    history.back();  // empty, and no exit action: nothing at all
    EXPECT_EQ(calls.size(), 2u);

    history.addToPath(game);
    EXPECT_EQ(&history.flattenPath(), &history);
    EXPECT_EQ(history.returnLast(), nullptr);
    history.addToPath(game);
    // The path held one entry, so a result of 1 and not 2 shows that it was emptied before home
    // was added.
    EXPECT_EQ(history.flattenPath().addToPath(home), 1);
    EXPECT_EQ(history.returnLast(), home);
}

TEST_F(HistoryManagerTest, OnlyTheBackKeyIsTaken) {
    int exits = 0;
    // No callback is needed: the path stays empty, so a back press goes straight to exit_action.
    HistoryManager history(*app, nullptr);
    history.exit_action = [&] { ++exits; };
    struct Seen {
        std::string key;
        bool prevented, stopped;
    };
    std::vector<Seen> seen;
    // Registered after the history, to stand for a further listener on the same stage; it copies
    // the event's flags at the moment it is reached.
    ctx.stage().addEventListener(platform::events::KEY_DOWN, [&](platform::Event& e) {
        seen.push_back({e.key, e.isDefaultPrevented(), e.isPropagationStopped()});
    });
    EXPECT_FALSE(ctx.stage().keyDown("a"));
    EXPECT_FALSE(ctx.stage().keyDown("left"));
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(ctx.stage().keyDown("back"));  // withheld from the platform
    EXPECT_EQ(exits, 1);
    // Other keys pass by untouched; the back key goes to no further listener.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].key, "a");
    EXPECT_FALSE(seen[0].prevented || seen[0].stopped);
    EXPECT_EQ(seen[1].key, "left");
    EXPECT_FALSE(seen[1].prevented || seen[1].stopped);
}

TEST_F(HistoryManagerTest, ListensOnTheStageOfItsHolder) {
    int exits = 0;
    auto offStage = std::make_shared<platform::Container>();
    const struct {
        const char* what;
        platform::DisplayObject* holder;
    } rows[] = {{"a child of the stage", app.get()}, {"the stage itself", &ctx.stage()}, {"not on a stage yet", offStage.get()}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        exits = 0;
        {
            // The inner block ends the history before the second key press, which must then find
            // nobody to take it and leave exits at 1.
            HistoryManager history(*r.holder, nullptr);
            history.exit_action = [&] { ++exits; };
            EXPECT_TRUE(ctx.stage().keyDown("back"));
            EXPECT_EQ(exits, 1);
        }
        // Gone with its listener.
        EXPECT_FALSE(ctx.stage().keyDown("back"));
        EXPECT_EQ(exits, 1);
    }
}

// The action destroys the history from within the key press it is handling. The press must still
// be reported as taken, and the next one finds no listener.
TEST_F(HistoryManagerTest, TheExitActionMayEndTheHistory) {
    auto history = std::make_unique<HistoryManager>(*app, nullptr);
    history->exit_action = [&] { history.reset(); };
    EXPECT_TRUE(ctx.stage().keyDown("back"));
    EXPECT_EQ(history, nullptr);
    EXPECT_FALSE(ctx.stage().keyDown("back"));
}

}  // namespace
