#pragma once
#include <memory>
#include <string>

#include "pimko/toolkit/utils/Resizer.h"

namespace platform {
class Bitmap;
}

namespace pimko::memory {

// The memory game's backdrop: a dusk meadow with lanterns, and fireflies
// glowing over it. Covers the stage from its top-left corner.
class Background : public Resizer {
public:
    Background();
    std::string className() const override { return "Background"; }

    std::shared_ptr<platform::Bitmap> picture;
    std::shared_ptr<platform::Container> fireflies;

    void playFireflies(bool on);
};

}  // namespace pimko::memory
