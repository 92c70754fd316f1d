#pragma once
#include "pimko/toolkit/utils/Resizer.h"

namespace pimko::catcher {

// The wooden kitchen table along the bottom edge, scaled with the stage and
// stretched to its width should it still be narrower.
class Table : public Resizer {
public:
    Table();
    std::string className() const override { return "Table"; }
    // Where its layout puts its top edge on the current stage: the cook and
    // the bowl stand on it whichever of them is laid out first.
    double topY() const;

    static constexpr double AUTHORED_Y = 661;
};

}  // namespace pimko::catcher
