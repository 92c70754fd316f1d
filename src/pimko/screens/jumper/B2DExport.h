#pragma once
#include <string>

#include "pimko/toolkit/physics/BodyTemplates.h"

namespace pimko::jumper {

// The jumper's body templates: beams, the character, the obstacles and the
// scenery, in world units of ptm_ratio design pixels (the world's own
// units, the same at every stage size). "rocket" is measured from the
// rocket picture's centre; every other template's origin is its picture's
// top-left corner.
class B2DExport {
public:
    B2DExport();

    double ptm_ratio = 32;
    physics::TemplateDict dict;

    // The template under `key` as a new body at the world origin, angle 0.
    // `userData` is the display object standing for the body, kept in
    // b2BodyUserData::pointer (read it back with physics::displayObjectOf).
    // An unknown key gives nullptr and leaves the world as it was.
    b2Body* createBody(const std::string& key, b2World& world, b2BodyType type, platform::DisplayObject* userData) const;

    // Density 2, no friction, no bounce, category 1 touching everything.
    static const physics::FixtureParams PARAMS;
    // A beam the character jumps through: category 4, mask 2, so nothing in
    // the jumper's world (all category 1) touches it.
    static const physics::FixtureParams NO_COLLISION;
};

}  // namespace pimko::jumper
