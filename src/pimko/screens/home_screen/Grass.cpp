#include "pimko/screens/home_screen/Grass.h"

#include "platform/display/Bitmap.h"

namespace pimko {

Grass::Grass(const std::string& symbol) {
    name = symbol;
    mouseChildren = false;
    mouseEnabled = false;
    art_ = platform::Bitmap::fromSymbol(symbol, 1);
    addChild(art_);
    options["align_bottom"] = true;
    // Frame 2 is the night's colours, for screens where the grass stays.
    addEventListener(platform::events::ADDED_TO_STAGE,
                     [this](platform::Event&) { art_->setFrame(Config::CURRENT_DAYTIME == Config::NIGHT ? 2 : 1); });
}

bool Grass::belongs() const {
    bool onHome = parent() && parent()->name == "home_screen";
    return !onHome || Config::CURRENT_DAYTIME == Config::DAY;
}

// The corner strips, authored against the bottom corners of the design stage.
GrassLeft::GrassLeft() : Grass("grass_left") {
    setPosition(0, 400);
    options["align_left"] = true;
}

GrassRight::GrassRight() : Grass("grass_right") {
    setPosition(900, 400);
    options["align_stick_right"] = true;
}

}  // namespace pimko
