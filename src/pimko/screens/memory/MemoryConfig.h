#pragma once

namespace pimko::memory {

// The memory game's fixed settings.
struct MemoryConfig {
    MemoryConfig() = delete;
    static constexpr int maxTime = 60;  // seconds of a game
};

}  // namespace pimko::memory
