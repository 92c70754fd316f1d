#include "pimko/screens/catcher/Hittester.h"

#include <algorithm>

#include "pimko/Config.h"
#include "pimko/toolkit/physics/BodyTemplates.h"
#include "pimko/toolkit/physics/Units.h"
#include "platform/display/DisplayObject.h"

namespace pimko::catcher {

const Hittester::Outline Hittester::bowlDataL = {{64, 214}, {62, 240}, {73, 270}, {70, 270}, {59, 240}, {59, 214}};
const Hittester::Outline Hittester::bowlDataR = {{237, 218}, {237, 246}, {224, 270},
                                                 {220, 270}, {233, 237}, {234, 217}};
const Hittester::Outline Hittester::hittestData = {{74, 269}, {225, 269}, {225, 270}, {74, 270}};

namespace {
// The bowl's records touch the ingredients and nothing else.
const physics::FixtureParams BOWL{100, 100, 0.3, 4, 2, 0, false};

// Each rim bends inwards at one corner; the physics takes convex pieces
// only, so a rim is its convex hull, wound with a positive sum.
physics::DesignPolygon hull(const Hittester::Outline& outline) {
    physics::DesignPolygon pts;
    for (auto [x, y] : outline) pts.push_back({x, y});
    std::sort(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const physics::DesignPoint& o, const physics::DesignPoint& a, const physics::DesignPoint& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    physics::DesignPolygon h(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    h.resize(k > 0 ? k - 1 : 0);
    return h;
}

b2Body* bowlBody(b2World& world, b2Vec2 at, const Hittester::Outline& outline, BowlPart& part) {
    const double factor = 1.0 / Config::PTM_RATIO;
    physics::FixtureRecord record = physics::polygonRecord(BOWL, {hull(outline)}, factor);
    b2Body* body = physics::buildBody({record}, world, b2_staticBody, &part);
    body->SetTransform(at, 0);
    return body;
}
}  // namespace

Hittester::Hittester(b2World& world, int cook_x, const platform::DisplayObject& cook) {
    _x = physics::toUnits(cook_x);
    // The outlines are measured from the cook's top-left corner, so the
    // bodies stand where the cook, and the bowl with it, is drawn.
    _y = physics::toUnits(cook.y());
    START_POINT.Set(static_cast<float>(_x), static_cast<float>(_y));
    left = bowlBody(world, START_POINT, bowlDataL, *left_part);
    right = bowlBody(world, START_POINT, bowlDataR, *right_part);
    bowlHittest = bowlBody(world, START_POINT, hittestData, *hittest_part);
}

void Hittester::move(double x) {
    b2Vec2 at(static_cast<float>(physics::toUnits(x)), static_cast<float>(_y));
    for (b2Body* b : {left, right, bowlHittest})
        if (b) b->SetTransform(at, 0);
}

}  // namespace pimko::catcher
