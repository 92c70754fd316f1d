#pragma once
#include <cstddef>
#include <optional>
#include <vector>

namespace pimko {

// Copies of arrays and random picks from them.
class Utilities {
public:
    Utilities() = delete;

    // A shallow copy, same elements in the same order.
    template <typename T>
    static std::vector<T> copyArray(const std::vector<T>& array) {
        return array;
    }

    // A uniformly drawn element; empty for an empty array. The array is not changed.
    template <typename T>
    static std::optional<T> drawFromArray(const std::vector<T>& array) {
        if (array.empty()) return std::nullopt;
        return array[randomIndex(array.size())];
    }

private:
    // randRange(0, length - 1), kept inside 0 .. length - 1.
    static std::size_t randomIndex(std::size_t length);
};

}  // namespace pimko
