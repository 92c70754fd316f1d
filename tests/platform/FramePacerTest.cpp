// The stage's change count, which decides whether a window draws at all, and
// the pacing of draws to game frames. A change the count misses is a frozen
// picture on the screen, so every kind of change is tried.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/Context.h"
#include "platform/backend/Window.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"
#include "platform/display/FramePacer.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Each test gets a context with a small known tree on its stage. The fixture keeps its own pointer
// to each of these objects, so a test can go on changing one after it has left the stage.
class StageVersion : public ::testing::Test {
protected:
    fs::path dir;
    std::unique_ptr<Context> ctx;
    std::shared_ptr<Container> outer, inner;
    std::shared_ptr<Shape> box, maskShape;
    std::shared_ptr<Clip> clip;
    std::shared_ptr<Bitmap> steps;
    std::shared_ptr<TextField> text;

    void SetUp() override {
        // The process id keeps test programs running side by side apart, the serial number the
        // tests within one process.
        static int serial = 0;
        dir = fs::temp_directory_path() / ("pimko-pacer-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(dir / "symbols");
        // The three files give the symbol "step" its frames. One file would not do, since a case
        // below moves the bitmap to frame 2 and expects that to count.
        for (int f = 1; f <= 3; ++f) {
            std::ofstream(dir / "symbols" / ("step-" + std::to_string(f) + ".svg"))
                << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
                   "height=\"10\" fill=\"#00ff00\"/></svg>";
        }
        fresh();
    }
    // A new context with the tree below on its stage.
    void fresh() {
        // The tree goes before the context it was built under. The old context is also dropped
        // here and not by the assignment below, which would build the new one while the old one
        // still lived.
        outer.reset(), inner.reset(), box.reset(), maskShape.reset(), clip.reset(), steps.reset(), text.reset();
        ctx.reset();
        Context::Options o;
        o.assetDir = dir;
        o.width = 320;
        o.height = 240;
        ctx = std::make_unique<Context>(o);
        // stage > outer > inner > {box, clip, steps, text}; a mask beside outer.
        outer = std::make_shared<Container>();
        inner = std::make_shared<Container>();
        box = std::make_shared<Shape>();
        box->graphics.beginFill(0xff0000);
        box->graphics.drawRect(0, 0, 10, 10);
        box->graphics.endFill();
        maskShape = std::make_shared<Shape>();
        maskShape->graphics.beginFill(0);
        maskShape->graphics.drawRect(0, 0, 50, 50);
        maskShape->graphics.endFill();
        clip = std::make_shared<Clip>();
        // With four frames gotoAndStop(3) is a real move, and play() has a next frame to go to.
        // Stopped at the start, the clip changes nothing by itself when frame events pass.
        clip->setTotalFrames(4);
        clip->stop();
        steps = Bitmap::fromSymbol("step");
        text = std::make_shared<TextField>();
        text->setText("a");
        stage().addChild(outer);
        stage().addChild(maskShape);
        outer->addChild(inner);
        // The list names its element type because the four pointers have different types. The box
        // comes first, at index 0, so that moving it to index 3 later is a real reorder.
        for (DisplayObjectPtr k : std::initializer_list<DisplayObjectPtr>{box, clip, steps, text}) inner->addChild(k);
    }
    void TearDown() override {
        outer.reset(), inner.reset(), box.reset(), maskShape.reset(), clip.reset(), steps.reset(), text.reset();
        ctx.reset();
        // With an error code a failed removal is ignored instead of throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Stage& stage() { return ctx->stage(); }
    // One pass of a window loop: draws when the pacer says so.
    bool pass(FramePacer& pacer) {
        // Nothing advances the scheduler between the two calls, so both see the same frame count.
        // drawn() is called only after due() has said yes, which is the order the pacer is to be
        // used in.
        bool due = pacer.due(stage(), ctx->scheduler().frameCount());
        if (due) pacer.drawn(stage(), ctx->scheduler().frameCount());
        return due;
    }
};

// The version is read just before each change and has to be higher just after it. By how much is
// left open, because one change may touch several things.
TEST_F(StageVersion, EveryKindOfChangeOnTheStageCountsDeepInTheTree) {
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"x", [&] { box->setX(5); }},
        {"y", [&] { box->setY(5); }},
        {"scale", [&] { inner->setScale(2); }},
        {"rotation", [&] { box->setRotation(30); }},
        {"alpha", [&] { outer->setAlpha(0.5); }},
        {"visible", [&] { box->setVisible(false); }},
        {"width by name", [&] { box->setProperty("width", 40); }},
        {"a child added", [&] { inner->addChild(std::make_shared<Shape>()); }},
        {"a child removed", [&] { inner->removeChild(box); }},
        {"children reordered", [&] { inner->setChildIndex(box, 3); }},
        {"a child moved to another parent", [&] { outer->addChild(box); }},
        {"clip frame by goto", [&] { clip->gotoAndStop(3); }},
        {"clip frame by the timeline", [&] { clip->play(), ctx->scheduler().advanceFrame(); }},
        {"bitmap frame", [&] { steps->setFrame(2); }},
        {"text", [&] { text->setText("b"); }},
        {"text format", [&] { text->setFormat("Comfortaa-Bold", 20, 0x112233); }},
        {"text box", [&] { text->setBox(100, 30); }},
        {"drawing added to", [&] { box->graphics.lineTo(30, 30); }},
        {"drawing cleared", [&] { box->graphics.clear(); }},
        {"mask set", [&] { outer->setMask(maskShape); }},
        {"cache as bitmap", [&] { outer->setCacheAsBitmap(true); }},
        {"tween step", [&] { tweenTo(*box, {{"x", 100}}, 1.0), ctx->scheduler().advanceFrame(); }},
        {"stage resized", [&] { stage().resize(640, 480); }},
    };
    for (auto& c : cases) {
        // Each case starts from a new tree, since some of them take the box away or hide it. The
        // lambdas reach the objects through the fixture, so they act on the tree just built and
        // not on the one before.
        fresh();
        std::uint64_t before = stage().version();
        c.change();
        EXPECT_GT(stage().version(), before) << c.what;
    }
}

// The mask is a child of the stage, not of the container it masks.
TEST_F(StageVersion, AMaskMovingElsewhereInTheTreeCounts) {
    outer->setMask(maskShape);
    // Read after setMask(), which counts as a change itself and would hide whether the move does.
    std::uint64_t before = stage().version();
    maskShape->setX(20);
    EXPECT_GT(stage().version(), before);
}

TEST_F(StageVersion, NothingChangedCountsNothing) {
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"the same x again", [&] { box->setX(box->x()); }},
        {"the same frame again", [&] { clip->gotoAndStop(1); }},
        {"the same text again", [&] { text->setText("a"); }},
        {"a stopped clip's frame event", [&] { ctx->scheduler().advanceFrame(); }},
        {"an object off the stage", [&] {
             // Neither object is ever put under the stage, so neither their joining nor their
             // changes may count.
             auto loose = std::make_shared<Container>();
             auto k = std::make_shared<Shape>();
             loose->addChild(k);
             k->setX(3), loose->setAlpha(0.2);
         }},
    };
    for (auto& c : cases) {
        fresh();
        // One frame event passes before the count is read, so that nothing a new tree does at its
        // first event is put down to the case.
        ctx->scheduler().advanceFrame();
        std::uint64_t before = stage().version();
        c.change();
        EXPECT_EQ(stage().version(), before) << c.what;
    }
}

// The fixture's pointer keeps the box alive after its removal. The removal itself counts, so the
// version is read after it.
TEST_F(StageVersion, AnObjectThatLeftTheStageNoLongerCounts) {
    inner->removeChild(box);
    std::uint64_t before = stage().version();
    box->setX(50);
    box->graphics.clear();
    EXPECT_EQ(stage().version(), before);
    inner->addChild(box);
    EXPECT_GT(stage().version(), before) << "coming back counts";
}

// --- Pacing ------------------------------------------------------------------

TEST_F(StageVersion, DrawsOncePerGameFrameAndOnlyWhenTheStageChanged) {
    // Past the first picture a draw needs two things together: a change since the last draw and a
    // new game frame. The steps below try each without the other.
    FramePacer pacer;
    Scheduler& s = ctx->scheduler();
    auto check = [&] { return pass(pacer); };
    EXPECT_TRUE(check()) << "the first picture";
    EXPECT_FALSE(check()) << "nothing changed";
    box->setX(1);
    EXPECT_FALSE(check()) << "a change waits for the next game frame";
    // 10 ms is less than one game frame: the tests below count 60 frames in two seconds, about 33
    // ms each.
    s.advance(10);
    EXPECT_FALSE(check()) << "still inside the same frame";
    s.advanceFrame();
    EXPECT_TRUE(check()) << "the change shows with the next frame";
    box->setX(2);
    s.advanceFrame();
    EXPECT_TRUE(check());
    EXPECT_FALSE(check()) << "one draw per frame however often it is asked";
    s.advanceFrame();
    EXPECT_FALSE(check()) << "a frame with no change draws nothing";
    // No object of the tree is touched here, and still the next frame has to draw.
    stage().quality = "medium";
    s.advanceFrame();
    EXPECT_TRUE(check()) << "the quality changes the picture";
    s.advanceFrame();
    EXPECT_FALSE(check());
    // The stage has not changed since the last draw, so only this call can make the next frame
    // draw.
    pacer.redraw();
    EXPECT_FALSE(check()) << "a lost picture is drawn again with the next frame, not at once";
    s.advanceFrame();
    EXPECT_TRUE(check()) << "the lost picture is drawn again";
    // The five are the first picture, x = 1, x = 2, the quality and the redraw.
    EXPECT_EQ(pacer.drawCount(), 5);
}

// Drawing may change the stage (a picture held still is made again at its
// size and drawn once more): that change is drawn with the next frame.
TEST_F(StageVersion, AChangeMadeWhileDrawingIsDrawnWithTheNextFrame) {
    FramePacer pacer;
    Scheduler& s = ctx->scheduler();
    pass(pacer);
    s.advanceFrame();
    box->setX(5);
    ASSERT_TRUE(pacer.due(stage(), s.frameCount()));
    // The pacer has answered for x = 5 but has not been told of the draw yet. If drawn() took the
    // version as it finds it, x = 6 would pass for drawn and never show.
    box->setX(6);  // while drawing
    pacer.drawn(stage(), s.frameCount());
    s.advanceFrame();
    EXPECT_TRUE(pass(pacer));
    s.advanceFrame();
    EXPECT_FALSE(pass(pacer)) << "and then nothing more";
}

TEST_F(StageVersion, AnimatingStageDrawsEveryGameFrameAndAStillOneNone) {
    FramePacer pacer;
    Scheduler& s = ctx->scheduler();
    clip->play();
    pass(pacer);  // the first picture
    // Two seconds of a window loop passing every 7 ms.
    for (int t = 0; t < 2000; t += 7) s.advance(7), pass(pacer);
    EXPECT_EQ(s.frameCount(), 60);
    EXPECT_EQ(pacer.drawCount(), 1 + 60) << "one draw per frame of the playing clip";
    clip->stop();
    // One more frame and pass draw whatever the clip's last step left over, so the count read next
    // starts from a settled picture.
    s.advanceFrame();
    pass(pacer);
    long before = pacer.drawCount();
    for (int t = 0; t < 2000; t += 7) s.advance(7), pass(pacer);
    EXPECT_EQ(pacer.drawCount(), before) << "a still stage is not drawn again";
}

// The wait is the shorter of the time to the next frame and to the next timer. After 12 ms the 10
// ms timer is behind, which leaves the rest of the first frame.
TEST_F(StageVersion, TheLoopWakesForTheNextFrameOrAnEarlierTimer) {
    Scheduler& s = ctx->scheduler();
    EXPECT_EQ(FramePacer::untilNextEvent(s), Scheduler::frameTime(1));
    s.setTimeout(10, [] {});
    EXPECT_EQ(FramePacer::untilNextEvent(s), 10);
    s.advance(12);
    EXPECT_EQ(FramePacer::untilNextEvent(s), Scheduler::frameTime(1) - 12);
}

// Neither "Mesa" nor "LLVM" in a name may decide: both also appear in names of real graphics cards
// in the table.
TEST(RendererChoice, OpenGlDrawnOnTheCpuIsToldFromAGraphicsCard) {
    struct Case {
        const char* glRenderer;
        bool cpu;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"Adreno (TM) 618", false},
        {"", false},
    };
    for (auto& c : cases) EXPECT_EQ(isSoftwareGl(c.glRenderer), c.cpu) << c.glRenderer;
}

}  // namespace
