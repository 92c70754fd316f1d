#pragma once
#include <box2d/box2d.h>

#include <memory>
#include <utility>
#include <vector>

#include "pimko/screens/catcher/Collider.h"

namespace platform {
class DisplayObject;
}

namespace pimko::catcher {

// The bowl's three static bodies, left rim, right rim and the hit zone
// across its inner bottom, kept together under the cook.
class Hittester {
public:
    // cook_x in whole stage pixels; the cook gives the height at which its
    // bowl is drawn.
    Hittester(b2World& world, int cook_x, const platform::DisplayObject& cook);
    Hittester(const Hittester&) = delete;
    Hittester& operator=(const Hittester&) = delete;

    // All three bodies to x (stage pixels) and _y, angle 0.
    void move(double x);

    double _x = 0, _y = 0;
    b2Vec2 START_POINT{0, 0};
    b2Body* left = nullptr;
    b2Body* right = nullptr;
    b2Body* bowlHittest = nullptr;

    // The outlines in design pixels from the cook's top-left corner.
    using Outline = std::vector<std::pair<double, double>>;
    static const Outline bowlDataL, bowlDataR, hittestData;

    // What each body stands for.
    std::shared_ptr<BowlPart> left_part = std::make_shared<BowlPart>("bowl_left");
    std::shared_ptr<BowlPart> right_part = std::make_shared<BowlPart>("bowl_right");
    std::shared_ptr<BowlPart> hittest_part = std::make_shared<BowlPart>("hittest");
};

}  // namespace pimko::catcher
