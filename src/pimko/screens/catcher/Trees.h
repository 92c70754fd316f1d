#pragma once
#include <memory>

#include "pimko/toolkit/utils/Resizer.h"

namespace platform {
class Bitmap;
}

namespace pimko::catcher {

// Two layers of fruit trees behind the table, shifted a little against the
// bowl's starting place so the far layer seems farther.
class Trees : public Resizer {
public:
    Trees();
    std::string className() const override { return "Trees"; }

    void move(double x);

    std::shared_ptr<platform::Bitmap> back;
    std::shared_ptr<platform::Bitmap> front;
    double paralaxZero = -1;
    int front_zero = 0;
    int back_zero = 0;
    int front_multiplier = 20;
    int back_multiplier = 10;
};

}  // namespace pimko::catcher
