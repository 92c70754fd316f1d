#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace pimko {

// Debug output of nested values; does nothing to how the app behaves.
class Trace {
public:
    Trace() = delete;

    // One line per property to stderr, "key: value", indented by level tabs,
    // each followed by the lines of that property's own properties.
    static void object(const nlohmann::json& value, int level = 0);
    // The same lines joined with no separators.
    static std::string traceObjectToString(const nlohmann::json& value, int level = 0);

    // Our hosts have no scripting console to hand these to.
    template <typename... Args>
    static void external(Args&&...) {}
};

}  // namespace pimko
