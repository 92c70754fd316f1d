/*
 * Flattens a nested JSON value into indented text lines through one recursive walk, whose callback
 * either prints each line or appends it to a string.
 */
#include "pimko/toolkit/utils/Trace.h"

#include <cstdio>
#include <functional>

namespace pimko {

namespace {

std::string valueText(const nlohmann::json& v) {
    // Taken out directly because dump() would put quotes around a string.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_object()) return "[object]";
    if (v.is_array()) return "[array]";
    return v.dump();
}

// Visits every property depth first: its line, then its own properties.
void walk(const nlohmann::json& value, int level, const std::function<void(const std::string&)>& line) {
    // Ends the recursion: a scalar has no properties, so a scalar passed at the top gives no
    // output.
    if (!value.is_structured()) return;
    std::string indent(static_cast<std::size_t>(level < 0 ? 0 : level), '\t');
    std::size_t index = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++index) {
        std::string key = value.is_object() ? it.key() : std::to_string(index);
        // {"a":{"b":1}} at level 0 gives "a: [object]", then a tab and "b: 1".
        line(indent + key + ": " + valueText(*it));
        walk(*it, level + 1, line);
    }
}

}  // namespace

void Trace::object(const nlohmann::json& value, int level) {
    walk(value, level, [](const std::string& l) { std::fprintf(stderr, "%s\n", l.c_str()); });
}

std::string Trace::traceObjectToString(const nlohmann::json& value, int level) {
    std::string out;
    walk(value, level, [&out](const std::string& l) { out += l; });
    return out;
}

}  // namespace pimko
