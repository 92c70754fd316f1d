#pragma once
#include "pimko/Screen.h"

namespace pimko {

// The catcher game's screen; its game comes with its own pieces.
class CatcherScreen : public Screen {
public:
    std::string className() const override { return "CatcherScreen"; }
};

}  // namespace pimko
