// The outlines traced from our art: shapes Box2D takes as they are, inside
// the bounds the games rely on, and fitting the pictures they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pimko/toolkit/physics/BodyTemplates.h"
#include "pimko/toolkit/physics/OutlineFit.h"
#include "platform/assets/SymbolLibrary.h"

namespace {

namespace physics = pimko::physics;

struct Bounds {
    const char* key;
    double x0, x1, y0, y1;
};
// Design pixels each outline keeps within.
const Bounds BOUNDS[] = {
    {"banana", 1, 131, 1, 86},     {"butter", 0, 96, 0, 79},
    {"cucumber", 0, 139, 0, 55},   {"egg", 0, 70, 0, 61},
    {"eggplant", 0, 133, 0, 50},   {"grapefruit", 0, 77, 0, 76},
    {"ham", 0, 110, 0, 79},        {"icecream", 0, 62, 0, 128},
    {"kiwi", 0, 73, 0, 58},        {"onion", 0, 88, 0, 61},
    {"orange", 0, 76, 0, 76},      {"shoe", 2, 91, 4, 145},
    {"spoon", 0, 80, 1, 117},      {"tomato", 0, 80, 0, 73},
    {"cielak", 1, 126, 1, 171},    {"cielakr", 1, 127, 1, 171},
    {"jumper_obstacle_cloud", 1, 159, 1, 110},
    {"latawiec", 0, 495, 0, 189},  {"latawiec_r", 1, 495, 0, 190},
    {"falcon", 0, 199, 0, 82},
};

TEST(TracedOutlines, EveryPieceIsConvexWoundRightAndInsideItsBounds) {
    ASSERT_EQ(physics::tracedOutlines().size(), std::size(BOUNDS));
    for (const auto& b : BOUNDS) {
        SCOPED_TRACE(b.key);
        const physics::Outline* o = physics::tracedOutline(b.key);
        ASSERT_NE(o, nullptr);
        ASSERT_FALSE(o->pieces.empty());
        for (std::size_t i = 0; i < o->pieces.size(); ++i) {
            const auto& p = o->pieces[i];
            SCOPED_TRACE("piece " + std::to_string(i));
            ASSERT_GE(p.size(), 3u);
            ASSERT_LE(p.size(), 8u);
            double sum = 0;
            for (std::size_t k = 0; k < p.size(); ++k) {
                auto a = p[k], c = p[(k + 1) % p.size()], d = p[(k + 2) % p.size()];
                sum += a.x * c.y - c.x * a.y;
                double turn = (c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x);
                EXPECT_GT(turn, 0) << "corner " << (k + 1) % p.size() << " does not turn the piece's way";
                EXPECT_GE(a.x, b.x0);
                EXPECT_LE(a.x, b.x1);
                EXPECT_GE(a.y, b.y0);
                EXPECT_LE(a.y, b.y1);
                EXPECT_GE(std::hypot(c.x - a.x, c.y - a.y), 0.5) << "edge from corner " << k;
            }
            EXPECT_GE(sum / 2, 1.0) << "area";
        }
    }
}

bool fits(const physics::Fit& f) { return f.covered >= 0.97 && f.spill <= 0.03; }

// Most of what a child sees is inside the body, and little of the body is
// empty air: an ingredient lands where it looks to land.
TEST(TracedOutlines, OutlinesCoverTheirPictures) {
    platform::SymbolLibrary lib(PIMKO_ASSET_DIR);
    for (const auto& o : physics::tracedOutlines()) {
        SCOPED_TRACE(o.key);
        physics::OpaqueMask mask = physics::opaqueMask(lib, o.symbol, o.mirrored);
        ASSERT_GT(mask.width, 0) << "no picture " << o.symbol;
        EXPECT_EQ(mask.width, o.width);
        EXPECT_EQ(mask.height, o.height);
        physics::Fit f = physics::fitOf(o.pieces, mask);
        EXPECT_TRUE(fits(f)) << "covers " << f.covered << " of the picture, " << f.spill << " of it is air";
    }
}

// The mirrored outlines fit the mirrored picture and not the picture itself.
TEST(TracedOutlines, MirroredKeysFitOnlyTheMirroredPicture) {
    platform::SymbolLibrary lib(PIMKO_ASSET_DIR);
    for (const char* key : {"cielakr", "latawiec_r"}) {
        SCOPED_TRACE(key);
        const physics::Outline* o = physics::tracedOutline(key);
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->mirrored);
        auto straight = physics::fitOf(o->pieces, physics::opaqueMask(lib, o->symbol, false));
        auto mirrored = physics::fitOf(o->pieces, physics::opaqueMask(lib, o->symbol, true));
        EXPECT_TRUE(fits(mirrored));
        EXPECT_FALSE(fits(straight)) << straight.covered << ", " << straight.spill;
    }
}

}  // namespace
