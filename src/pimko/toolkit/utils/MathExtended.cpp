#include "pimko/toolkit/utils/MathExtended.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/Context.h"

namespace pimko {

double MathExtended::unitRandom() {
    // Outside an app (tools, early start-up) there is no context to draw from.
    static std::mt19937 fallback{1};
    std::mt19937& rng = platform::Context::exists() ? platform::Context::current().random() : fallback;
    double r = std::generate_canonical<double, 53>(rng);
    // generate_canonical may round up to 1, which would let max + 1 through.
    if (r >= 1.0) r = std::nextafter(1.0, 0.0);
    return r;
}

double MathExtended::randRange(double min, double max) {
    return std::floor(unitRandom() * (max - min + 1)) + min;
}

double MathExtended::numberToPercent(double value, double total) { return value * 100 / total; }

double MathExtended::percentToNumber(double percent, double total) { return percent * total / 100; }

double MathExtended::clampFraction(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace pimko
