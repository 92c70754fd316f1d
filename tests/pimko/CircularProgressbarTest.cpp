// The progress ring in both modes, drawn by the software renderer and read
// back pixel by pixel, and its animations on virtual time.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pimko/Config.h"
#include "pimko/toolkit/display/CircularProgressbar.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/driver/Canvas.h"
#include "platform/driver/Dump.h"

namespace {

namespace fs = std::filesystem;
using pimko::CircularProgressbar;
using platform::Bitmap;

constexpr double PI = 3.14159265358979323846;

// A fully opaque white ring, 100 x 100: radius 35, 20 thick.
std::string ringSvg(const char* viewBox, int c) {
    // Radius 35 with a stroke of 20 covers 25 to 45 from the centre. The view box and c go
    // together: "-50 -50 100 100" with 0 puts the symbol's origin at the ring's centre, "0 0 100
    // 100" with 50 at its top left corner.
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"") + viewBox +
           "\"><circle cx=\"" + std::to_string(c) + "\" cy=\"" + std::to_string(c) +
           "\" r=\"35\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"20\"/></svg>";
}

// A ring revealed through the wedge, as the game's wheels and buttons use it.
class MaskedRing : public CircularProgressbar {
public:
    // centred: the art's origin is its centre and the centre is given.
    MaskedRing(const std::string& symbol, bool centred) {
        ring = Bitmap::fromSymbol(symbol);
        ring->name = "filled_circle";
        addChild(ring);
        circle_options.to_mask = ring;
        // Without this, the centre is taken from the component's size, which is right only for art
        // whose origin is its corner.
        if (centred) circle_options.cx = circle_options.cy = 0;
        circle_options.callback = [this] { ++completions; };
        circle_options.before = [this] { ++starts; };
    }
    std::shared_ptr<Bitmap> ring;
    int completions = 0, starts = 0;
};

class CircularProgressbarTest : public ::testing::Test {
protected:
    static constexpr int W = 320, H = 240;
    static constexpr double CX = 160, CY = 120;  // where every ring's centre lands

    void SetUp() override {
        dir = fs::temp_directory_path() / ("pimko-ring-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "symbols");
        std::ofstream(dir / "symbols" / "ring_centred.svg") << ringSvg("-50 -50 100 100", 0);
        std::ofstream(dir / "symbols" / "ring_corner.svg") << ringSvg("0 0 100 100", 50);
        ctx = std::make_unique<platform::Context>(platform::Context::Options{dir, {}, W, H, 1});
    }
    void TearDown() override {
        ctx.reset();
        canvas.reset();
        pimko::Config::reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::shared_ptr<MaskedRing> masked(bool centred = true) {
        auto r = std::make_shared<MaskedRing>(centred ? "ring_centred" : "ring_corner", centred);
        // The corner variant moves up and left by half the ring's 100 pixels, to (110, 70), so
        // both variants centre on (160, 120) and share the same sample points.
        r->setPosition(centred ? CX : CX - 50, centred ? CY : CY - 50);
        ctx->stage().addChild(r);
        return r;
    }
    void wait(std::int64_t ms) { ctx->scheduler().advance(ms); }
    void frame() { ctx->scheduler().advanceFrame(); }

    // Draws the whole stage afresh and reads one pixel from the canvas surface. The flush makes
    // SDL carry out its queued drawing before the memory is read. Coordinates are cut down to
    // whole pixels and have to lie inside the 320 x 240 canvas.
    SDL_Color pixel(double x, double y) {
        if (!canvas) canvas = std::make_unique<platform::Canvas>(W, H);
        EXPECT_TRUE(canvas->ok()) << SDL_GetError();
        platform::renderStage(ctx->stage(), canvas->renderer());
        SDL_RenderFlush(canvas->renderer().sdl());
        SDL_Surface* s = canvas->surface();
        const auto* row = static_cast<const Uint8*>(s->pixels) + static_cast<int>(y) * s->pitch;
        SDL_Color c{};
        SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[static_cast<int>(x)], s->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    // The stage point at a distance from the centre, at an angle in degrees
    // clockwise from 3 o'clock.
    static std::pair<double, double> polar(double r, double deg) {
        // Stage y grows downwards, so a positive angle turns clockwise and -90 is the top: radius
        // 35 at 45 degrees gives about (184.7, 144.7), at the bottom right.
        return {CX + r * std::cos(deg * PI / 180), CY + r * std::sin(deg * PI / 180)};
    }
    bool whiteAt(double r, double deg) {
        auto [x, y] = polar(r, deg);
        // 200 lies above the 128 of the grey square in the arc test, so that counts as dark.
        return pixel(x, y).r > 200;
    }
    // Which quadrants of the ring show, sampled mid-ring on the diagonals:
    // top right, bottom right, bottom left, top left.
    std::vector<bool> quadrants(double r = 35) {
        // Counted clockwise from the top, the samples sit at 0.125, 0.375, 0.625 and 0.875 of a
        // turn, and each turns white once the fraction passes it. So 0.1 shows none, 0.2 the
        // first, 0.5 two and 0.8 three.
        return {whiteAt(r, -45), whiteAt(r, 45), whiteAt(r, 135), whiteAt(r, 225)};
    }

    fs::path dir;
    std::unique_ptr<platform::Canvas> canvas;  // its textures go with the context, before it
    std::unique_ptr<platform::Context> ctx;
};

using Quadrants = std::vector<bool>;

TEST_F(CircularProgressbarTest, TheWedgeRevealsTheRingClockwiseFromTheTop) {
    struct Case {
        double fraction;
        Quadrants shown;
    };
    const Case cases[] = {{0.25, {true, false, false, false}},
                          {0.5, {true, true, false, false}},
                          {1, {true, true, true, true}}};
    for (bool centred : {true, false}) {
        SCOPED_TRACE(centred ? "origin at the centre, centre given" : "origin at the corner, centre from the size");
        ctx->stage().removeChildren();
        auto ring = masked(centred);
        EXPECT_EQ(quadrants(), (Quadrants{false, false, false, false})) << "nothing shows before an animation";
        int completions = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.fraction);
            ring->animateToPercent(c.fraction);
            wait(800);
            EXPECT_EQ(ring->completions, ++completions);
            EXPECT_DOUBLE_EQ(ring->getPercent(), c.fraction);
            EXPECT_EQ(platform::dumpEntry(*ring)["percent"].get<double>(), c.fraction);
            EXPECT_EQ(quadrants(), c.shown);
            // Only the ring shows: its hole and the space round it stay dark.
            EXPECT_FALSE(whiteAt(15, -45));
            // The ring ends at 45 and its hole at 25, so 15 and 49 lie off it. Both angles are
            // inside the wedge from the first case on, so it is the art and not the mask that
            // leaves them dark.
            EXPECT_FALSE(whiteAt(49, -80));
        }
        // The wedge's rim reaches past the ring's outer edge even between its corners.
        EXPECT_TRUE(whiteAt(44, -90 + 30));
    }
}

// No fraction makes the drawing grow: the wedge stays a hexagon at most,
// the arc one full circle.
TEST_F(CircularProgressbarTest, FractionsOutsideZeroToOneDrawAsTheNearestEnd) {
    struct Case {
        double fraction;
        double shown;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Finite values above 1 go to 1, but anything not finite goes to 0, and that includes plus
    // infinity.
    const Case cases[] = {{1e12, 1}, {1e6, 1}, {1.5, 1}, {-1, 0}, {-1e12, 0}, {std::nan(""), 0}, {inf, 0}, {-inf, 0}};
    auto ring = masked();
    auto bar = std::make_shared<CircularProgressbar>();
    ctx->stage().addChild(bar);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        for (bool animated : {true, false}) {
            // One component in each mode: the ring masks, the plain bar strokes an arc. The cast
            // gives both pointers one type for the list.
            for (CircularProgressbar* p : {static_cast<CircularProgressbar*>(ring.get()), bar.get()}) {
                if (animated) {
                    p->animateToPercent(c.fraction);
                    wait(800);
                } else {
                    p->setPercent(c.fraction);
                }
            }
            EXPECT_EQ(ring->getPercent(), c.shown);
            EXPECT_EQ(quadrants(), Quadrants(4, c.shown == 1));
            // Bounds the shape as well as the value: a sweep of 1e12 turns would look the same on
            // screen but would pile up points.
            for (const auto& fill : ring->canvas->graphics.fills()) EXPECT_LE(fill.pts.size(), 8u);
            EXPECT_EQ(bar->pos.value, 120 * c.shown);
            for (const auto& stroke : bar->canvas->graphics.strokes()) EXPECT_LE(stroke.pts.size(), 361u);
        }
    }
}

TEST_F(CircularProgressbarTest, ANewAnimationTakesOverFromWhereTheOldOneGot) {
    auto ring = masked();
    ring->animateToPercent(0.5);
    wait(400);
    const double reached = ring->getPercent();
    // Half the time has passed and more than 0.3 of the way to 0.5, so the easing is fast at
    // first; a linear run would be at 0.25.
    ASSERT_GT(reached, 0.3);
    ASSERT_LT(reached, 0.5);
    ring->animateToPercent(0.2);
    EXPECT_EQ(ring->starts, 2);
    double last = reached;
    frame();
    EXPECT_LT(ring->getPercent(), reached) << "turns back at once";
    EXPECT_GT(ring->getPercent(), 0.2) << "from where it got, not from 0";
    // Every frame must go down or stand still. The limit of 5000 ends the loop if no completion
    // comes.
    while (ring->completions == 0 && ctx->scheduler().now() < 5000) {
        EXPECT_LE(ring->getPercent(), last);
        last = ring->getPercent();
        frame();
    }
    // The replacement gets a full 800 ms of its own from the take-over at 400. Had the first
    // animation lived on, its callback at 800 would have ended the loop early.
    EXPECT_EQ(ctx->scheduler().now(), 400 + 800);
    EXPECT_DOUBLE_EQ(ring->getPercent(), 0.2);
    wait(2000);
    EXPECT_EQ(ring->completions, 1) << "the animation that was taken over never completes";
    EXPECT_EQ(quadrants(), (Quadrants{true, false, false, false}));
}

TEST_F(CircularProgressbarTest, RemoveTweensStopsWhereTheRingGot) {
    auto ring = masked();
    ring->animateToPercent(1);
    wait(300);
    const double reached = ring->getPercent();
    ASSERT_GT(reached, 0.5);
    ASSERT_LT(reached, 1);
    const auto drawn = ring->canvas->maskPolygons();
    EXPECT_EQ(&ring->removeTweens(), ring.get());
    wait(2000);
    EXPECT_EQ(ring->getPercent(), reached);
    EXPECT_EQ(ring->completions, 0);
    EXPECT_EQ(ring->canvas->maskPolygons().size(), drawn.size());
    EXPECT_EQ(ring->canvas->maskPolygons().front().size(), drawn.front().size());
    EXPECT_EQ(quadrants(), (Quadrants{true, true, true, false}));
    // Chained: the next animation starts from there.
    ring->removeTweens().animateToPercent(0.25);
    frame();
    EXPECT_LT(ring->getPercent(), reached);
    EXPECT_GT(ring->getPercent(), 0.25);
}

TEST_F(CircularProgressbarTest, ClearHidesTheRingAndTheNextAnimationGrowsFromZero) {
    auto ring = masked();
    ring->animateToPercent(0.8);
    wait(800);
    ASSERT_EQ(quadrants(), (Quadrants{true, true, true, false}));
    ring->clear();
    EXPECT_EQ(ring->getPercent(), 0);
    // Both have to go back to zero. Were pos.value still at 96, for 0.8, the next animation would
    // shrink towards 0.1 and the check after one frame would find more than 0.1.
    EXPECT_EQ(ring->pos.value, 0);
    EXPECT_EQ(quadrants(), (Quadrants{false, false, false, false}));
    ring->animateToPercent(0.1);
    frame();
    EXPECT_GT(ring->getPercent(), 0);
    EXPECT_LT(ring->getPercent(), 0.1);
    wait(800);
    EXPECT_DOUBLE_EQ(ring->getPercent(), 0.1);
    EXPECT_EQ(quadrants(), (Quadrants{false, false, false, false})) << "0.1 stays short of the diagonal";
    // 0.1 of a turn is 36 degrees, so the wedge runs from -90 to -54: -70 is inside it and the
    // diagonal at -45 is not.
    EXPECT_TRUE(whiteAt(35, -90 + 20));
}

TEST_F(CircularProgressbarTest, ArcModeStrokesAWhiteRingInsideTheComponent) {
    // No to_mask: arc mode with every default, over a grey 200 x 200 square.
    auto bar = std::make_shared<CircularProgressbar>();
    auto square = std::make_shared<platform::Shape>();
    square->graphics.beginFill(0x808080);
    square->graphics.drawRect(0, 0, 200, 200);
    square->graphics.endFill();
    // Gives the bar its 200 x 200 size, from which the centre and radius come: 200 / 2 = 100, less
    // half of the 10 pixel line = 95.
    bar->addChild(square);
    bar->setPosition(CX - 100, CY - 100);
    ctx->stage().addChild(bar);
    EXPECT_EQ(bar->cx, 100);
    EXPECT_EQ(bar->cy, 100);
    EXPECT_EQ(bar->circle_options.radius, 95);  // half the width less half the line
    EXPECT_EQ(bar->getChildAt(bar->numChildren() - 1), bar->canvas);

    struct Case {
        double fraction;
        Quadrants shown;
    };
    const Case cases[] = {{0.25, {true, false, false, false}}, {1, {true, true, true, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        bar->animateToPercent(c.fraction);
        wait(800);
        EXPECT_DOUBLE_EQ(bar->pos.value, 120 * c.fraction);
        // The centre line at radius 95, 10 pixels thick: white from 90 to 100.
        for (double r : {91.5, 95.0, 98.5}) EXPECT_EQ(quadrants(r), c.shown) << "at radius " << r;
        for (double r : {87.5, 102.5}) EXPECT_EQ(quadrants(r), (Quadrants{false, false, false, false})) << r;
        // 102.5 at 45 degrees is about 72.5 across and down from the centre, still on the square,
        // whose 0x80 grey reads as 128.
        auto [x, y] = polar(102.5, 45);
        EXPECT_NEAR(pixel(x, y).r, 128, 2) << "the square shows round the ring";
    }
    // The full circle, one straight segment per degree.
    ASSERT_EQ(bar->canvas->graphics.strokes().size(), 1u);
    // 360 segments need 361 points, the last falling on the first. A single stroke means the
    // quarter arc was cleared before the full one was drawn.
    EXPECT_EQ(bar->canvas->graphics.strokes()[0].pts.size(), 361u);
}

}  // namespace
