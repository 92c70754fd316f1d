#pragma once
#include <vector>

#include "pimko/Screen.h"

namespace pimko::memory {

// The memory game's fixed settings.
struct MemoryConfig {
    MemoryConfig() = delete;
    static constexpr int maxTime = 60;  // seconds of a game
    // Score percentage to progress added at the end of a scored game.
    static inline const std::vector<PointScaleRow> pointScale = {
        {0, 25, 0.02}, {26, 50, 0.04}, {51, 75, 0.07}, {76, 100, 0.15}};
};

}  // namespace pimko::memory
