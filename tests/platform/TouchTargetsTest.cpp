// Hit areas grown for fingers round small touch targets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Context.h"
#include "platform/display/Container.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/TouchTargets.h"

namespace {

using namespace platform;

// Builds a filled rectangle drawn from its own origin and placed by its position, so x, y, w and h
// are in the parent's units. Boxes added later are drawn on top, which makes the order of calls
// part of each scene. The parent keeps the shape, so callers may ignore the result.
std::shared_ptr<Shape> box(Container& parent, const std::string& n, double x, double y, double w, double h,
                           bool target) {
    auto s = std::make_shared<Shape>();
    s->name = n;
    s->graphics.beginFill(0xffffff);
    s->graphics.drawRect(0, 0, w, h);
    s->graphics.endFill();
    s->setPosition(x, y);
    // A box that is no target still takes presses on its own drawing; it just has no grown area.
    s->touchTarget = target;
    parent.addChild(s);
    return s;
}

// On a 400x300 stage with a 60 px minimum: a plain backdrop; small targets
// a (100,100 20x20) and b (150,100 20x20) 30 px apart; big (250,50
// 100x100), already larger than the minimum; corner (0,0 20x20); and p
// (100,200 20x20) with q (115,205 20x20) drawn over its edge.
class TouchTargets : public ::testing::Test {
public:
    std::unique_ptr<Context> ctx;
    // These are replaced by each SetUp, so a pointer copied from an earlier scene does not belong
    // to the current stage.
    std::shared_ptr<Shape> backdrop, a, b, big, corner, p, q;

    void SetUp() override {
        Context::Options o;
        // The scene is made of shapes alone and needs no assets.
        o.assetDir = "/nonexistent";
        o.width = 400;
        o.height = 300;
        ctx = std::make_unique<Context>(o);
        Stage& s = ctx->stage();
        // With 60 as the minimum, a 20x20 box wants 20 more pixels on each side: a, drawn from 100
        // to 120, would reach from 80 to 140.
        s.minTargetSize = 60;
        backdrop = box(s, "backdrop", 0, 0, 400, 300, false);
        a = box(s, "a", 100, 100, 20, 20, true);
        b = box(s, "b", 150, 100, 20, 20, true);
        big = box(s, "big", 250, 50, 100, 100, true);
        corner = box(s, "corner", 0, 0, 20, 20, true);
        p = box(s, "p", 100, 200, 20, 20, true);
        q = box(s, "q", 115, 205, 20, 20, true);
    }
    void TearDown() override { ctx.reset(); }
    Stage& stage() { return ctx->stage(); }
    // An object without a name is reported as the stage, which works because every box here is
    // given one.
    static std::string nameOf(const DisplayObject* o) { return o ? (o->name.empty() ? "stage" : o->name) : "none"; }
};

// Each case is checked twice, by asking hitTarget and by sending a real press and release, so that
// the query and the click cannot drift apart.
TEST_F(TouchTargets, APressLandsOnTheNearestTargetWhoseGrownAreaHoldsIt) {
    struct Case {
        const char* name;
        // It gets the fixture itself and changes the fresh scene before the press; nullptr leaves
        // the scene as SetUp built it.
        std::function<void(TouchTargets&)> setup;
        double x, y;
        const char* target;
    };
    // The positions sit close to the limits. The gap between a and b runs from 120 to 150 and is
    // split at 135, so 134 goes to a and 136 to b. At x = 97 both p and q could claim the press,
    // but p's drawing is 3 px away and q's 18.
    const Case cases[] = {
        {"on a's drawing", nullptr, 110, 110, "a"},
        {"just left of a's drawing", nullptr, 85, 110, "a"},
        {"just below a's drawing", nullptr, 110, 138, "a"},
        {"beyond a's grown area", nullptr, 79, 110, "backdrop"},
        {"a's side of the gap to b", nullptr, 134, 110, "a"},
        {"b's side of the gap to a", nullptr, 136, 110, "b"},
        {"just outside big: no growth there", nullptr, 245, 100, "backdrop"},
        {"the corner's area moved onto the stage", nullptr, 50, 50, "corner"},
        {"overlapping drawings: the one on top", nullptr, 117, 210, "q"},
        {"overlapping drawings: nearer p", nullptr, 97, 210, "p"},
        {"overlapping drawings: nearer q", nullptr, 138, 210, "q"},
        {"a switched off claims nothing", [](TouchTargets& t) { t.a->mouseEnabled = false; }, 85, 110, "backdrop"},
        {"a switched off leaves b the gap", [](TouchTargets& t) { t.a->mouseEnabled = false; }, 133, 110, "b"},
        {"a hidden claims nothing", [](TouchTargets& t) { t.a->setVisible(false); }, 85, 110, "backdrop"},
        {"no minimum: drawings alone", [](TouchTargets& t) { t.stage().minTargetSize = 0; }, 85, 110, "backdrop"},
        {"a veil drawn above takes its own presses",
         [](TouchTargets& t) { box(t.stage(), "veil", 0, 0, 130, 300, false); }, 85, 110, "veil"},
        {"a covered target leaves its neighbour the gap",
         [](TouchTargets& t) { box(t.stage(), "veil", 0, 0, 130, 300, false); }, 132, 110, "b"},
        {"a small target takes the gap up to a big one's drawing",
         [](TouchTargets& t) { box(t.stage(), "s", 215, 90, 20, 20, true); }, 248, 100, "s"},
        {"a big target keeps its drawing beside a small one",
         [](TouchTargets& t) { box(t.stage(), "s", 215, 90, 20, 20, true); }, 251, 100, "big"},
        {"a plain object is no target", [](TouchTargets& t) { t.a->touchTarget = false; }, 85, 110, "backdrop"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The scene is rebuilt for every case, so what one setup hides, switches off or adds does
        // not leak into the next.
        TearDown();
        SetUp();
        if (tc.setup) tc.setup(*this);
        EXPECT_EQ(nameOf(stage().hitTarget(tc.x, tc.y)), tc.target);
        // It stays empty if no click arrives, which matches none of the expected names and so
        // fails the case.
        std::string clicked;
        stage().addEventListener(events::CLICK, [&](Event& e) { clicked = nameOf(e.target); });
        stage().pointerDown(tc.x, tc.y);
        stage().pointerUp(tc.x, tc.y);
        EXPECT_EQ(clicked, tc.target);
    }
}

TEST_F(TouchTargets, GrownAreasReachTheMinimumWhereThereIsRoomAndNeverOverlap) {
    auto areas = touchAreas(stage());
    // The six are a, b, big, corner, p and q; the backdrop is no target and gets no area.
    ASSERT_EQ(areas.size(), 6u);
    // Looks a target's area up by address. A missing one is recorded as a failure and answered
    // with an empty area, so the remaining checks still run.
    auto of = [&](const DisplayObject& o) {
        for (auto& t : areas)
            if (t.target == &o) return t;
        ADD_FAILURE() << o.name << " has no area";
        return TouchArea{};
    };
    // a and b split their 30 px gap halfway; each keeps its full height.
    EXPECT_DOUBLE_EQ(of(*a).area.x, 80);
    // Grown alone, a would end at 140 and b would start at 130; they meet at 135, which leaves
    // each 55 px wide, less than the minimum.
    EXPECT_DOUBLE_EQ(of(*a).area.right(), 135);
    EXPECT_DOUBLE_EQ(of(*b).area.x, 135);
    EXPECT_DOUBLE_EQ(of(*b).area.right(), 190);
    EXPECT_DOUBLE_EQ(of(*a).area.h, 60);
    // Big keeps its drawing; the corner's area lies on the stage.
    EXPECT_FALSE(of(*big).grown);
    EXPECT_DOUBLE_EQ(of(*big).area.w, 100);
    // Centred on its drawing the area would run from -20 to 40; it is moved to 0 to 60 rather than
    // cut, so it keeps its full size.
    EXPECT_DOUBLE_EQ(of(*corner).area.x, 0);
    EXPECT_DOUBLE_EQ(of(*corner).area.w, 60);
    EXPECT_DOUBLE_EQ(of(*corner).area.h, 60);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const Rect& r = areas[i].area;
        const Rect& d = areas[i].drawn;
        // Sharing space with a neighbour may only take away from the grown margin, never from the
        // drawing itself.
        EXPECT_TRUE(r.x <= d.x && r.y <= d.y && r.right() >= d.right() && r.bottom() >= d.bottom())
            << areas[i].target->name << " lost part of its drawing";
        for (std::size_t j = i + 1; j < areas.size(); ++j) {
            const Rect& o = areas[j].area;
            const bool drawingsOverlap = d.x < areas[j].drawn.right() && areas[j].drawn.x < d.right() &&
                                         d.y < areas[j].drawn.bottom() && areas[j].drawn.y < d.bottom();
            if (drawingsOverlap) continue;  // p and q: the nearer drawing decides
            // The comparisons are strict, so areas that merely share an edge, like a and b at 135,
            // do not count as overlapping.
            EXPECT_FALSE(r.x < o.right() && o.x < r.right() && r.y < o.bottom() && o.y < r.bottom())
                << areas[i].target->name << " and " << areas[j].target->name;
        }
    }
}

// The box covers 200 to 220 on the stage, so its area should reach 30 px either side of 210, to
// 240: 238 hits and 241 misses. Were the minimum taken in the layer's own units, it would shrink
// to 30 stage pixels and 238 would miss too.
TEST_F(TouchTargets, ATargetInsideAScaledParentGrowsInStagePixels) {
    auto layer = std::make_shared<Container>();
    layer->setScale(0.5);
    layer->setPosition(200, 200);
    stage().addChild(layer);
    auto small = box(*layer, "small", 0, 0, 40, 40, true);  // 20x20 on the stage
    EXPECT_EQ(stage().hitTarget(200 + 10 + 28, 210), small.get());
    EXPECT_EQ(nameOf(stage().hitTarget(200 + 10 + 31, 210)), "backdrop");
}

}  // namespace
