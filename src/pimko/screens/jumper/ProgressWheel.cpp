/*
 * Sets the shared game wheel to the jumper's time limit.
 */
#include "pimko/screens/jumper/ProgressWheel.h"

#include "pimko/screens/jumper/JumperConfig.h"

namespace pimko::jumper {

ProgressWheel::ProgressWheel() : GameProgressWheel(JumperConfig::maxTime) {}

}  // namespace pimko::jumper
