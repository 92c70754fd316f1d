/*
 * Stretches a symbol's drawn frames over a longer timeline and maps timeline frames back to drawn
 * ones.
 */
#include "pimko/screens/jumper/PacedClip.h"

#include <algorithm>

#include "platform/display/Bitmap.h"

namespace pimko::jumper {

PacedClip::PacedClip(const std::string& symbol, int hold, int first)
    : platform::Clip(symbol), hold_(std::max(1, hold)), first_(first > 0 ? first : std::max(1, hold)) {
    keys_ = art() ? art()->totalFrames() : 1;
    setTotalFrames(first_ + (keys_ - 1) * hold_);
    gotoAndStop(1);
    play();
}

int PacedClip::keyOf(int frame) const {
    // With first 75 and hold 2, frames 1 to 75 give key 1, 76 and 77 key 2, 78 key 3.
    if (frame <= first_) return 1;
    return std::min(keys_, 2 + (frame - first_ - 1) / hold_);
}

void PacedClip::frameEntered(int frame) {
    if (art()) art()->setFrame(keyOf(frame));
}

}  // namespace pimko::jumper
