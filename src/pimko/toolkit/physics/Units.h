#pragma once
#include "pimko/Config.h"

namespace pimko::physics {

// Both worlds are measured in design units: one world unit is PTM_RATIO
// design pixels, PTM_RATIO × SCALE_RATIO stage pixels. Box2D's own limits
// (a body travels at most 2 units a step; its slop, bounce threshold and
// sleep tolerances) are fixed in units, so only a world in design units
// plays the same game on every stage size.
inline double stagePerUnit() { return Config::PTM_RATIO * Config::SCALE_RATIO; }
// Stage pixels to world units and back.
inline double toUnits(double stagePx) { return stagePx / stagePerUnit(); }
inline double toStage(double units) { return units * stagePerUnit(); }

}  // namespace pimko::physics
