#pragma once
#include <string>

#include "pimko/toolkit/utils/Resizer.h"

namespace pimko {

// A round icon button that scales with the stage and keeps to its corner;
// what a tap does is wired by the screen that holds it.
class IconButton : public Resizer {
public:
    std::string className() const override { return "IconButton"; }

protected:
    IconButton(const std::string& symbol, double x, double y);
};

// Bottom left: back out of the tickle game, or out of the jumper.
class IconPrev : public IconButton {
public:
    IconPrev();
    std::string className() const override { return "IconPrev"; }
};

// Bottom right: the exit of the catcher and memory screens.
class IconNext : public IconButton {
public:
    IconNext();
    std::string className() const override { return "IconNext"; }
};

// Top right: the settings panel.
class IconSettings : public IconButton {
public:
    IconSettings();
    std::string className() const override { return "IconSettings"; }
};

}  // namespace pimko
