#pragma once
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace pimko {

// The `options` record of a self-scaling piece: flags, offsets and the
// afterResize callback, by key.
class LayoutOptions {
public:
    // int so that whole-pixel offsets can be written as plain literals.
    using Value = std::variant<std::monostate, bool, int, double, std::string, std::function<void()>>;

    Value& operator[](const std::string& key) { return values_[key]; }
    void set(const std::string& key, Value v) { values_[key] = std::move(v); }
    bool has(const std::string& key) const { return values_.count(key) != 0; }

    // A step runs when its key holds a true value.
    bool isTrue(const std::string& key) const;
    // Offsets: missing, zero or non-numeric count as 0.
    double number(const std::string& key) const;
    int whole(const std::string& key) const;  // cut toward zero
    std::function<void()> callback(const std::string& key) const;

private:
    std::map<std::string, Value> values_;
};

}  // namespace pimko
