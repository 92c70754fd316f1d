// Self-scaling pieces: the layout operations at three stage widths, the
// order of the steps, and when a piece stops listening to resizes.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "pimko/Config.h"
#include "pimko/toolkit/utils/Resizer.h"
#include "platform/Context.h"
#include "platform/display/Shape.h"

namespace {

using pimko::Config;
using pimko::Resizer;
using pimko::ResizerSprite;

// A filled rectangle from the origin, so the shape measures exactly w x h and a piece holding it
// has its position at the top left corner.
std::shared_ptr<platform::Shape> box(double w, double h) {
    auto s = std::make_shared<platform::Shape>();
    s->graphics.beginFill(0xff0000);
    s->graphics.drawRect(0, 0, w, h);
    s->graphics.endFill();
    return s;
}

// Builds a piece that is not yet on the stage. The position has to be set before adding, because a
// piece remembers its place when it is added; the options can still be filled in by the caller.
template <typename T = Resizer>
std::shared_ptr<T> piece(double x, double y, double w, double h) {
    auto p = std::make_shared<T>();
    p->setPosition(x, y);
    p->addChild(box(w, h));
    return p;
}

// There is no SetUp: each test calls openStage first, as ctx is null until then and stage() would
// have nothing to return.
class ResizerTest : public ::testing::Test {
protected:
    void TearDown() override {
        ctx.reset();
        Config::reset();
    }
    // A device of that size after the preload step has measured it.
    void openStage(int w, int h) {
        // Destroys the old context before the new one is built, which the assignment alone would
        // do the other way round.
        ctx.reset();
        ctx = std::make_unique<platform::Context>(platform::Context::Options{PIMKO_ASSET_DIR, "", w, h, 1});
        Config::REAL_STAGE_WIDTH = w;
        Config::REAL_STAGE_HEIGHT = h;
    }
    // The stage turns to another size, measured as the app does.
    void resizeStage(int w, int h) {
        // The sizes are stored first because resize() runs the listening pieces' handlers before
        // it returns, and a handler must not lay out from the old numbers.
        Config::REAL_STAGE_WIDTH = w;
        Config::REAL_STAGE_HEIGHT = h;
        ctx->stage().resize(w, h);
    }
    platform::Stage& stage() { return ctx->stage(); }

    std::unique_ptr<platform::Context> ctx;
};

// Compares with a small tolerance, since products with ratios such as 0.8 are not exact in binary.
template <typename T>
void expectLayout(const T& p, double x, double y, double sx, double sy) {
    EXPECT_NEAR(p.x(), x, 1e-9);
    EXPECT_NEAR(p.y(), y, 1e-9);
    EXPECT_NEAR(p.scaleX(), sx, 1e-9);
    EXPECT_NEAR(p.scaleY(), sy, 1e-9);
}

// ---- The operations at ratios 1, 1.5 and 0.8 -------------------------------

struct StageSize {
    int w, h;
};
// The widths divided by 1280 give the ratios 1, 1.5 and 0.8, and the heights keep the same
// proportion. The order matters: Layout entries in each case are matched to these by index.
constexpr std::array<StageSize, 3> kStages{{{1280, 720}, {1920, 1080}, {1024, 576}}};

struct Layout {
    double x, y, sx, sy;
};

// A piece authored at (200, 100), 100 x 50: ox 200, oy 100, orx 1080, oby 620.
struct OpCase {
    const char* name;
    // Runs before the piece is added to the stage, so it can set options and fields or add more
    // art.
    std::function<void(Resizer&)> setup;
    std::array<Layout, 3> at;  // on each of kStages
};

// The table is built on the first call, so it is ready whenever the instantiation below asks for
// it, whatever the order of static initialisation.
const std::vector<OpCase>& opCases() {
    static const std::vector<OpCase> cases{
        {"Width", [](Resizer& r) { r.options["width"] = true; },
         {{{200, 100, 1, 1}, {200, 100, 1.5, 1}, {200, 100, 0.8, 1}}}},
        {"Height", [](Resizer& r) { r.options["height"] = true; },
         {{{200, 100, 1, 1}, {200, 100, 1, 1.5}, {200, 100, 1, 0.8}}}},
        {"FromOriginalOnlyShrinks", [](Resizer& r) { r.options["proportional_from_original"] = true; },
         {{{200, 100, 1, 1}, {200, 100, 1, 1}, {200, 100, 0.8, 0.8}}}},
        {"FromOriginalOversize",
         [](Resizer& r) {
             // Lifts the cap at the original size: on the 1920 stage the scale becomes 1.5, where
             // the case above stays at 1.
             r.oversize = true;
             r.options["proportional_from_original"] = true;
         },
         {{{200, 100, 1, 1}, {200, 100, 1.5, 1.5}, {200, 100, 0.8, 0.8}}}},
        {"FromOriginalAdditional",
         [](Resizer& r) {
             r.options["proportional_from_original"] = true;
             // Added to the ratio on the smaller stages, 1 + 0.25 = 1.25 and 0.8 + 0.25 = 1.05, so
             // the sum may pass 1 even without oversize. At ratio 1.5 the scale stays at 1 and
             // nothing is added.
             r.options["proportional_from_original_additional"] = 0.25;
         },
         {{{200, 100, 1.25, 1.25}, {200, 100, 1, 1}, {200, 100, 1.05, 1.05}}}},
        // Stretched to the stage, then the larger scale (the height's) on both axes.
        {"Proportional", [](Resizer& r) { r.options["proportional"] = true; },
         {{{200, 100, 14.4, 14.4}, {200, 100, 21.6, 21.6}, {200, 100, 11.52, 11.52}}}},
        {"ScaleToFit", [](Resizer& r) { r.options["scale_to_fit"] = true; },
         {{{200, 100, 14.4, 14.4}, {200, 100, 21.6, 21.6}, {200, 100, 11.52, 11.52}}}},
        {"Left",
         [](Resizer& r) {
             // The remembered x is multiplied by the ratio and the offset added unscaled: 200 *
             // 1.5 + 7 = 307, and 200 * 0.8 + 7 = 167.
             r.options["align_left"] = true;
             r.options["align_left_offset"] = 7;
         },
         {{{207, 100, 1, 1}, {307, 100, 1, 1}, {167, 100, 1, 1}}}},
        {"LeftOffsetCutTowardZero",
         [](Resizer& r) {
             r.options["align_left"] = true;
             // Becomes -7, giving 200 - 7 = 193; rounding down would give 192.
             r.options["align_left_offset"] = -7.9;
         },
         {{{193, 100, 1, 1}, {293, 100, 1, 1}, {153, 100, 1, 1}}}},
        {"LeftNonNumericOffset",
         [](Resizer& r) {
             r.options["align_left"] = true;
             // A string counts as no offset even when it holds digits: x is 200 * 1.5 = 300, not
             // 312.
             r.options["align_left_offset"] = std::string("12");
         },
         {{{200, 100, 1, 1}, {300, 100, 1, 1}, {160, 100, 1, 1}}}},
        {"Top",
         [](Resizer& r) {
             // The same rule as for the left edge, on y: 100 * 1.5 + 7 = 157.
             r.options["align_top"] = true;
             r.options["align_top_offset"] = 7;
         },
         {{{200, 107, 1, 1}, {200, 157, 1, 1}, {200, 87, 1, 1}}}},
        {"Right",
         [](Resizer& r) {
             // Keeps the scaled distance from the right edge, then adds the offset: 1920 - 1080 *
             // 1.5 - 5 = 295. A negative offset moves the piece inwards.
             r.options["align_right"] = true;
             r.options["align_right_offset"] = -5;
         },
         {{{195, 100, 1, 1}, {295, 100, 1, 1}, {155, 100, 1, 1}}}},
        {"StickRight",
         [](Resizer& r) {
             // Ignores the remembered x and puts the piece's own right side on the stage edge:
             // 1280 - 100 + 3 = 1183, so a positive offset pushes it 3 pixels out.
             r.options["align_stick_right"] = true;
             r.options["align_stick_right_offset"] = 3;
         },
         {{{1183, 100, 1, 1}, {1823, 100, 1, 1}, {927, 100, 1, 1}}}},
        {"ExactRight", [](Resizer& r) { r.options["align_exact_right"] = true; },
         {{{200, 100, 1, 1}, {840, 100, 1, 1}, {-56, 100, 1, 1}}}},
        {"Bottom", [](Resizer& r) { r.options["align_bottom"] = true; },
         {{{200, 100, 1, 1}, {200, 150, 1, 1}, {200, 80, 1, 1}}}},
        {"ExactBottom",
         [](Resizer& r) {
             // The distance from the bottom is kept unscaled: 1080 - 620 + 4 = 464. On the 576
             // stage it is larger than the stage itself, so y goes negative: 576 - 620 + 4 = -40.
             // The exact right align works the same way on x.
             r.options["align_exact_bottom"] = true;
             r.options["align_exact_bottom_offset"] = 4;
         },
         {{{200, 104, 1, 1}, {200, 464, 1, 1}, {200, -40, 1, 1}}}},
        {"Center",
         [](Resizer& r) {
             // Half of what the piece leaves free, plus the offset: (1280 - 100) / 2 + 2.5 =
             // 592.5. Unlike the offset of the left align, this one keeps its fraction.
             r.options["align_center"] = true;
             r.options["align_center_offset_x"] = 2.5;
         },
         {{{592.5, 100, 1, 1}, {912.5, 100, 1, 1}, {464.5, 100, 1, 1}}}},
        {"CenterForcedWidth",
         [](Resizer& r) {
             // Stands in for the measured width of 100: (1280 - 300) / 2 = 490. The piece is not
             // stretched, so its scale stays 1.
             r.options["align_center"] = true;
             r.forced_width = 300;
         },
         {{{490, 100, 1, 1}, {810, 100, 1, 1}, {362, 100, 1, 1}}}},
        {"CenterForcedStageWidth",
         [](Resizer& r) {
             // Stands in for the real stage width, so the result no longer depends on the device:
             // (1000 - 100) / 2 = 450 on all three stages.
             r.options["align_center"] = true;
             r.forced_stage_width = 1000;
         },
         {{{450, 100, 1, 1}, {450, 100, 1, 1}, {450, 100, 1, 1}}}},
        {"CenterForcedBoth",
         [](Resizer& r) {
             // Both replacements together: (1000 - 300) / 2 = 350.
             r.options["align_center"] = true;
             r.forced_width = 300;
             r.forced_stage_width = 1000;
         },
         {{{350, 100, 1, 1}, {350, 100, 1, 1}, {350, 100, 1, 1}}}},
        {"Middle",
         [](Resizer& r) {
             // Centres on both axes, each with its own offset: x is (1280 - 100) / 2 + 1.5 = 591.5
             // and y is (720 - 50) / 2 - 2.5 = 332.5.
             r.options["align_middle"] = true;
             r.options["align_middle_offset_x"] = 1.5;
             r.options["align_middle_offset_y"] = -2.5;
         },
         {{{591.5, 332.5, 1, 1}, {911.5, 512.5, 1, 1}, {463.5, 260.5, 1, 1}}}},
        {"MiddleForced",
         [](Resizer& r) {
             // Each forced size replaces the measured one on its axis: (1280 - 300) / 2 = 490 and
             // (720 - 80) / 2 = 320.
             r.options["align_middle"] = true;
             r.forced_width = 300;
             r.forced_height = 80;
         },
         {{{490, 320, 1, 1}, {810, 500, 1, 1}, {362, 248, 1, 1}}}},
        {"VerticalMiddle",
         [](Resizer& r) {
             // Moves y only and shares the offset key of the full middle align: (720 - 50) / 2 + 6
             // = 341.
             r.options["align_vertical_middle"] = true;
             r.options["align_middle_offset_y"] = 6;
         },
         {{{200, 341, 1, 1}, {200, 521, 1, 1}, {200, 269, 1, 1}}}},
        // Scaling runs before aligning, so the aligns see the scaled piece.
        {"ScaledToCorner",
         [](Resizer& r) {
             // The corner comes from the remembered distances, not from the piece's size: 1920 -
             // 1080 * 1.5 = 300 and 1080 - 620 * 1.5 = 150.
             r.oversize = true;
             r.options["proportional_from_original"] = true;
             r.options["align_right"] = true;
             r.options["align_bottom"] = true;
         },
         {{{200, 100, 1, 1}, {300, 150, 1.5, 1.5}, {160, 80, 0.8, 0.8}}}},
        {"ScaledThenCentered",
         [](Resizer& r) {
             // Here the order shows: the piece is 150 wide when it is centred, so x is (1920 -
             // 150) / 2 = 885. Centred before scaling it would be 910.
             r.oversize = true;
             r.options["proportional_from_original"] = true;
             r.options["align_center"] = true;
         },
         {{{590, 100, 1, 1}, {885, 100, 1.5, 1.5}, {472, 100, 0.8, 0.8}}}},
        // 101 x 51 scaled: the middle uses the size cut to whole pixels.
        {"ScaledMiddleCutsSize",
         [](Resizer& r) {
             // Lies over the 100 x 50 box and sets the measured size. At 1.5 the piece is 151.5 x
             // 76.5, cut to 151 x 76: (1920 - 151) / 2 = 884.5 and (1080 - 76) / 2 = 502.
             r.addChild(box(101, 51));
             r.oversize = true;
             r.options["proportional_from_original"] = true;
             r.options["align_middle"] = true;
         },
         {{{589.5, 334.5, 1, 1}, {884.5, 502, 1.5, 1.5}, {472, 268, 0.8, 0.8}}}},
        {"UnknownKeysIgnored",
         [](Resizer& r) {
             r.options["align_everything"] = true;
             r.options["scale"] = 2;
         },
         {{{200, 100, 1, 1}, {200, 100, 1, 1}, {200, 100, 1, 1}}}},
    };
    return cases;
}

// Each run is one stage index with one case, so a failure names both the operation and the width.
class LayoutOperations : public ResizerTest, public ::testing::WithParamInterface<std::tuple<int, OpCase>> {};

TEST_P(LayoutOperations, PlacesAndScales) {
    const auto& [stageIndex, op] = GetParam();
    const StageSize s = kStages[static_cast<std::size_t>(stageIndex)];
    openStage(s.w, s.h);
    auto p = piece(200, 100, 100, 50);
    op.setup(*p);
    stage().addChild(p);
    stage().announceResize();

    const Layout& want = op.at[static_cast<std::size_t>(stageIndex)];
    // The ratio comes from the width alone; the height has no part in it.
    EXPECT_DOUBLE_EQ(p->ratio, s.w / 1280.0);
    expectLayout(*p, want.x, want.y, want.sx, want.sy);
}

// The range must match the size of kStages, and each case needs one layout per stage. A new stage
// means changing all three.
INSTANTIATE_TEST_SUITE_P(Ratios, LayoutOperations,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::ValuesIn(opCases())),
                         [](const auto& info) {
                             // Gives names such as Width_1920. GoogleTest accepts only letters,
                             // digits and underscores here and wants each name once, so case names
                             // in the table must keep to that.
                             return std::string(std::get<1>(info.param).name) + "_" +
                                    std::to_string(kStages[static_cast<std::size_t>(std::get<0>(info.param))].w);
                         });

// ---- Edge cases ------------------------------------------------------------

template <typename T>
void scaleToCorner(T& r) {
    r.oversize = true;
    r.options["proportional_from_original"] = true;
    r.options["align_right"] = true;
    r.options["align_bottom"] = true;
}

TEST_F(ResizerTest, RememberedAtAddingInWholePixels) {
    openStage(1920, 1080);
    // The right and bottom distances are measured in the 1280 x 720 design, not on the 1920 stage:
    // 1280 - 1179.7 = 100.3. The cut comes after the subtraction; starting from the already cut
    // 1179 would give 101.
    auto p = piece(1179.7, 99.4, 10, 10);
    stage().addChild(p);
    EXPECT_EQ(p->sw, 1920);
    EXPECT_EQ(p->sh, 1080);
    EXPECT_EQ(p->ox, 1179);
    EXPECT_EQ(p->oy, 99);
    EXPECT_EQ(p->orx, 100);  // 100.3 cut
    EXPECT_EQ(p->oby, 620);  // 620.6 cut
}

TEST_F(ResizerTest, RightEdgeScaledOrExact) {
    openStage(1920, 1080);
    auto scaled = piece(1180, 300, 50, 50);
    scaled->options["align_right"] = true;
    auto exact = piece(1180, 300, 50, 50);
    exact->options["align_exact_right"] = true;
    stage().addChild(scaled);
    stage().addChild(exact);
    ASSERT_EQ(scaled->orx, 100);
    stage().announceResize();

    // The same 100 pixels from the right edge are scaled to 100 * 1.5 = 150 by one align and kept
    // as they are by the other.
    EXPECT_DOUBLE_EQ(scaled->x(), 1920 - 150);
    EXPECT_DOUBLE_EQ(exact->x(), 1920 - 100);
}

TEST_F(ResizerTest, AlignRightMeasuresFromTheWidthAtAdding) {
    openStage(1280, 720);
    auto scaled = piece(1180, 300, 50, 50);
    scaled->options["align_right"] = true;
    auto exact = piece(1180, 300, 50, 50);
    exact->options["align_exact_right"] = true;
    stage().addChild(scaled);
    stage().addChild(exact);
    stage().announceResize();
    EXPECT_DOUBLE_EQ(scaled->x(), 1180);
    EXPECT_DOUBLE_EQ(exact->x(), 1180);

    // The stage grows after adding: only the exact align follows its edge.
    resizeStage(1920, 1080);
    // The new ratio is used with the stage width remembered at adding: 1280 - 100 * 1.5 = 1130.
    // The exact align reads the current width and lands at 1820.
    EXPECT_DOUBLE_EQ(scaled->x(), 1280 - 150);
    EXPECT_DOUBLE_EQ(exact->x(), 1920 - 100);
}

TEST_F(ResizerTest, ScaleToFitCoversTheStageHeightWhateverTheArtHeight) {
    // Wide art, so the height decides the scale; for every height the
    // stretched piece must not count as short of the stage by rounding.
    openStage(1280, 720);
    // At width 2000 the horizontal scale is 1280 / 2000 = 0.64, while 720 / h is at least 1, so
    // the height wins for each h.
    for (int h = 1; h <= 720; ++h) {
        auto p = piece(200, 100, 2000, h);
        p->options["scale_to_fit"] = true;
        stage().addChild(p);
        p->resizeHandler();
        ASSERT_NEAR(p->scaleY(), 720.0 / h, 1e-9) << "art height " << h;
        ASSERT_NEAR(p->height(), 720, 1e-6) << "art height " << h;
        // Taken off again so that 720 pieces do not pile up on the stage.
        stage().removeChild(p);
    }
}

TEST_F(ResizerTest, StickRightPlacesAgainAfterTheCallback) {
    openStage(1280, 720);
    auto p = piece(50, 10, 200, 40);
    auto art = std::static_pointer_cast<platform::Shape>(p->getChildAt(0));
    int calls = 0;
    p->options["align_stick_right"] = true;
    p->options["align_stick_right_offset"] = -10;
    // Makes the art 100 pixels wider after the first placing. It captures locals by reference, so
    // no resize may be announced after the test body ends.
    p->options["afterResize"] = [&] {
        ++calls;
        art->graphics.clear();
        art->graphics.beginFill(0xff0000);
        art->graphics.drawRect(0, 0, 300, 40);
        art->graphics.endFill();
    };
    stage().addChild(p);
    stage().announceResize();
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(p->width(), 300);
    // 970 is the place for the new width of 300; with the width from before the callback x would
    // be 1070.
    EXPECT_DOUBLE_EQ(p->x(), 1280 - 300 - 10);

    // A wider stage within the listening time: the current width counts.
    ctx->scheduler().advance(200);
    resizeStage(1920, 1080);
    EXPECT_EQ(calls, 2);
    EXPECT_DOUBLE_EQ(p->x(), 1920 - 300 - 10);
}

TEST_F(ResizerTest, AfterResizeSeesTheLayoutDone) {
    openStage(1920, 1080);
    auto p = piece(200, 100, 100, 50);
    p->oversize = true;
    p->options["proportional_from_original"] = true;
    p->options["align_bottom"] = true;
    // Start at values the layout does not produce, so the checks also fail if the callback is not
    // called.
    double seenScale = 0, seenY = 0;
    p->options["afterResize"] = [&] {
        seenScale = p->scaleX();
        seenY = p->y();
    };
    stage().addChild(p);
    stage().announceResize();
    EXPECT_DOUBLE_EQ(seenScale, 1.5);
    EXPECT_DOUBLE_EQ(seenY, 150);
}

TEST_F(ResizerTest, VerticalMiddleReadsTheMiddleOffset) {
    openStage(1280, 720);
    auto p = piece(200, 100, 100, 50);
    p->options["align_vertical_middle"] = true;
    p->options["align_middle_offset_y"] = 10.5;
    p->options["align_middle_offset_x"] = 99;  // not used: x stays
    // No such key is read; if it were, y would be far from the expected 345.5.
    p->options["align_vertical_middle_offset"] = 99;
    stage().addChild(p);
    stage().announceResize();
    EXPECT_DOUBLE_EQ(p->x(), 200);
    EXPECT_DOUBLE_EQ(p->y(), 360 - 25 + 10.5);
}

TEST_F(ResizerTest, LaysOutOnlyOnAnAnnouncedResize) {
    openStage(1920, 1080);
    auto p = piece(200, 100, 100, 50);
    p->options["align_exact_right"] = true;
    stage().addChild(p);
    // Adding only remembers the position; the align waits for a resize.
    EXPECT_DOUBLE_EQ(p->x(), 200);
    // Or when the handler is called directly.
    p->resizeHandler();
    EXPECT_DOUBLE_EQ(p->x(), 840);
}

TEST_F(ResizerTest, ResizerStopsListening500msAfterTheFirstHandledResize) {
    openStage(1280, 720);
    auto p = piece(200, 100, 100, 50);
    p->options["align_exact_right"] = true;
    stage().addChild(p);
    stage().announceResize();
    ASSERT_TRUE(p->listeningToResize());

    // Still within the 500 ms: handled, but the deadline does not move.
    ctx->scheduler().advance(400);
    resizeStage(1920, 1080);
    EXPECT_DOUBLE_EQ(p->x(), 840);

    // 501 ms after the first handled resize. Had the second one at 400 ms moved the deadline, the
    // piece would listen until 900.
    ctx->scheduler().advance(101);
    EXPECT_FALSE(p->listeningToResize());
    resizeStage(1024, 576);
    // A handled resize would have moved x to 1024 - 1080 = -56.
    EXPECT_DOUBLE_EQ(p->x(), 840);
}

TEST_F(ResizerTest, SpriteKeepsHandlingWhenToldTo) {
    openStage(1280, 720);
    auto keeps = piece<ResizerSprite>(200, 100, 100, 50);
    // Only this sprite is told to stay; the other keeps the default and stops 500 ms after its
    // first handled resize, as a Resizer does.
    keeps->remove_resize_handler = false;
    keeps->options["align_exact_right"] = true;
    auto stops = piece<ResizerSprite>(200, 100, 100, 50);
    stops->options["align_exact_right"] = true;
    stage().addChild(keeps);
    stage().addChild(stops);
    stage().announceResize();

    ctx->scheduler().advance(1000);
    resizeStage(1920, 1080);
    EXPECT_DOUBLE_EQ(keeps->x(), 840);
    // Still the place from the 1280 stage, 1280 - 1080 = 200.
    EXPECT_DOUBLE_EQ(stops->x(), 200);

    ctx->scheduler().advance(5000);
    resizeStage(1024, 576);
    EXPECT_DOUBLE_EQ(keeps->x(), -56);

    // With the flag off, this explicit call is what ends the listening here. A handled resize to
    // 1280 would put x back to 200.
    keeps->removeResizeHandler();
    EXPECT_FALSE(keeps->listeningToResize());
    resizeStage(1280, 720);
    EXPECT_DOUBLE_EQ(keeps->x(), -56);
}

TEST_F(ResizerTest, RemovedAndAddedAgainKeepsItsOldLayout) {
    openStage(1920, 1080);
    auto clip = piece(200, 100, 100, 50);
    auto sprite = piece<ResizerSprite>(200, 100, 100, 50);
    sprite->remove_resize_handler = false;  // would otherwise listen for ever
    scaleToCorner(*clip);
    scaleToCorner(*sprite);
    stage().addChild(clip);
    stage().addChild(sprite);
    stage().announceResize();
    expectLayout(*clip, 300, 150, 1.5, 1.5);
    expectLayout(*sprite, 300, 150, 1.5, 1.5);

    // Removal ends the listening, and adding again neither starts it anew nor remembers the
    // position a second time. Taking 300 as the new original would scale an already scaled place.
    stage().removeChild(clip);
    stage().removeChild(sprite);
    stage().addChild(clip);
    stage().addChild(sprite);
    EXPECT_FALSE(clip->listeningToResize());
    EXPECT_FALSE(sprite->listeningToResize());
    EXPECT_EQ(clip->ox, 200);  // not the laid-out 300
    EXPECT_EQ(sprite->sw, 1920);

    resizeStage(1024, 576);  // within 500 ms of the first resize
    // A handled resize would have shrunk both to 0.8.
    expectLayout(*clip, 300, 150, 1.5, 1.5);
    expectLayout(*sprite, 300, 150, 1.5, 1.5);
}

TEST_F(ResizerTest, SameResizeTwiceGivesTheSameLayout) {
    // The combinations mix scaling with aligns that depend on the piece's size. An operation that
    // built on the current scale or position instead of the remembered one would drift at the
    // second run.
    const std::vector<std::pair<const char*, std::function<void(Resizer&)>>> setups{
        {"proportional+bottom",
         [](Resizer& r) {
             r.options["proportional"] = true;
             r.options["align_bottom"] = true;
         }},
        {"from_original+corner",
         [](Resizer& r) {
             r.oversize = true;
             r.options["proportional_from_original"] = true;
             r.options["proportional_from_original_additional"] = 0.1;
             r.options["align_right"] = true;
             r.options["align_bottom"] = true;
         }},
        {"fit+center+vertical_middle",
         [](Resizer& r) {
             r.options["scale_to_fit"] = true;
             r.options["align_center"] = true;
             r.options["align_vertical_middle"] = true;
         }},
        {"width+height+stick_right",
         [](Resizer& r) {
             r.options["width"] = true;
             r.options["height"] = true;
             r.options["align_stick_right"] = true;
             r.options["align_left"] = true;
             r.options["align_top"] = true;
         }},
    };
    openStage(1920, 1080);
    for (const auto& [name, setup] : setups) {
        SCOPED_TRACE(name);
        auto p = piece(200, 100, 100, 50);
        setup(*p);
        stage().addChild(p);
        stage().announceResize();
        const Layout first{p->x(), p->y(), p->scaleX(), p->scaleY()};
        // Guards the comparison below: a piece that was not laid out at all would also come out
        // the same twice.
        EXPECT_FALSE(first.x == 200 && first.y == 100 && first.sx == 1 && first.sy == 1) << "nothing was laid out";
        stage().announceResize();
        expectLayout(*p, first.x, first.y, first.sx, first.sy);
        p->resizeHandler();
        expectLayout(*p, first.x, first.y, first.sx, first.sy);
        stage().removeChild(p);
    }
}

TEST_F(ResizerTest, OperationsChainAndComputeFromRememberedValues) {
    openStage(1920, 1080);
    auto p = piece(200, 100, 100, 50);
    stage().addChild(p);
    // No options are set, so this moves nothing, but the aligns below need the ratio of 1.5.
    p->resizeHandler();  // sets the ratio
    // Each operation returns the piece, so calls can be chained. The offsets are added after
    // scaling: 200 * 1.5 + 1 = 301 and 100 * 1.5 + 2 = 152.
    p->scaleWidth(2).scaleHeight(3).alignLeft(1).alignTop(2);
    expectLayout(*p, 301, 152, 2, 3);
    // Starts again from the remembered 200 and 100. Working from the current x would give 301 *
    // 1.5 + 1 = 452.5.
    p->alignLeft(1).alignTop(2);
    expectLayout(*p, 301, 152, 2, 3);
}

}  // namespace
