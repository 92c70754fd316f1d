#include "pimko/toolkit/utils/Utilities.h"

#include <algorithm>

#include "pimko/toolkit/utils/MathExtended.h"

namespace pimko {

std::size_t Utilities::randomIndex(std::size_t length) {
    double i = MathExtended::randRange(0, static_cast<double>(length) - 1);
    // Near 2^53 elements the double may round up to length.
    return std::min(static_cast<std::size_t>(i), length - 1);
}

}  // namespace pimko
