#pragma once

namespace pimko::catcher {

// The catcher game's fixed settings.
struct CookConfig {
    CookConfig() = delete;
    static constexpr int maxTime = 60;  // seconds of a game
};

}  // namespace pimko::catcher
