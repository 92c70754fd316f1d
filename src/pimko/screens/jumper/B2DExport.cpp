/*
 * Converts outlines given in design pixels into Box2D fixture records once, at construction, and
 * keeps them in a dictionary by key. Some outlines are the tables below, others are looked up
 * among the traced ones. createBody then only reads that dictionary.
 */
#include "pimko/screens/jumper/B2DExport.h"

#include <algorithm>


namespace pimko::jumper {

const physics::FixtureParams B2DExport::PARAMS{2, 0, 0, 1, 0xFFFF};
// Unless a shared group index overrides it, Box2D lets two fixtures touch only if each one's mask
// accepts the other's category. PARAMS accepts category 4 through 0xFFFF, but 1 & 2 is 0, so the
// pair is refused.
const physics::FixtureParams B2DExport::NO_COLLISION{2, 0, 0, 4, 2};

namespace {
using physics::DesignPolygon;
const std::vector<DesignPolygon> BEAM = {{{2, 26}, {1, 2}, {250, 2}, {249, 27}}};
const std::vector<DesignPolygon> LETTER = {{{55, 0}, {55, 46}, {0, 46}, {0, 0}}};
const std::vector<DesignPolygon> PIMKO = {{{139, 0}, {139, 186}, {15, 186}, {15, 0}}};
const std::vector<DesignPolygon> ROCKET = {{{76, -44}, {77, 40}, {-83, 40}, {-84, -45}}};
const char* const TRACED[] = {"cielak", "cielakr", "jumper_obstacle_cloud", "latawiec_r", "falcon"};

double centreX(const DesignPolygon& p) {
    double s = 0;
    for (auto q : p) s += q.x;
    return s / double(p.size());
}
}  // namespace

// The scale is fixed into the records here, so a later change of ptm_ratio does not resize them.
// At 32, the 55 by 46 letter becomes about 1.72 by 1.44 units.
B2DExport::B2DExport() {
    // Design pixels to world units: the same bodies at every stage size.
    double factor = 1 / ptm_ratio;
    dict["belka_no_collision"] = {physics::polygonRecord(NO_COLLISION, BEAM, factor)};
    dict["belka_collision"] = {physics::polygonRecord(PARAMS, BEAM, factor)};
    dict["letter"] = {physics::polygonRecord(PARAMS, LETTER, factor)};
    dict["pimko"] = {physics::polygonRecord(PARAMS, PIMKO, factor)};
    dict["rocket"] = {physics::polygonRecord(PARAMS, ROCKET, factor)};
    for (const char* key : TRACED)
        if (const auto* o = physics::tracedOutline(key)) dict[key] = {physics::polygonRecord(PARAMS, o->pieces, factor)};
    // The kite keeps three records, the first with no pieces, then its
    // pieces split at the middle from left to right.
    if (const auto* o = physics::tracedOutline("latawiec")) {
        std::vector<DesignPolygon> pieces = o->pieces;
        std::stable_sort(pieces.begin(), pieces.end(),
                         [](const DesignPolygon& a, const DesignPolygon& b) { return centreX(a) < centreX(b); });
        // An odd piece goes to the right half: five pieces split into two and three.
        auto half = pieces.begin() + std::ptrdiff_t(pieces.size() / 2);
        dict["latawiec"] = {physics::polygonRecord(PARAMS, {}, factor),
                            physics::polygonRecord(PARAMS, {pieces.begin(), half}, factor),
                            physics::polygonRecord(PARAMS, {half, pieces.end()}, factor)};
    }
}

b2Body* B2DExport::createBody(const std::string& key, b2World& world, b2BodyType type,
                              platform::DisplayObject* userData) const {
    return physics::createBody(dict, key, world, type, userData);
}

}  // namespace pimko::jumper
