#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pimko/toolkit/physics/BodyTemplates.h"

namespace platform {
class SymbolLibrary;
}

namespace pimko::physics {

// Which pixels of a picture, drawn at design size, a child sees: opacity of
// at least one half. Row by row from the top-left.
struct OpaqueMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> on;
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && on[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// The symbol rasterised at design size as the app draws it, mirrored left
// to right when asked. Empty when the symbol cannot be read.
OpaqueMask opaqueMask(platform::SymbolLibrary& lib, const std::string& symbol, bool mirrored);

bool insidePolygon(const DesignPolygon& p, double x, double y);

// How well an outline fits its picture, by pixel centres: the share of the
// opaque pixels inside the outline, and the share of the outline's pixels
// that are not opaque.
struct Fit {
    double covered = 0;
    double spill = 0;
};
Fit fitOf(const std::vector<DesignPolygon>& pieces, const OpaqueMask& mask);

}  // namespace pimko::physics
