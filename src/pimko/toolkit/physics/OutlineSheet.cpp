/*
 * Builds a picture for checking an outline by eye: the symbol below, its pieces drawn above in the
 * same design pixels, and both scaled together by their container.
 */
#include "pimko/toolkit/physics/OutlineSheet.h"

#include "platform/display/Bitmap.h"
#include "platform/display/Container.h"
#include "platform/display/Shape.h"

namespace pimko::physics {

std::shared_ptr<platform::DisplayObject> outlineOverPicture(const Outline& o, double zoom) {
    auto box = std::make_shared<platform::Container>();
    box->name = std::string("outline_") + o.key;
    auto pic = platform::Bitmap::fromSymbol(o.symbol);
    if (o.mirrored) {
        // The flip about x = 0 puts the picture at -width to 0; moving it by the width brings it
        // back under the pieces.
        pic->setScaleX(-1);
        pic->setX(o.width);
    }
    box->addChild(pic);
    auto lines = std::make_shared<platform::Shape>();
    auto& g = lines->graphics;
    // Alternating colours tell neighbouring pieces apart.
    const unsigned colours[] = {0x2E6BE6, 0xE6392E, 0x1FA34A, 0xB03FD0};
    int i = 0;
    for (const auto& p : o.pieces) {
        if (p.size() < 3) continue;
        unsigned c = colours[i++ % 4];
        g.beginFill(c, 0.18);
        g.moveTo(p[0].x, p[0].y);
        for (std::size_t k = 1; k < p.size(); ++k) g.lineTo(p[k].x, p[k].y);
        g.endFill();
        // Divided by zoom because the container scales lines too, so edges stay 1.2 wide at every
        // zoom.
        g.lineStyle(1.2 / zoom, c, 0.95);
        // Starting at the last corner closes the edge without a separate final line.
        g.moveTo(p.back().x, p.back().y);
        for (const auto& q : p) g.lineTo(q.x, q.y);
        g.lineStyle(0);
    }
    box->addChild(lines);
    box->setScale(zoom);
    return box;
}

}  // namespace pimko::physics
