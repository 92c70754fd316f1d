#pragma once
#include "pimko/Screen.h"

namespace pimko {

// The hub of the app: the game menu over the day or night scenery.
class HomeScreen : public Screen {
public:
    std::string className() const override { return "HomeScreen"; }
    std::string state() const override { return visible() ? "menu" : "hidden"; }
};

}  // namespace pimko
