#pragma once
#include <memory>

#include "pimko/Screen.h"
#include "pimko/layout/CountdownIntro.h"
#include "platform/display/Geometry.h"

namespace pimko {

class CloudsStatic;
class IconNext;
class SfxMan;

namespace catcher {
class Background;
class Trees;
class Table;
class Cook;
class Bowl;
class BowlFront;
class B2DContainer;
class ProgressWheel;
}  // namespace catcher

// The catcher game: the child drags the cook's bowl to catch the right
// ingredients and let the wrong ones fall past, for at most 60 seconds.
class CatcherScreen : public GameScreen {
public:
    CatcherScreen();
    ~CatcherScreen() override;
    std::string className() const override { return "CatcherScreen"; }

    void show(Callback after = nullptr, Callback before = nullptr) override;
    void hide(Callback after = nullptr, Callback before = nullptr) override;
    void startGame() override;
    void endGame(bool score = true, bool won = false) override;
    void pointsChange(bool ok) override;
    void pause(bool suspend) override;
    bool coversStage() const override { return true; }

    std::string state() const override;
    void dumpScreen(nlohmann::json& j) const override;
    void dumpExtra(nlohmann::json& j) const override;

    std::shared_ptr<catcher::Background> bg;
    std::shared_ptr<catcher::Trees> trees;
    std::shared_ptr<CloudsStatic> clouds_static;
    std::shared_ptr<catcher::Table> table;
    std::shared_ptr<catcher::Cook> cook;
    std::shared_ptr<catcher::Bowl> bowl;
    std::shared_ptr<catcher::B2DContainer> b2d;
    std::shared_ptr<catcher::BowlFront> bowl_front;
    // What a catch looks like at the bowl: it moves with the bowl.
    std::shared_ptr<platform::Container> feedback;
    std::shared_ptr<catcher::ProgressWheel> progress;
    std::shared_ptr<IconNext> btn_prev;

    double points = 0;
    const double maxPoints, pointOk, pointWrong;
    platform::Rect bounds;
    platform::Point sp;
    SfxMan* sm = nullptr;

    using State = GameState;
    State current() const { return state_; }

private:
    void introClosed();
    void setBounds();
    void bowlDown();
    void bowlMove();
    void bowlUp();
    void stopDragging();
    // The game stops without a score: the exit button, or leaving the screen.
    void stopGame();
    // The cook and the front of the bowl keep to the bowl.
    void followBowl();
    // A sparkle for a right catch, a puff for a wrong one, at the bowl's mouth.
    void showCatch(bool ok);

    State state_ = State::hidden;
    // A countdown of a screen left meanwhile must not start a game later.
    CountdownIntro intro;
    platform::EventDispatcher::ListenerId moveListener_ = 0, upListener_ = 0;
};

}  // namespace pimko
