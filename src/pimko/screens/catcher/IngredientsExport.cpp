/*
 * Fills a dictionary of body templates once, in the constructor, and createBody then makes bodies
 * from it by key. The salt outline is written out here, while the other keys take theirs from
 * physics::tracedOutline.
 */
#include "pimko/screens/catcher/IngredientsExport.h"

#include "pimko/Config.h"

namespace pimko::catcher {

// Category 2 against mask 4 gives 2 & 4 = 0, so two ingredients fail each other's filter.
const physics::FixtureParams IngredientsExport::PARAMS{1, 1, 0.5, 2, 4};

namespace {
// The salt cellar's one piece, as drawn.
const std::vector<physics::DesignPolygon> SALT = {
    {{11, 83}, {0, 79}, {0, 3}, {8, 0}, {25, 0}, {32, 3}, {32, 79}, {21, 83}}};
const char* const TRACED[] = {"banana", "butter",  "cucumber", "egg",   "eggplant", "grapefruit", "ham",
                              "icecream", "kiwi",  "onion",    "orange", "shoe",    "spoon",      "tomato"};
}  // namespace

IngredientsExport::IngredientsExport() : ptm_ratio(Config::PTM_RATIO) {
    // Design pixels to world units: the same bodies at every stage size.
    double factor = 1 / ptm_ratio;
    // Its eight corners are the most a Box2D polygon holds by default.
    dict["salt"] = {physics::polygonRecord(PARAMS, SALT, factor)};
    // A key with no traced outline is skipped and gets no template.
    for (const char* key : TRACED)
        if (const auto* o = physics::tracedOutline(key)) dict[key] = {physics::polygonRecord(PARAMS, o->pieces, factor)};
}

b2Body* IngredientsExport::createBody(const std::string& key, b2World& world, b2BodyType type,
                                      platform::DisplayObject* userData) const {
    return physics::createBody(dict, key, world, type, userData);
}

}  // namespace pimko::catcher
