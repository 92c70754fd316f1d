#pragma once
#include "pimko/Screen.h"

namespace pimko {

// The jumper game's screen; its game comes with its own pieces.
class JumperScreen : public GameScreen {
public:
    JumperScreen() { game_name = "jumper"; }
    std::string className() const override { return "JumperScreen"; }
};

}  // namespace pimko
