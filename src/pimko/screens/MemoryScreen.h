#pragma once
#include "pimko/Screen.h"

namespace pimko {

// The memory game's screen; its game comes with its own pieces.
class MemoryScreen : public GameScreen {
public:
    MemoryScreen() { game_name = "memory"; }
    std::string className() const override { return "MemoryScreen"; }
};

}  // namespace pimko
