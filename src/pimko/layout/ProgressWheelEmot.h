#pragma once
#include <memory>
#include <string>

#include "platform/display/Container.h"

namespace platform {
class Bitmap;
}

namespace pimko {

// The mood face inside a game timer wheel: one of three faces, chosen by
// the score's fraction.
class ProgressWheelEmot : public platform::Container {
public:
    ProgressWheelEmot();
    std::string className() const override { return "ProgressWheelEmot"; }

    std::shared_ptr<platform::Bitmap> e1, e2, e3;

    void reset();
    void changeTo(unsigned n);
    void change(double fraction);

    // The face that shows (1 to 3), 0 when none does.
    unsigned current() const;
    // The face for a fraction: 1 up to 0.3, 2 up to 0.6, 3 above.
    static unsigned faceFor(double fraction);
};

}  // namespace pimko
