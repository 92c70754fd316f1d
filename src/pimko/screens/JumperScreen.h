#pragma once
#include <memory>

#include "pimko/Screen.h"

namespace pimko {

class IconPrev;
class Manual;

namespace jumper {
class B2DContainer;
class ProgressWheel;
class Scrollpane;
}  // namespace jumper

// The jumper game's screen: the animated instruction in the popup, then the
// climb up the letter tower against the clock, scored into the stored
// jumper progress; an outro popup leads home.
class JumperScreen : public GameScreen {
public:
    JumperScreen();
    std::string className() const override { return "JumperScreen"; }

    std::shared_ptr<jumper::Scrollpane> scrollpane;
    std::shared_ptr<jumper::B2DContainer> b2d;
    std::shared_ptr<IconPrev> btn_prev;
    std::shared_ptr<jumper::ProgressWheel> progress;

    int points = 0;
    bool ended = false;
    const int maxPoints;
    const double pointOk;
    const int pointWrong;

    void show(Callback after = nullptr, Callback before = nullptr) override;
    void hide(Callback after = nullptr, Callback before = nullptr) override;
    void startGame() override;
    void pause(bool on) override;
    bool coversStage() const override { return true; }
    void pointsChange(bool ok) override;
    void endGame(bool scored = true, bool won = false) override;

    // From startGame until the game ends or the screen is hidden.
    bool running() const { return running_; }
    // The intro popup is up (or on its way) and will start the game.
    bool introPending() const { return intro_pending_; }

    std::string state() const override;
    void dumpScreen(nlohmann::json& j) const override;

private:
    void afterPopupHideIntro();
    void afterPopupHideOutro();
    void exitGame();
    // Leaving during the intro: the popup closes and no game follows.
    void cancelIntro();

    bool running_ = false;
    bool paused_ = false;
    bool intro_pending_ = false;
    bool showing_ = false;
    unsigned intro_ = 0;
};

}  // namespace pimko
