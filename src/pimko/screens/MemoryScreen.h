#pragma once
#include <memory>

#include "pimko/Screen.h"
#include "pimko/layout/CountdownIntro.h"

namespace pimko {

class GrassLeft;
class GrassRight;
class Clouds;
class IconNext;

namespace memory {
class Background;
class Holder;
class ProgressWheel;
}  // namespace memory

// The memory game's screen: the board of letter cards, the timer wheel and
// the exit button over an evening meadow. A counting popup opens each game;
// pairs found score, and all pairs (or 100 points) win at once.
class MemoryScreen : public GameScreen {
public:
    using State = GameState;

    MemoryScreen();
    std::string className() const override { return "MemoryScreen"; }
    std::string state() const override;
    void dumpScreen(nlohmann::json& j) const override;
    void dumpExtra(nlohmann::json& j) const override;

    void show(Callback after = nullptr, Callback before = nullptr) override;
    void hide(Callback after = nullptr, Callback before = nullptr) override;
    void startGame() override;
    void endGame(bool score = true, bool won = false) override;
    void pointsChange(bool ok) override;
    void pause(bool suspend) override;
    bool coversStage() const override { return true; }

    State gameState() const { return state_; }

    std::shared_ptr<memory::Background> bg;
    std::shared_ptr<GrassLeft> grass_left;
    std::shared_ptr<GrassRight> grass_right;
    std::shared_ptr<Clouds> clouds;
    std::shared_ptr<memory::Holder> holder;
    std::shared_ptr<memory::ProgressWheel> progress;
    std::shared_ptr<IconNext> btn_prev;

    int points = 0;
    const int maxPoints = 100;
    int addPoints = 0;
    const int removePoints = 0;

private:
    void added();
    void setState(State s);
    void introClosed();

    State state_ = State::hidden;
    // Each show opens one intro; leaving during it makes its closing start nothing.
    CountdownIntro intro;
};

}  // namespace pimko
