/*
 * Builds a one-bitmap backdrop that ignores the mouse and is put back at its parent's origin after
 * each resize.
 */
#include "pimko/screens/catcher/Background.h"

#include "platform/display/Bitmap.h"

namespace pimko::catcher {

Background::Background() {
    name = "bg";
    mouseEnabled = false;
    mouseChildren = false;
    addChild(platform::Bitmap::fromSymbol("catcher_background"));
    stop();
    options["proportional"] = true;
    oversize = true;
    options["afterResize"] = [this] { setPosition(0, 0); };
}

}  // namespace pimko::catcher
