/*
 * Gives the shared game wheel this game's 60-second limit.
 */
#include "pimko/screens/memory/ProgressWheel.h"

#include "pimko/screens/memory/MemoryConfig.h"

namespace pimko::memory {

ProgressWheel::ProgressWheel() : GameProgressWheel(MemoryConfig::maxTime) {}

}  // namespace pimko::memory
