// The catcher at every stage size: its world is in design units, so an
// item falls, bounces off a rim and lands in the bowl alike on every
// screen; and 1280x720 plays exactly as it did when the world was counted
// in stage pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CatcherApp.h"
#include "pimko/Config.h"

using pimko::Config;

namespace {

// Body position (world units) and angle this many updates after the drop.
constexpr int kSampleFrames[] = {1, 5, 10, 20, 30, 45, 60};
struct Sample {
    float x, y, angle;
};
// An item put at rest (dx, dy) design pixels from the cook's top-left
// corner, the bowl at the middle of the stage.
struct Drop {
    const char* name;
    double dx, dy;
    Sample at[7];  // {0, 0, 0} once gone
    int gone;      // the update in which it went, or -1
    double points;
};

// Recorded at 1280x720 before the world moved to design units: a free
// fall left of the bowl and one right of it, off the left rim, into the
// bowl (three right ones and the spoon).
const Drop kRecorded[] = {
    {"banana", -400, -300, {{2.81249976, 3.76111126, 0}, {2.81249976, 3.91666651, 0}, {2.81249976, 4.36111116, 0}, {2.81249976, 6.08333349, 0}, {2.81249976, 8.91666698, 0}, {2.81249976, 15.2499981, 0}, {0, 0, 0}}, 58, 0},
    {"shoe", 300, -500, {{24.6875, -2.48888898, 0}, {24.6875, -2.33333325, 0}, {24.6875, -1.88888884, 0}, {24.6875, -0.166666508, 0}, {24.6875, 2.66666746, 0}, {24.6875, 9, 0}, {24.6875, 17.8333302, 0}}, -1, 0},
    {"orange", 20, -120, {{15.9375, 9.38611221, 0}, {15.9375, 9.54166794, 0}, {15.9375, 9.98611259, 0}, {15.9375, 11.708334, 0}, {15.9375, 14.5416698, 0}, {14.1216354, 17.983839, -0.00181022834}, {10.2352362, 21.2035675, -0.00181023183}}, -1, 0},
    {"orange", 175, -120, {{20.78125, 9.38611221, 0}, {20.78125, 9.54166794, 0}, {20.78125, 9.98611259, 0}, {20.78125, 11.708334, 0}, {20.78125, 14.5416698, 0}, {0, 0, 0}, {0, 0, 0}}, 45, 0.5},
    {"egg", 110, -150, {{18.75, 8.44861126, 0}, {18.75, 8.60416698, 0}, {18.75, 9.04861164, 0}, {18.75, 10.770834, 0}, {18.75, 13.604167, 0}, {0, 0, 0}, {0, 0, 0}}, 45, 0.5},
    {"icecream", 60, -200, {{17.1875, 6.88611126, 0}, {17.1875, 7.04166698, 0}, {17.1875, 7.48611164, 0}, {17.1875, 9.20833397, 0}, {17.1875, 12.041667, 0}, {0, 0, 0}, {0, 0, 0}}, 44, 0.5},
    {"spoon", 90, -180, {{18.125, 7.51111078, 0}, {18.125, 7.66666651, 0}, {18.125, 8.11111164, 0}, {18.125, 9.83333397, 0}, {18.125, 12.666667, 0}, {0, 0, 0}, {0, 0, 0}}, 43, 0},
};

struct Size {
    int w, h;
};
const Size kSizes[] = {{800, 480},   {1280, 720},  {1920, 1080}, {2048, 1536},
                       {2400, 1080}, {2560, 1440}, {3840, 2160}};

struct Fall {
    std::vector<platform::Point> at;  // design pixels from the cook's corner
    std::vector<float> angle;
    std::vector<Sample> raw;
    int gone = -1;
    bool caught = false;
    double points = 0;
};

class CatcherSizes : public CatcherApp {
protected:
    // The game at w x h with nothing dropping but the test's item; the
    // world steps only when the test updates it.
    void still(int w, int h) {
        startGame(w, h);
        b2d().pause();
        ctx_->random().seed(5);
    }
    Fall fall(const Drop& d) {
        Fall f;
        auto& s = screen();
        const double unit = 32 * Config::SCALE_RATIO;
        const double cx = s.cook->x(), cy = s.cook->y();
        auto item = drop(d.name, (cx + d.dx * Config::SCALE_RATIO) / unit, (cy + d.dy * Config::SCALE_RATIO) / unit);
        EXPECT_TRUE(item) << d.name;
        if (!item) return f;
        int frame = 0;
        for (int n : kSampleFrames) {
            for (; frame < n; ++frame) {
                const double had = s.points;
                const bool collided = item->collided;
                b2d().update();
                if (f.gone < 0 && !item->parent()) {
                    f.gone = frame + 1;
                    f.caught = item->collided || collided || s.points != had;
                }
            }
            if (item->body) {
                const b2Vec2 p = item->body->GetPosition();
                f.raw.push_back({p.x, p.y, item->body->GetAngle()});
                f.at.push_back({(p.x * unit - cx) / Config::SCALE_RATIO, (p.y * unit - cy) / Config::SCALE_RATIO});
                f.angle.push_back(item->body->GetAngle());
            } else {
                f.raw.push_back({0, 0, 0});
            }
        }
        f.points = s.points;
        return f;
    }
};

TEST_F(CatcherSizes, TheRecordedDropsAt1280x720AreUnchanged) {
    for (const Drop& d : kRecorded) {
        still(1280, 720);
        const Fall f = fall(d);
        ASSERT_EQ(f.raw.size(), std::size(d.at)) << d.name;
        for (std::size_t i = 0; i < f.raw.size(); ++i) {
            EXPECT_FLOAT_EQ(f.raw[i].x, d.at[i].x) << d.name << " " << d.dx << " #" << i;
            EXPECT_FLOAT_EQ(f.raw[i].y, d.at[i].y) << d.name << " " << d.dx << " #" << i;
            EXPECT_FLOAT_EQ(f.raw[i].angle, d.at[i].angle) << d.name << " " << d.dx << " #" << i;
        }
        EXPECT_EQ(f.gone, d.gone) << d.name << " " << d.dx;
        EXPECT_EQ(f.points, d.points) << d.name << " " << d.dx;
    }
}

class CatcherAtSize : public CatcherSizes, public testing::WithParamInterface<Size> {};

// The same drops from the same place over the bowl follow the same path
// in design pixels as at 1280x720 and are caught in the same update. (An
// item that misses leaves at the stage's own bottom, which is not the same
// place on every stage.)
TEST_P(CatcherAtSize, TheSameDropFallsTheSameWayInDesignPixels) {
    const auto [w, h] = GetParam();
    for (const Drop& d : kRecorded) {
        still(1280, 720);
        const Fall want = fall(d);
        still(w, h);
        const Fall got = fall(d);
        const std::size_t n = std::min(want.at.size(), got.at.size());
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(got.at[i].x, want.at[i].x, 1.5) << w << "x" << h << " " << d.name << " " << d.dx << " #" << i;
            EXPECT_NEAR(got.at[i].y, want.at[i].y, 1.5) << w << "x" << h << " " << d.name << " " << d.dx << " #" << i;
            EXPECT_NEAR(got.angle[i], want.angle[i], 1e-3) << w << "x" << h << " " << d.name << " #" << i;
        }
        EXPECT_EQ(got.caught, want.caught) << w << "x" << h << " " << d.name << " " << d.dx;
        if (want.caught) {
            EXPECT_EQ(got.gone, want.gone) << w << "x" << h << " " << d.name << " " << d.dx;
        }
        EXPECT_EQ(got.points, want.points) << w << "x" << h << " " << d.name << " " << d.dx;
    }
}

// An item dropped as the game drops it, from just above the stage, takes
// as many updates at every size to fall the same number of design pixels.
TEST_P(CatcherAtSize, AnItemFromTheTopTakesTheSameTimeToFall) {
    const auto [w, h] = GetParam();
    auto updatesTo = [this](int sw, int sh, double designY) {
        still(sw, sh);
        b2d().createNewIngredient();
        EXPECT_EQ(b2d().ingredients.size(), 1u);
        if (b2d().ingredients.empty()) return -1;
        auto item = b2d().ingredients.back();
        const double start = item->body->GetPosition().y * 32;
        EXPECT_NEAR(start, -1.2 * item->height() / Config::SCALE_RATIO, 1e-3);
        int n = 0;
        while (item->body && item->body->GetPosition().y * 32 - start < designY && n < 200) {
            b2d().update();
            ++n;
        }
        return n;
    };
    for (double y : {100.0, 300.0, 500.0}) EXPECT_EQ(updatesTo(w, h, y), updatesTo(1280, 720, y)) << w << "x" << h << " " << y;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CatcherAtSize, testing::ValuesIn(kSizes), [](const auto& info) {
    return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
});

}  // namespace
