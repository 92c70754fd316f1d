#include "pimko/screens/home_screen/CharacterVideo.h"

#include <cmath>

namespace pimko {

CharacterVideo::CharacterVideo(const std::string& symbol) {
    name = "vid";
    mouseChildren = false;
    flv = platform::Bitmap::fromSymbol(symbol);
    flv->name = "flv";
    flv->smoothing = true;
    // The art's origin is the middle of the feet; the clip's box starts at
    // its left edge, so that a piece centred by its width stands the
    // character in the middle.
    flv->setX(-flv->localBounds().x);
    addChild(flv);
    setTotalFrames(FRAMES);
    gotoAndStop(1);
    frameEntered(1);
}

void CharacterVideo::frameEntered(int frame) {
    // One breath a loop; the feet stay on the ground since the art's origin is there.
    double phase = 2 * 3.14159265358979 * (frame - 1) / FRAMES;
    double breath = std::sin(phase);
    flv->setScaleY(1 + 0.025 * breath);
    flv->setScaleX(1 - 0.012 * breath);
    // A blink late in the loop: half, closed, closed, half, open.
    static constexpr int kBlinkAt = 62;
    static constexpr int kBlink[] = {3, 2, 2, 3};
    int k = frame - kBlinkAt;
    flv->setFrame(k >= 0 && k < 4 ? kBlink[k] : 1);
}

}  // namespace pimko
