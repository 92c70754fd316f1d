/*
 * Measures how well an outline's polygons match the picture they were traced from. opaqueMask
 * samples the picture's alpha into one flag per pixel; fitOf then tests the same pixel centres
 * against the pieces through insidePolygon and turns the counts into shares. Pieces and mask must
 * use the same frame, design pixels from the top-left corner, and the same mirroring.
 */
#include "pimko/toolkit/physics/OutlineFit.h"

#include "platform/assets/SymbolLibrary.h"
#include "platform/display/Texture.h"

namespace pimko::physics {

OpaqueMask opaqueMask(platform::SymbolLibrary& lib, const std::string& symbol, bool mirrored) {
    OpaqueMask m;
    auto tex = lib.raster(symbol, 1, 1.0);
    if (!tex || tex->pixelWidth() <= 0 || tex->pixelHeight() <= 0) return m;
    m.width = tex->pixelWidth();
    m.height = tex->pixelHeight();
    m.on.assign(std::size_t(m.width) * std::size_t(m.height), 0);
    const auto& r = tex->localRect();
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            // Mirroring changes only the column that is read: in a picture 10 wide, x = 0 samples
            // column 9.
            int sx = mirrored ? m.width - 1 - x : x;
            double lx = r.x + (sx + 0.5) * r.w / m.width;
            double ly = r.y + (y + 0.5) * r.h / m.height;
            m.on[std::size_t(y) * std::size_t(m.width) + std::size_t(x)] = tex->alphaAt(lx, ly) >= 0.5;
        }
    return m;
}

bool insidePolygon(const DesignPolygon& p, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const auto& a = p[i];
        const auto& b = p[j];
        // Even-odd rule: each edge crossing this row to the right of the point flips the answer.
        // Comparing both ends with the same strict test counts a shared corner once and skips
        // level edges, which would divide by zero.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

Fit fitOf(const std::vector<DesignPolygon>& pieces, const OpaqueMask& mask) {
    long opaque = 0, covered = 0, inside = 0, spill = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            bool in = false;
            for (const auto& p : pieces)
                if (!p.empty() && insidePolygon(p, x + 0.5, y + 0.5)) {
                    in = true;
                    // Pieces may overlap; a pixel counts once however many hold it.
                    break;
                }
            bool on = mask.at(x, y);
            opaque += on;
            covered += on && in;
            inside += in;
            spill += in && !on;
        }
    Fit f;
    f.covered = opaque ? double(covered) / double(opaque) : 0;
    // An outline that holds no pixel centre gets the worst score, covered 0 and spill 1.
    f.spill = inside ? double(spill) / double(inside) : 1;
    return f;
}

}  // namespace pimko::physics
