#pragma once
#include "pimko/layout/GameProgressWheel.h"

namespace pimko::jumper {

// The jumper game's timer wheel: its time limit, no sounds of its own.
class ProgressWheel : public GameProgressWheel {
public:
    ProgressWheel();
};

}  // namespace pimko::jumper
