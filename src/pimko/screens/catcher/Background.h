#pragma once
#include "pimko/toolkit/utils/Resizer.h"

namespace pimko::catcher {

// The garden's sky and far meadow, covering the stage.
class Background : public Resizer {
public:
    Background();
    std::string className() const override { return "Background"; }
};

}  // namespace pimko::catcher
