/*
 * Reads options by key and turns each stored type into the one the caller needs. The readers look
 * up with find, so asking for a missing key gives a neutral value and does not add it to the map,
 * as operator[] would.
 */
#include "pimko/toolkit/utils/LayoutOptions.h"

#include <cmath>

namespace pimko {

bool LayoutOptions::isTrue(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    const Value& v = it->second;
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* i = std::get_if<int>(&v)) return *i != 0;
    if (auto* d = std::get_if<double>(&v)) return *d != 0 && !std::isnan(*d);
    if (auto* s = std::get_if<std::string>(&v)) return !s->empty();
    if (auto* f = std::get_if<std::function<void()>>(&v)) return static_cast<bool>(*f);
    return false;
}

// A bool is not a number here: a key set to true gives 0.
double LayoutOptions::number(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    if (auto* d = std::get_if<double>(&it->second)) return std::isfinite(*d) ? *d : 0;
    return 0;
}

int LayoutOptions::whole(const std::string& key) const {
    double d = number(key);
    // Checked before the cast, because converting a double outside int's range is undefined; such
    // an offset counts as 0.
    if (d > 2147483647.0 || d < -2147483648.0) return 0;
    return static_cast<int>(std::trunc(d));
}

std::function<void()> LayoutOptions::callback(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return nullptr;
    if (auto* f = std::get_if<std::function<void()>>(&it->second)) return *f;
    return nullptr;
}

}  // namespace pimko
