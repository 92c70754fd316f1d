#pragma once
#include <memory>
#include <string>

#include "pimko/toolkit/display/CircularProgressbar.h"
#include "platform/time/Scheduler.h"

namespace platform {
class Bitmap;
class TextField;
}  // namespace platform

namespace pimko {

class GameScreen;
class ProgressWheelEmot;
class SfxMan;

// What the three games' timer wheels share: a ring that shows the score,
// a mood face that follows it and a clock that counts the game's time down
// and ends the game through its screen at 0. The games differ only in the
// time limit and in the sounds of the countdown (timeSounds).
class GameProgressWheel : public CircularProgressbar {
public:
    // Where the wheel is authored on the design stage (its origin is its centre).
    static constexpr int AUTHORED_X = 1280 - 150;
    static constexpr int AUTHORED_Y = 150;
    static constexpr int TIME_Y = 145;
    static constexpr int TICK_MS = 1000;

    explicit GameProgressWheel(int maxTime);
    ~GameProgressWheel() override;
    std::string className() const override { return "ProgressWheel"; }

    std::shared_ptr<platform::Bitmap> back;  // under the ring, with the plate of the time
    std::shared_ptr<platform::Bitmap> filled_circle;
    std::shared_ptr<ProgressWheelEmot> emot;
    std::shared_ptr<platform::TextField> time;

    const int maxTime;
    int currentTime = 0;

    void start();
    void pause();
    void resume();
    void end();
    void reset();

    // The game screen that the wheel ends, found when it is added to the stage.
    std::shared_ptr<GameScreen> owner() const { return owner_.lock(); }
    bool counting() const { return timer_ != 0; }

protected:
    // After each second is counted, with the seconds left; at 0 before the
    // owner's endGame.
    virtual void timeSounds(int remaining) { (void)remaining; }
    // The app's sound facade, or null when the wheel is not under the app.
    SfxMan* sfx() const;

private:
    void added();
    void tick();
    void arm();
    void disarm();
    std::weak_ptr<GameScreen> owner_;
    platform::Scheduler::TimerId timer_ = 0;
    platform::Scheduler* timerScheduler_ = nullptr;
    bool pausedWhileArmed_ = false;
};

}  // namespace pimko
