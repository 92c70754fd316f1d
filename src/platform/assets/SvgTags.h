#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One start tag of an SVG document.
struct SvgTag {
    std::string name;
    // Presentation attributes, then the declarations of a style attribute.
    std::vector<std::pair<std::string, std::string>> attrs;
    int line = 1;

    std::optional<std::string> get(const std::string& key) const {
        for (const auto& [k, v] : attrs)
            if (k == key) return v;
        return std::nullopt;
    }
};

std::string trimSpace(const std::string& s);

// Start tags in document order. Comments, declarations and end tags are
// skipped. A hand scan rather than std::regex: long path data would make
// the recursive regex engine run out of stack.
std::vector<SvgTag> scanSvgTags(const std::string& text);

// Gradients SDL_image's reader would draw past the end of: it gives each
// <stop> to the gradient opened last and reads 256 stops of a gradient that
// has one. A gradient without stops of its own takes those of the gradient
// it inherits from. One "line N: ..." entry per faulty gradient.
std::vector<std::string> svgGradientFaults(const std::vector<SvgTag>& tags);

}  // namespace platform
