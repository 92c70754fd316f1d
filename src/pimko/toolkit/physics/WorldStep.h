#pragma once
#include <box2d/box2d.h>

namespace pimko::physics {

// Both games step their worlds by one fixed frame of the game's 30 a
// second, with the same solver effort.
constexpr float STEP = 1.0f / 30;
constexpr int VELOCITY_ITERATIONS = 3;
constexpr int POSITION_ITERATIONS = 5;

inline void stepWorld(b2World& world) { world.Step(STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS); }

}  // namespace pimko::physics
