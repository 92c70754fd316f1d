#pragma once
#include <memory>
#include <string>

#include "pimko/Config.h"
#include "pimko/toolkit/utils/Resizer.h"
#include "platform/display/Geometry.h"
#include "platform/time/Scheduler.h"

namespace platform {
class Shape;
}

namespace pimko {

class HomeScreen;
class CircularBtn;
class Feather;
class TicklerPimko;
class SfxMan;

// A tickle area: its picture counts by its drawn shape, and its bounds are
// the box of the drawn patch, whose top left is the area's origin.
class TickleArea : public platform::Container {
public:
    // The patch in the picture's coordinates (origin at the character's feet).
    static constexpr platform::Rect PATCH{-64, -116, 128, 88};

    TickleArea();
    std::string className() const override { return "TickleArea"; }
    platform::Rect localBounds() const override { return {0, 0, PATCH.w, PATCH.h}; }
};

// The tickle game, played on the home screen by day: a feather dragged over
// the character fills the tickle button's ring through three stages, each
// with its own character and laugh; outside the game the ring decays.
class Tickler : public ResizerSprite {
public:
    // The tickler's box on the design stage and where the characters' feet
    // stand in it: centred and kept at the bottom, they land where the home
    // screen's day character stands (640, 492 on the 1280 x 720 stage).
    static constexpr int WIDTH = 800;
    static constexpr int HEIGHT = 440;
    static constexpr int FEET_X = WIDTH / 2;
    static constexpr int FEET_Y = HEIGHT - 8;
    static constexpr int DESIGN_X = 640 - FEET_X;
    static constexpr int DESIGN_Y = 492 - FEET_Y;

    Tickler();
    ~Tickler() override;
    std::string className() const override { return "Tickler"; }

    HomeScreen* hs = nullptr;
    std::shared_ptr<Feather> feather;
    std::shared_ptr<platform::Container> area_1, area_2, area_3;
    std::shared_ptr<TicklerPimko> pimko_1, pimko_2, pimko_3;
    int current_area = 1;
    std::shared_ptr<CircularBtn> pw;
    double parts = 0.3333333333333333;
    double addPoints = 0.01;
    double pointsDropPerTick = Config::TICKLER_POINTS_DROP_PER_TICK;
    int tickTime = static_cast<int>(Config::TICKLER_TIME_GAP);
    platform::Scheduler::TimerId tickInterval = 0;

    void setupTimer();
    void init();
    void end();
    void addStagePoints();
    std::shared_ptr<TicklerPimko> currentStagePimko() const;
    platform::Container& currentStageArea() const;
    void initStagePimko();
    void stopStagePimko();
    // While a game runs, stores what the meter shows (the app ends or goes
    // to the background in the middle of one).
    void storeMeter();

    // The stage of a meter fraction: 1, 2 or 3.
    int stageOf(double p) const;
    bool decaying() const;

    void dumpExtra(nlohmann::json& j) const override;

private:
    void tick();
    void stopTimer();
    // The tickle button's ring, taken from the home screen on first use.
    CircularBtn* meter();
    SfxMan* sfx() const;

    std::shared_ptr<platform::Shape> box_;
};

}  // namespace pimko
