#pragma once
#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "platform/display/Container.h"
#include "platform/time/Scheduler.h"

namespace pimko {
class CatcherScreen;
}

namespace pimko::catcher {

class Collider;
class Hittester;
class Ingredient;
class IngredientsExport;

// The physics of one game: drops the ingredients, steps the world each
// frame, moves their pictures with their bodies, removes those that fell
// out or were caught and reports each catch to the screen. Placed at the
// screen's origin unscaled, so its coordinates are stage pixels.
class B2DContainer : public platform::Container {
public:
    B2DContainer();
    ~B2DContainer() override;
    std::string className() const override { return "B2DContainer"; }

    std::unique_ptr<IngredientsExport> exported;
    // Design pixels kept clear at either side where an item starts.
    static constexpr int MARGIN = 100;
    int multiplier = 100;
    int howManyCols = 0;
    int howManyRows = 0;
    int howManyOnStage = 0;
    int itemsGeneratorIntervalTime = 1000;
    b2Vec2 gravity{0, 10};
    bool ended = false;
    std::unique_ptr<Hittester> hittester;
    std::vector<std::shared_ptr<Ingredient>> ingredients;

    void start();
    void end();
    void pause();
    void resume();

    struct Dim {
        double width, height;
    };
    Dim getFixedDim() const;
    // Stage pixels to world units (32 design pixels, 32 x SCALE_RATIO stage pixels).
    double fixDim(double v) const;

    void createNewIngredient();
    void destroyIngreedient(b2Body* body);
    void destroyAllIngredients();

    // The world of the game, from start until 300 ms after its end.
    b2World* world() const { return world_.get(); }
    // The per-frame update is on.
    bool updating() const { return frameListener_ != 0; }
    // One frame's work: the step, the pushes, the pictures, the removals.
    void update();

private:
    void contactFound(Ingredient& ingredient);
    CatcherScreen* screen() const;
    void updateOn();
    void updateOff();
    void startGenerator();
    void stopGenerator();
    void releaseWorld();

    int stage_width_ = 0, stage_height_ = 0;
    std::unique_ptr<b2World> world_;
    std::unique_ptr<Collider> collider_;
    platform::Scheduler::TimerId generator_ = 0;
    platform::EventDispatcher::ListenerId frameListener_ = 0;
    // Tells a pending release which game's world it was meant for.
    unsigned game_ = 0;
};

}  // namespace pimko::catcher
