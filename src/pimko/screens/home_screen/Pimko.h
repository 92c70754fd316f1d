#pragma once
#include <vector>
#include <memory>
#include <string>

#include "pimko/screens/home_screen/CharacterVideo.h"
#include "pimko/screens/home_screen/Sliding.h"
#include "pimko/toolkit/utils/Resizer.h"

namespace pimko {

class PimkoMain;

// The character of the home screen; by day or by night (`type`).
class Pimko : public Sliding<Resizer> {
public:
    std::string className() const override { return "Pimko"; }

    int type = Config::DAY;
    PimkoMain* main = nullptr;
    std::shared_ptr<CharacterVideo> vid;

    void enable();
    void disable();
    // Where the character's art is opaque when it stands in view: one box a
    // row of `step` parent pixels, spanning that row's drawn pixels.
    std::vector<platform::Rect> drawnRows(double step) const;

protected:
    // symbol: the character's art, its origin at the middle of the feet.
    Pimko(const std::string& symbol, int daytime);
    bool belongs() const override { return Config::CURRENT_DAYTIME == type; }
    std::string easeIn() const override { return Config::DAYTIME_CHANGE_ELEMENTS_TWEEN_TYPE_IN; }
    std::string easeOut() const override { return Config::DAYTIME_CHANGE_ELEMENTS_TWEEN_TYPE_OUT; }
};

class PimkoDay : public Pimko {
public:
    PimkoDay();
    std::string className() const override { return "PimkoDay"; }
};

// By night, in its nightcap, holding a second way into the memory game.
class PimkoNight : public Pimko {
public:
    PimkoNight();
    std::string className() const override { return "PimkoNight"; }

    std::shared_ptr<platform::Container> btn_memory;
};

}  // namespace pimko
