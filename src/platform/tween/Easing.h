#pragma once
#include <string>

namespace platform {

// Maps progress t in [0,1] to eased progress, with f(0) = 0 and f(1) = 1.
using EasingFn = double (*)(double);

// The curve called `name`: "linear", "easeInQuart", "easeOutQuart", "easeInExpo",
// "easeOutExpo", "easeInElastic"; "" and "default" give quadratic ease-out.
// Names are case-sensitive; an unknown one gives nullptr.
EasingFn findEasing(const std::string& name);

}  // namespace platform
