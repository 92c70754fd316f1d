#include "platform/tween/Easing.h"

#include <cmath>
#include <numbers>
#include <string_view>

namespace platform {

namespace {

double linear(double t) { return t; }

double easeOutQuad(double t) { return t * (2 - t); }

double easeInQuart(double t) { return t * t * t * t; }

double easeOutQuart(double t) {
    const double u = 1 - t;
    return 1 - u * u * u * u;
}

// The exponential curves never reach their end on their own; the ends are pinned.
double easeInExpo(double t) { return t == 0 ? 0 : std::exp2(10 * (t - 1)); }

double easeOutExpo(double t) { return t == 1 ? 1 : 1 - std::exp2(-10 * t); }

// Amplitude 1, period 0.3: with an amplitude of one the phase shift is a quarter period.
double easeInElastic(double t) {
    if (t == 0) return 0;
    if (t == 1) return 1;
    constexpr double period = 0.3;
    constexpr double shift = period / 4;
    const double u = t - 1;
    return -(std::exp2(10 * u) * std::sin((u - shift) * 2 * std::numbers::pi / period));
}

struct NamedEasing {
    std::string_view name;
    EasingFn fn;
};

constexpr NamedEasing kEasings[] = {
    {"", easeOutQuad},
    {"default", easeOutQuad},
    {"linear", linear},
    {"easeInQuart", easeInQuart},
    {"easeOutQuart", easeOutQuart},
    {"easeInExpo", easeInExpo},
    {"easeOutExpo", easeOutExpo},
    {"easeInElastic", easeInElastic},
};

}  // namespace

EasingFn findEasing(const std::string& name) {
    for (const auto& e : kEasings)
        if (e.name == name) return e.fn;
    return nullptr;
}

}  // namespace platform
