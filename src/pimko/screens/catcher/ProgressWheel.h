#pragma once
#include "pimko/layout/GameProgressWheel.h"

namespace pimko::catcher {

// The catcher game's timer wheel: its time limit and the countdown's
// sounds, "last5" with 5 seconds left and "end" when the time is up.
class ProgressWheel : public GameProgressWheel {
public:
    ProgressWheel();

protected:
    void timeSounds(int remaining) override;
};

}  // namespace pimko::catcher
