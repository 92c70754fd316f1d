#pragma once
#include <memory>
#include <string>

#include <box2d/box2d.h>

#include "platform/display/Bitmap.h"
#include "platform/display/Container.h"

namespace pimko::jumper {

class B2DContainer;

// A beam of the tower: the `belka` picture on a kinematic body that either
// lets the character through (masked) or is solid.
class Platform : public platform::Container {
public:
    static constexpr double WIDTH = 252;
    static constexpr double HEIGHT = 30;

    // `index` is its place in the tower (0: the start platform).
    Platform(B2DContainer& world, int index);
    std::string className() const override { return "Platform"; }

    std::shared_ptr<platform::Bitmap> art;
    b2Body* body = nullptr;
    std::string type = "platform";
    bool masked = true;
    const int index;

    // Pass-through and solid: a new body of the other template in place.
    void _masked();
    void _unmasked();
    void destroy();
    // A new body of the pass-through or the solid template at the picture's place.
    void createBody(b2World& world, bool passThrough);

    // The beam's design size, whatever the drawing.
    platform::Rect localBounds() const override { return {0, 0, WIDTH, HEIGHT}; }
    void dumpExtra(nlohmann::json& j) const override;

private:
    B2DContainer* world_;
};

}  // namespace pimko::jumper
