#pragma once
#include "pimko/Screen.h"

namespace pimko {

// The memory game's screen; its game comes with its own pieces.
class MemoryScreen : public Screen {
public:
    std::string className() const override { return "MemoryScreen"; }
};

}  // namespace pimko
