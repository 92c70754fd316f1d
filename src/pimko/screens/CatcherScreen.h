#pragma once
#include "pimko/Screen.h"

namespace pimko {

// The catcher game's screen; its game comes with its own pieces.
class CatcherScreen : public GameScreen {
public:
    CatcherScreen() { game_name = "catcher"; }
    std::string className() const override { return "CatcherScreen"; }
};

}  // namespace pimko
