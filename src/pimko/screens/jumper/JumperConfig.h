#pragma once

namespace pimko::jumper {

// The jumper game's fixed settings.
struct JumperConfig {
    JumperConfig() = delete;
    static constexpr int maxTime = 180;  // seconds of a game
};

}  // namespace pimko::jumper
