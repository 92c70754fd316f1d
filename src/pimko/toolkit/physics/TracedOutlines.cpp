/*
 * Holds the table of traced outlines, built once on first use, so pointers from the key search
 * stay valid afterwards.
 */
#include "pimko/toolkit/physics/BodyTemplates.h"

namespace pimko::physics {

const std::vector<Outline>& tracedOutlines() {
    static const std::vector<Outline> all = {
#include "pimko/toolkit/physics/TracedOutlines.inc"
    };
    return all;
}

const Outline* tracedOutline(const std::string& key) {
    for (const auto& o : tracedOutlines())
        if (key == o.key) return &o;
    return nullptr;
}

}  // namespace pimko::physics
