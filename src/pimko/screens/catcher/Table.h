#pragma once
#include "pimko/toolkit/utils/Resizer.h"

namespace pimko::catcher {

// The wooden kitchen table along the bottom edge, stretched to the stage's
// width on stages wider than itself.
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
