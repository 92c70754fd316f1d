#pragma once

namespace pimko {

// Random whole numbers and percentages.
class MathExtended {
public:
    MathExtended() = delete;

    // min plus a whole number drawn uniformly from 0 to max - min: for whole
    // bounds, min to max inclusive.
    static double randRange(double min, double max);
    static double numberToPercent(double value, double total);
    static double percentToNumber(double percent, double total);
    // A fraction held to 0 .. 1; NaN and infinities, which no fraction is, give 0.
    static double clampFraction(double v);

private:
    // Uniform in [0, 1), from the context's seeded generator.
    static double unitRandom();
};

}  // namespace pimko
