/*
 * Plays a picture's frames forth and back on a longer timeline and lets the motion end softly.
 * Callers only set stop_at_first; the script on frame 2 reads it once a cycle and settles the clip
 * there.
 */
#include "pimko/screens/home_screen/tickler/TicklerPimko.h"

#include <algorithm>

namespace pimko {

FlvClip::FlvClip(const std::string& symbol, int hold) : hold_(std::max(1, hold)) {
    flv = platform::Bitmap::fromSymbol(symbol);
    flv->name = "flv";
    flv->smoothing = true;
    addChild(flv);
    keys_ = flv->totalFrames();
    // Forth and back without repeating the ends: 1 .. n .. 2, then frame 1 again.
    setTotalFrames(keys_ > 1 ? (2 * keys_ - 2) * hold_ : 1);
    addFrameScript(2, [this] {
        if (!stop_at_first) return;
        gotoAndStop(1);
        settled();
    });
    gotoAndStop(1);
}

// With 4 keys and a hold of 3 the timeline has 18 frames: 1-3 show key 1, 10-12 key 4, 13-15 key 3
// and 16-18 key 2, after which frame 1 follows.
int FlvClip::keyOf(int frame) const {
    if (keys_ <= 1) return 1;
    int step = std::clamp((frame - 1) / hold_, 0, 2 * keys_ - 3);
    return step < keys_ ? step + 1 : 2 * keys_ - 1 - step;
}

void FlvClip::frameEntered(int frame) { flv->setFrame(keyOf(frame)); }

TicklerPimko::TicklerPimko(const std::string& symbol) : FlvClip(symbol, HOLD) {
    name = symbol;
    mouseEnabled = false;
    mouseChildren = false;
    setVisible(false);
}

void TicklerPimko::show() {
    gotoAndStop(1);
    setVisible(true);
    stop_at_first = false;
}

void TicklerPimko::hide() {
    setVisible(false);
    gotoAndStop(1);
    stop_at_first = false;
}

void TicklerPimko::initMovement() {
    stop_at_first = false;
    play();
}

void TicklerPimko::stopMovement() { stop_at_first = true; }

void TicklerPimko::settled() { dispatchSimple(MOVEMENT_FINISHED); }

}  // namespace pimko
