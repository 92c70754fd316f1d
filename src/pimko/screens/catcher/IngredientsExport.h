#pragma once
#include <string>

#include "pimko/toolkit/physics/BodyTemplates.h"

namespace pimko::catcher {

// The catcher's body templates: one per ingredient, keyed by its name.
// Vertices are world units of ptm_ratio design pixels, the same at every
// stage size.
class IngredientsExport {
public:
    IngredientsExport();

    double ptm_ratio;
    physics::TemplateDict dict;

    // The template under `key` as a new body at the world origin, angle 0.
    // `userData` is the display object standing for the body, kept in
    // b2BodyUserData::pointer (read it back with physics::displayObjectOf).
    // An unknown key gives nullptr and leaves the world as it was.
    b2Body* createBody(const std::string& key, b2World& world, b2BodyType type, platform::DisplayObject* userData) const;

    // Density 1, friction 1, restitution 0.5; category 2, mask 4: an
    // ingredient touches the bowl and never another ingredient.
    static const physics::FixtureParams PARAMS;
};

}  // namespace pimko::catcher
