// The exit button of every game, reached in the ways a child reaches it.
#include <gtest/gtest.h>

#include <string>

#include "WholeApp.h"
#include "pimko/Screen.h"
#include "pimko/layout/Popup.h"
#include "pimko/utils/Storage.h"
#include "pimko/toolkit/mobile/HistoryManager.h"

namespace {

class GameExit : public WholeApp {
protected:
    std::shared_ptr<pimko::Screen> game(const std::string& name) { return main().screen(name + "_screen"); }
    bool untilState(pimko::Screen& s, const std::string& state, std::int64_t limit) {
        const std::int64_t end = now() + limit;
        while (s.state() != state) {
            if (now() >= end) return false;
            ctx_->scheduler().advanceFrame();
        }
        return true;
    }
};

// A back press while the game fades in finds the home screen on the path
// and uses it up (the navigation it asks for is dropped): the exit button
// must still lead home rather than end the app.
TEST_F(GameExit, TheExitButtonLeadsHomeAfterABackPressOnTheWayIn) {
    for (const char* name : {"catcher", "memory", "jumper"}) {
        SCOPED_TRACE(name);
        ended_ = false;
        start(1280, 720, "2026-12-23T12:00:00");
        waitUntil(kHomeShown);
        main().navigate(name);
        wait(100);
        ctx_->stage().keyDown("back");
        auto screen = game(name);
        ASSERT_TRUE(untilState(*screen, "running", 15000));
        EXPECT_TRUE(main().history->entries().empty());
        auto exit = screen->child<platform::DisplayObject>("btn_prev");
        ASSERT_TRUE(exit);
        tap(*exit);
        wait(2000);
        EXPECT_FALSE(ended_);
        ASSERT_TRUE(main().currentScreen());
        EXPECT_EQ(main().currentScreen()->name, "home_screen");
        EXPECT_EQ(screen->state(), "hidden");
    }
}

// The back key under a game's closing popup: home comes with no popup left
// over it, whether the popup was up or still coming in, and the game's
// progress was added once.
TEST_F(GameExit, TheBackKeyUnderTheClosingPopupTakesThePopupAlong) {
    for (const char* name : {"catcher", "memory", "jumper"})
        for (int after : {0, 200, 2500}) {
            SCOPED_TRACE(std::string(name) + ", back " + std::to_string(after) + " ms after the end");
            ended_ = false;
            start(1280, 720, "2026-12-23T12:00:00");
            waitUntil(kHomeShown);
            main().navigate(name);
            auto screen = std::dynamic_pointer_cast<pimko::GameScreen>(game(name));
            ASSERT_TRUE(screen);
            ASSERT_TRUE(untilState(*screen, "running", 15000));
            const double before = pimko::Storage::progress(name);
            screen->endGame(true);
            wait(after);
            ctx_->stage().keyDown("back");
            wait(3000);
            EXPECT_FALSE(ended_);
            ASSERT_TRUE(main().currentScreen());
            EXPECT_EQ(main().currentScreen()->name, "home_screen");
            EXPECT_FALSE(main().popup->visible());
            EXPECT_NEAR(pimko::Storage::progress(name) - before, 0.02, 1e-9);
            // The home screen's own popups still open afterwards.
            main().popup->show(std::string("x"));
            wait(1500);
            EXPECT_TRUE(main().popup->visible());
        }
}

}  // namespace
