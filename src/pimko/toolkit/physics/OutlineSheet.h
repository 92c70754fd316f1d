#pragma once
#include <memory>

#include "pimko/toolkit/physics/BodyTemplates.h"

namespace platform {
class DisplayObject;
}

namespace pimko::physics {

// A traced outline drawn over its picture, `zoom` times design size: the
// pieces lightly filled and edged, so a reader sees how the body fits.
std::shared_ptr<platform::DisplayObject> outlineOverPicture(const Outline& o, double zoom);

}  // namespace pimko::physics
