/*
 * Sets up picture buttons that share one base constructor for look and scaling, while each
 * subclass adds its name, design position and the edges it keeps to. No click listener is attached
 * here.
 */
#include "pimko/screens/home_screen/Icons.h"

#include "platform/display/Bitmap.h"

namespace pimko {

IconButton::IconButton(const std::string& symbol, double x, double y) {
    addChild(platform::Bitmap::fromSymbol(symbol));
    setPosition(x, y);
    buttonMode = true;
    touchTarget = true;
    // Clicks then land on the button itself, not on its picture.
    mouseChildren = false;
    stop();
    options["proportional_from_original"] = true;
    oversize = true;
}

IconPrev::IconPrev() : IconButton("icon_prev", 76, 644) {
    name = "btn_prev";
    options["align_bottom"] = true;
    options["align_left"] = true;
}

IconNext::IconNext() : IconButton("icon_next", 1204, 644) {
    name = "btn_next";
    options["align_right"] = true;
    options["align_bottom"] = true;
}

IconSettings::IconSettings() : IconButton("icon_settings", 1204, 76) {
    name = "btn_settings";
    options["align_top"] = true;
    options["align_right"] = true;
}

}  // namespace pimko
