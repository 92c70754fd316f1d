// Timelines, hit tests, drawing, text and tweens of the display tree, on our
// own tiny symbols and a software renderer.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"
#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// A surface the software renderer draws into; pixels are read back exactly.
struct Canvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<Renderer> renderer;

    Canvas(int w, int h) {
        // The format packs a pixel into one 32-bit value, which is what at() relies on when it
        // reads a pixel as a Uint32. Each step below runs only if the one before it gave a handle,
        // so a null renderer stands for a failure anywhere in the chain.
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
        if (surface) sdl = SDL_CreateSoftwareRenderer(surface);
        if (sdl) renderer = std::make_unique<Renderer>(sdl);
    }
    ~Canvas() {
        // The software renderer draws into the surface's memory, so it is destroyed before the
        // surface.
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void draw(Stage& stage, SDL_Color bg) {
        // A null target sends drawing back to the surface itself, in case an earlier draw left a
        // texture as the target. The blend mode set next also stays in force when the stage starts
        // rendering, which the test of translucent shapes over a picture depends on.
        SDL_SetRenderTarget(sdl, nullptr);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, bg.r, bg.g, bg.b, bg.a);
        SDL_RenderClear(sdl);
        // With an untransformed matrix, stage units are canvas pixels one to one, so tests can
        // sample at the coordinates they placed things at.
        stage.render(*renderer, Matrix{}, 1.0);
        // SDL may queue draw commands. at() reads the surface memory directly, past the renderer,
        // so the queue has to be carried out before any pixel is sampled.
        SDL_RenderFlush(sdl);
    }
    SDL_Color at(int x, int y) const {
        // A sample off the canvas marks the test as failed and gives an all-zero colour instead of
        // reading outside the pixel memory. ADD_FAILURE is used because the ASSERT macros return
        // void and cannot stand in a function with a result.
        if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) {
            ADD_FAILURE() << "sample " << x << "," << y << " is off the canvas";
            return {};
        }
        // The pitch counts bytes and may include padding at the end of a row, so the row's start
        // is found in bytes first and only then indexed as 32-bit pixels.
        const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
        SDL_Color c;
        SDL_GetRGBA(p, surface->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    // Pixels come out row by row, (x, y) at index y * width + x, so two snapshots of equally large
    // canvases can be compared index by index.
    std::vector<SDL_Color> pixels() const {
        std::vector<SDL_Color> out;
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x) out.push_back(at(x, y));
        return out;
    }
};

constexpr SDL_Color kBlack{0, 0, 0, 255};
constexpr SDL_Color kWhite{255, 255, 255, 255};

std::string str(SDL_Color c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}
// Compares each channel on its own, with the tolerance included, and leaves alpha out. Half of 255
// is 127.5 and may be rounded to 127 or 128; both pass against an expected 128.
bool near(SDL_Color c, int r, int g, int b, int tol = 2) {
    return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}

void writeFile(const fs::path& p, const std::string& text) {
    // Binary mode writes the bytes as given, and the stream closes on return, so the file is
    // complete before anything loads it.
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Without a viewBox one SVG unit is one pixel and the origin is the top left corner. A symbol with
// its origin elsewhere has to be written out by hand, as centred.svg is.
std::string svg(int w, int h, const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\">" + body + "</svg>";
}

class Display : public ::testing::Test {
protected:
    fs::path dir;
    // Declared before the context: the context's teardown still sends events,
    // and the textures it holds must go before the renderer that made them.
    std::vector<std::string> log;
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Context> ctx;

    void SetUp() override {
        // The counter runs on across the tests of one process and the process id keeps parallel
        // runs apart, so no two fixtures share a directory or delete each other's files.
        static int serial = 0;
        dir = fs::temp_directory_path() /
              ("pimko-display-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(dir / "symbols");
        fs::create_directories(dir / "fonts");
        // The circle touches the middle of each side and leaves the four corners transparent. That
        // gap between box and picture is what the hit tests probe.
        writeFile(dir / "symbols" / "disc.svg", svg(100, 100, R"(<circle cx="50" cy="50" r="50" fill="#ffffff"/>)"));
        writeFile(dir / "symbols" / "red.svg", svg(20, 20, R"(<rect width="20" height="20" fill="#ff0000"/>)"));
        // Red on the left half, blue on the right: shows mirroring and turns.
        writeFile(dir / "symbols" / "flag.svg",
                  svg(20, 20, R"(<rect width="10" height="20" fill="#ff0000"/><rect x="10" width="10" height="20" fill="#0000ff"/>)"));
        // The same flag with its origin at its centre.
        writeFile(dir / "symbols" / "centred.svg",
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="-10 -10 20 20">)"
                  R"(<rect x="-10" y="-10" width="10" height="20" fill="#ff0000"/><rect y="-10" width="10" height="20" fill="#0000ff"/></svg>)");
        writeFile(dir / "symbols" / "white.svg", svg(100, 100, R"(<rect width="100" height="100" fill="#ffffff"/>)"));
        // Makes step-1, step-2 and step-3, which are 10, 20 and 30 wide. The width alone then
        // tells which frame of the "step" symbol is showing.
        for (int f = 1; f <= 3; ++f)
            writeFile(dir / "symbols" / ("step-" + std::to_string(f) + ".svg"),
                      svg(10 * f, 10, "<rect width=\"" + std::to_string(10 * f) + "\" height=\"10\" fill=\"#00ff00\"/>"));
        // Linking with an error code does not throw, so a missing font does not stop the tests
        // that draw no text. It shows up later, for example as a text height of zero.
        std::error_code ec;
        for (const char* font : {"Comfortaa-Bold.ttf", "Andika-Bold.ttf"})
            fs::create_symlink(fs::path(PIMKO_ASSET_DIR) / "fonts" / font, dir / "fonts" / font, ec);
        Context::Options o;
        o.assetDir = dir;
        // The same size as the canvas that makeCanvas() builds, so the whole stage fits on it.
        o.width = 320;
        o.height = 240;
        ctx = std::make_unique<Context>(o);
    }
    void TearDown() override {
        // The context goes first, while the canvas and the log are still there for it. The
        // directory is removed last, with an error code so that a failed clean-up does not throw.
        ctx.reset();
        canvas.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    Stage& stage() { return ctx->stage(); }
    // The assignment builds the new canvas before it destroys the old one, so a test that needs
    // the old one gone first must reset canvas itself. References returned earlier are dead once
    // the canvas is replaced.
    Canvas& makeCanvas() {
        canvas = std::make_unique<Canvas>(320, 240);
        EXPECT_NE(canvas->renderer, nullptr) << SDL_GetError();
        return *canvas;
    }
};

// The rectangle is given in the shape's own coordinates and the shape stays at position 0,0, so a
// later setPosition() adds to x and y. The colour is 0xRRGGBB.
std::shared_ptr<Shape> filledRect(double x, double y, double w, double h, unsigned color, double alpha = 1) {
    auto s = std::make_shared<Shape>();
    s->graphics.beginFill(color, alpha);
    s->graphics.drawRect(x, y, w, h);
    s->graphics.endFill();
    return s;
}

// --- Clip timelines ----------------------------------------------------------

class ClipTimeline : public Display {
protected:
    // The fixture's own reference keeps the clip alive when a test takes it off the stage, and
    // also past the reset of the context in TearDown().
    std::shared_ptr<Clip> clip;

    // Five frames, "intro" at 2 and "loop" at 4, each frame logging itself.
    void SetUp() override {
        // The base set-up has to run first: it makes the context that stage() reaches through.
        Display::SetUp();
        clip = std::make_shared<Clip>();
        clip->setTotalFrames(5);
        clip->addLabel("intro", 2);
        clip->addLabel("loop", 4);
        // The frame number is captured by value, so each script logs its own. Tests read the log
        // to see which scripts ran and in what order.
        for (int f = 1; f <= 5; ++f) clip->addFrameScript(f, [this, f] { log.push_back(std::to_string(f)); });
        stage().addChild(clip);
    }
    void frames(int n) {
        // Sends whole frame events without counting milliseconds, unlike scheduler().advance(),
        // which takes a time.
        for (int i = 0; i < n; ++i) ctx->scheduler().advanceFrame();
    }
    using Log = std::vector<std::string>;
};

TEST_F(ClipTimeline, PlaysOneFramePerFrameEventAndWrapsToFrameOne) {
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_EQ(clip->totalFrames(), 5);
    EXPECT_TRUE(clip->isPlaying());
    // 30 frame events per second: six of them by 200 ms.
    ctx->scheduler().advance(200);
    // The clip starts on frame 1, and being put on the stage does not run that frame's script. "1"
    // is therefore logged first when playback comes round to it, at the fifth event.
    EXPECT_EQ(log, (Log{"2", "3", "4", "5", "1", "2"}));
    EXPECT_EQ(clip->currentFrame(), 2);
}

TEST_F(ClipTimeline, OnlyClipsOnTheStageAdvance) {
    stage().removeChild(clip);
    frames(3);
    EXPECT_EQ(clip->currentFrame(), 1);
    EXPECT_TRUE(log.empty());
    auto holder = std::make_shared<Container>();
    // Being on the stage is a matter of ancestry: a clip inside a container on the stage plays as
    // one placed on it directly. Two events take it from 1 to 3.
    holder->addChild(clip);
    stage().addChild(holder);
    frames(2);
    EXPECT_EQ(clip->currentFrame(), 3);
}

TEST_F(ClipTimeline, StopInsideAnActionHoldsThatFrame) {
    // Adding a script to a frame that has one replaces it. Were both kept, "3" would be logged
    // twice.
    clip->addFrameScript(3, [this] {
        log.push_back("3");
        clip->stop();
    });
    frames(10);
    EXPECT_EQ(log, (Log{"2", "3"}));
    EXPECT_EQ(clip->currentFrame(), 3);
    EXPECT_FALSE(clip->isPlaying());
    // Playing again does not rerun the held frame; the next event moves on from 3 to 4.
    clip->play();
    frames(1);
    EXPECT_EQ(clip->currentFrame(), 4);
}

TEST_F(ClipTimeline, GotoByNumberAndLabel) {
    struct Case {
        const char* name;
        int start;
        std::function<void(Clip&)> call;
        int frame;
        bool playing;
        Log ran;         // actions run by the call
        int afterFrame;  // after one more frame event
    };
    // The table's rules: a jump runs the target frame's script at once, unless the clip is already
    // there; numbers outside 1 to 5 land on the nearer end; the play state changes even when the
    // frame does not. gotoAndPlay(0) on frame 1, for instance, logs nothing but sets the clip
    // playing, so the next event brings it to 2.
    const Case cases[] = {
        {"gotoAndStop number", 1, [](Clip& c) { c.gotoAndStop(4); }, 4, false, {"4"}, 4},
        {"gotoAndStop label", 1, [](Clip& c) { c.gotoAndStop("loop"); }, 4, false, {"4"}, 4},
        {"gotoAndPlay number", 5, [](Clip& c) { c.gotoAndPlay(2); }, 2, true, {"2"}, 3},
        {"gotoAndPlay label", 5, [](Clip& c) { c.gotoAndPlay("intro"); }, 2, true, {"2"}, 3},
        {"gotoAndPlay the last frame wraps next", 1, [](Clip& c) { c.gotoAndPlay(5); }, 5, true, {"5"}, 1},
        {"unknown label changes nothing", 3, [](Clip& c) { c.gotoAndStop("nope"); }, 3, false, {}, 3},
        {"the frame it is on runs nothing", 3, [](Clip& c) { c.gotoAndStop(3); }, 3, false, {}, 3},
        {"past the last frame lands on it", 2, [](Clip& c) { c.gotoAndStop(99); }, 5, false, {"5"}, 5},
        {"past the last frame while on it runs nothing", 5, [](Clip& c) { c.gotoAndStop(99); }, 5, false, {}, 5},
        {"frame 0 while on frame 1 runs nothing", 1, [](Clip& c) { c.gotoAndPlay(0); }, 1, true, {}, 2},
        {"nextFrame", 2, [](Clip& c) { c.nextFrame(); }, 3, false, {"3"}, 3},
        {"nextFrame on the last frame", 5, [](Clip& c) { c.nextFrame(); }, 5, false, {}, 5},
        {"prevFrame", 3, [](Clip& c) { c.prevFrame(); }, 2, false, {"2"}, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Leaves the clip stopped, so a case that ends up playing does so through its own call.
        // Getting to the start frame may itself log an entry, hence the clearing of the log
        // afterwards.
        clip->gotoAndStop(tc.start);
        log.clear();
        tc.call(*clip);
        EXPECT_EQ(clip->currentFrame(), tc.frame);
        EXPECT_EQ(clip->isPlaying(), tc.playing);
        EXPECT_EQ(log, tc.ran);
        frames(1);
        EXPECT_EQ(clip->currentFrame(), tc.afterFrame);
    }
}

TEST_F(ClipTimeline, CurrentLabelIsTheNearestLabelAtOrBefore) {
    // A label holds until the next one: frame 3 still reports "intro" from frame 2. Before the
    // first label the name is empty.
    const std::pair<int, const char*> cases[] = {{1, ""}, {2, "intro"}, {3, "intro"}, {4, "loop"}, {5, "loop"}};
    for (auto [frame, label] : cases) {
        clip->gotoAndStop(frame);
        EXPECT_EQ(clip->currentLabel(), label) << "frame " << frame;
    }
    EXPECT_EQ(clip->frameOfLabel("loop"), 4);
    // Frames count from 1, so 0 is free to mean that there is no such label.
    EXPECT_EQ(clip->frameOfLabel("nope"), 0);
}

TEST_F(ClipTimeline, AnActionMayJumpElsewhere) {
    struct Case {
        const char* name;
        int frame;
        std::function<void(Clip&)> jump;
        int events;
        Log ran;
        int endFrame;
        bool playing;
    };
    // A jump made by a script lands, and runs the target's script, within the same frame event. In
    // the first case the six events log 2, 3, 4, then "5" and "4" together three times, which
    // makes nine entries. In the second the clip stops on 1 in the second event and the other
    // three log nothing.
    const Case cases[] = {
        {"loop back by label", 5, [](Clip& c) { c.gotoAndPlay("loop"); }, 6,
         {"2", "3", "4", "5", "4", "5", "4", "5", "4"}, 4, true},
        {"jump back and stop", 3, [](Clip& c) { c.gotoAndStop(1); }, 5, {"2", "3", "1"}, 1, false},
        {"jump ahead", 2, [](Clip& c) { c.gotoAndPlay(4); }, 3, {"2", "4", "5", "1"}, 1, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Undoes the stop or the position left by the case before. It may log "1", so the log is
        // cleared after it and not before.
        clip->gotoAndPlay(1);
        log.clear();
        // A plain pointer, since a shared one held by the clip's own script would keep the clip
        // alive for good.
        Clip* c = clip.get();
        std::string self = std::to_string(tc.frame);
        clip->addFrameScript(tc.frame, [this, c, self, &tc] {
            log.push_back(self);
            tc.jump(*c);
        });
        frames(tc.events);
        EXPECT_EQ(log, tc.ran);
        EXPECT_EQ(clip->currentFrame(), tc.endFrame);
        EXPECT_EQ(clip->isPlaying(), tc.playing);
        // Puts the plain logging script back, so that the next case does not meet this one's jump
        // and nothing keeps the reference to tc past its turn in the loop.
        clip->addFrameScript(tc.frame, [this, self] { log.push_back(self); });
    }
}

TEST_F(ClipTimeline, ASymbolClipShowsOneSymbolFramePerTimelineFrame) {
    // The number of frames comes from the step-1 to step-3 files written in SetUp(), not from
    // setTotalFrames().
    auto step = std::make_shared<Clip>("step");
    EXPECT_EQ(step->name, "step");
    ASSERT_EQ(step->totalFrames(), 3);
    ASSERT_NE(step->art(), nullptr);
    stage().addChild(step);
    step->stop();
    for (int f = 1; f <= 3; ++f) {
        step->gotoAndStop(f);
        EXPECT_EQ(step->art()->frame(), f);
        EXPECT_DOUBLE_EQ(step->width(), 10.0 * f);
    }
    // From the last frame the clip wraps to 1, and its picture must wrap with it, back to a width
    // of 10.
    step->play();
    frames(1);
    EXPECT_EQ(step->currentFrame(), 1);
    EXPECT_DOUBLE_EQ(step->width(), 10.0);
}

TEST_F(ClipTimeline, EnterFrameListenersSeeTheFrameAlreadyAdvanced) {
    // The clip records its frame as a positive number and the stage records the same frame
    // negated. The order 2, -2 therefore shows two things: the clip's listener hears before the
    // stage's, and both see the new frame.
    std::vector<int> seen;
    clip->addEventListener(events::ENTER_FRAME, [&](Event&) { seen.push_back(clip->currentFrame()); });
    stage().addEventListener(events::ENTER_FRAME, [&](Event&) { seen.push_back(-clip->currentFrame()); });
    frames(2);
    EXPECT_EQ(seen, (std::vector<int>{2, -2, 3, -3}));
    // The stage lives on after this body ends, while the listener refers to the local seen.
    stage().removeEventListeners(events::ENTER_FRAME);
}

// A frame script may take off the tree what the tick has yet to visit, a
// subtree and then a part of it, held by nothing else: it lives to the end
// of the tick, hears no more of it, and goes then.
TEST_F(ClipTimeline, WhatAFrameScriptTakesOffLivesToTheTicksEndAndHearsNoMore) {
    auto box = std::make_shared<Container>();
    auto inner = std::make_shared<Container>();
    auto late = std::make_shared<Clip>();
    late->setTotalFrames(3);
    int heard = 0;
    late->addEventListener(events::ENTER_FRAME, [&](Event&) { ++heard; });
    inner->addChild(late);
    box->addChild(inner);
    stage().addChild(box);
    // Weak pointers watch the three objects without holding them. Once the local references are
    // dropped below, the chain from stage to box to inner to late is all that keeps them.
    std::weak_ptr<DisplayObject> boxLeft = box, innerLeft = inner;
    std::weak_ptr<Clip> lateLeft = late;
    box.reset(), inner.reset(), late.reset();
    clip->addFrameScript(3, [&] {
        // The local pointer keeps box usable while the script runs. When the script returns, box
        // and inner have both been cut loose and it lets go, so anything that still holds late at
        // that point is the tick itself.
        auto b = std::static_pointer_cast<Container>(boxLeft.lock());
        stage().removeChild(b);
        b->removeChild(innerLeft.lock());
    });
    bool aliveAtTheEnd = false;
    // The stage hears a frame event after its descendants, so this listener is a look at late near
    // the very end of the tick.
    stage().addEventListener(events::ENTER_FRAME, [&](Event&) { aliveAtTheEnd = !lateLeft.expired(); });
    // The first event brings the clip to frame 2, where nothing is removed, and late ticks as
    // usual. The removal comes with frame 3 in the second event.
    frames(1);
    ASSERT_FALSE(lateLeft.expired());
    EXPECT_EQ(lateLeft.lock()->currentFrame(), 2);
    EXPECT_EQ(heard, 1);
    frames(1);
    EXPECT_TRUE(aliveAtTheEnd) << "let go of before the tick was over";
    EXPECT_EQ(heard, 1) << "a frame event after it was taken off";
    EXPECT_TRUE(boxLeft.expired() && innerLeft.expired() && lateLeft.expired()) << "kept past the tick";
    stage().removeEventListeners(events::ENTER_FRAME);
}

// The tick passes by branches where nothing plays or listens. However the
// tree is built, moved and changed between frames, every playing clip on the
// stage advances once a frame and every frame listener on it hears once;
// nothing off the stage does either.
TEST_F(ClipTimeline, EveryPlayingClipAndListenerOnTheStageTicksHoweverTheTreeChanges) {
    struct Node {
        std::shared_ptr<Clip> clip;
        int heard = 0;
        // 0 stands for no listener here, and the changes below keep it in step with what the clip
        // really has.
        EventDispatcher::ListenerId listener = 0;
    };
    // The vector keeps its size from here on. The listeners hold references to its elements, and
    // growing it could move them.
    std::vector<Node> nodes(40);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].clip = std::make_shared<Clip>();
        nodes[i].clip->setTotalFrames(7);
        // All clips start idle, so branches with nothing to do exist from the first round and come
        // to life through the random changes.
        nodes[i].clip->stop();
    }
    // Two branches off the stage, hung on and taken off it whole.
    auto offA = std::make_shared<Container>(), offB = std::make_shared<Container>();
    // The seed is fixed and the generator's sequence is set by the standard, so a failing round
    // number leads to the same changes on the next run.
    std::mt19937 rng(20261226);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    for (int round = 0; round < 400; ++round) {
        for (int change = 0; change < 3; ++change) {
            Node& n = nodes[pick(nodes.size())];
            Clip& c = *n.clip;
            // Numbers 0 to 10, where 10 falls to the default case. Three changes are made between
            // two frame events, so they can undo or build on one another before the tick sees
            // them.
            switch (pick(11)) {
                case 0: stage().addChild(n.clip); break;
                case 1: (pick(2) ? offA : offB)->addChild(n.clip); break;
                case 2: nodes[pick(nodes.size())].clip->addChild(n.clip); break;  // cycles are refused
                case 3:
                    // The clip stays alive without its parent because the node holds it as well.
                    if (c.parent()) c.parent()->removeChild(&c);
                    break;
                case 4: pick(2) ? c.play() : c.stop(); break;
                case 5: pick(2) ? c.gotoAndPlay(int(pick(7)) + 1) : c.gotoAndStop(int(pick(7)) + 1); break;
                // A clip of one frame has nowhere to go even while it plays, so the expectation
                // below asks for more than one frame.
                case 6: c.setTotalFrames(pick(3) ? 7 : 1); break;
                case 7:
                    if (n.listener) {
                        c.removeEventListener(events::ENTER_FRAME, n.listener);
                        n.listener = 0;
                    } else {
                        // n is itself a reference into the vector, so the listener refers to the
                        // element and stays valid after this turn of the loop.
                        n.listener = c.addEventListener(events::ENTER_FRAME, [&n](Event&) { ++n.heard; });
                    }
                    break;
                case 8:
                    c.removeEventListeners(events::ENTER_FRAME);
                    // The call above removed listeners by event and not by id. A stale id here
                    // would make the next toggle a removal instead of an addition.
                    n.listener = 0;
                    break;
                case 9: offA->parent() ? stage().removeChild(offA) : stage().addChild(offA); break;
                default: offB->parent() ? offA->removeChild(offB) : offA->addChild(offB); break;
            }
        }
        // Checked after the changes and before the tick, so a wrong count is caught in the round
        // that caused it. The branches and each clip are asked separately, since any of them may
        // be hanging apart from the stage.
        ASSERT_TRUE(stage().tickingCountsHold() && offA->tickingCountsHold() && offB->tickingCountsHold());
        for (auto& n : nodes) ASSERT_TRUE(n.clip->tickingCountsHold());
        struct Before {
            int frame, heard;
            bool advances, hears;
        };
        std::vector<Before> before;
        // What the tick should do is worked out beforehand from the plain state of each clip:
        // whether it is on the stage, playing and long enough, and whether it listens. None of
        // that uses the counts, so it is an independent check of them.
        for (auto& n : nodes) {
            const bool on = n.clip->onStage();
            before.push_back({n.clip->currentFrame(), n.heard, on && n.clip->isPlaying() && n.clip->totalFrames() > 1,
                              on && n.clip->hasEventListener(events::ENTER_FRAME)});
        }
        frames(1);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", clip " + std::to_string(i));
            const Before& b = before[i];
            const int total = nodes[i].clip->totalFrames();
            // A clip due to advance goes from 3 to 4, or from 7 of 7 back to 1. One that is not
            // due must stay exactly where it was.
            EXPECT_EQ(nodes[i].clip->currentFrame(), b.advances ? (b.frame >= total ? 1 : b.frame + 1) : b.frame);
            EXPECT_EQ(nodes[i].heard, b.heard + (b.hears ? 1 : 0));
        }
        // Expectations do not end the loop by themselves. Stopping after the first bad round keeps
        // the output down to the change that matters.
        if (HasFailure()) break;
    }
    // Clips left on the stage outlive this body, while their listeners refer to the local nodes.
    for (auto& n : nodes) n.clip->removeEventListeners(events::ENTER_FRAME);
}

// A clip started, or a listener added, by a frame script on a branch where
// nothing was at work when the tick began waits for the next frame event.
TEST_F(ClipTimeline, WhatAScriptStartsOnAnIdleBranchFirstTicksOnTheNextFrame) {
    auto idle = std::make_shared<Clip>();
    idle->setTotalFrames(5);
    idle->stop();
    auto box = std::make_shared<Container>();
    box->addChild(idle);
    stage().addChild(box);  // after clip: a walk of the whole tree would reach it within the tick
    int heard = 0;
    // Runs in the first event, as the clip reaches frame 2. idle stays on frame 1 and hears
    // nothing in that event, and the next two take it to 3 with two calls heard.
    clip->addFrameScript(2, [&] {
        idle->play();
        idle->addEventListener(events::ENTER_FRAME, [&](Event&) { ++heard; });
    });
    frames(1);
    EXPECT_EQ(idle->currentFrame(), 1);
    EXPECT_EQ(heard, 0);
    frames(2);
    EXPECT_EQ(idle->currentFrame(), 3);
    EXPECT_EQ(heard, 2);
    idle->removeEventListeners(events::ENTER_FRAME);
}

TEST_F(ClipTimeline, AClipsArtTakesTapsBelowItsChildren) {
    auto step = std::make_shared<Clip>("step");
    // At 50,50 the art covers x 50 to 80 and y 50 to 60, and the knob covers its left third. So 70
    // is on bare art, 55 on the knob and 85 beyond both, where the stage itself takes the tap.
    step->gotoAndStop(3);  // 30 x 10
    step->setPosition(50, 50);
    auto knob = filledRect(0, 0, 10, 10, 0xffffff);
    step->addChild(knob);
    stage().addChild(step);
    struct Case {
        const char* name;
        double x, y;
        DisplayObject* target;
    };
    const Case cases[] = {
        {"on the art", 70, 55, step.get()},
        {"on the child above the art", 55, 55, knob.get()},
        {"beside the art", 85, 55, &stage()},
    };
    for (const auto& tc : cases) EXPECT_EQ(stage().hitTarget(tc.x, tc.y), tc.target) << tc.name;
    // Turning the clip's own mouse input off lets taps fall through its art but leaves the knob
    // working.
    step->mouseEnabled = false;
    EXPECT_EQ(stage().hitTarget(70, 55), &stage());
    EXPECT_EQ(stage().hitTarget(55, 55), knob.get());
    step->mouseEnabled = true;
    // The other way round: with its children's input off, the clip takes a tap on the knob as its
    // own.
    step->mouseChildren = false;
    EXPECT_EQ(stage().hitTarget(55, 55), step.get());
}

// --- Hit tests ---------------------------------------------------------------

// A point of an object's own coordinates placed by translation, uniform
// scale and a clockwise rotation in degrees.
Point place(Point p, double tx, double ty, double k, double deg) {
    // Scales and turns first, then moves. As y grows downwards, this turns clockwise: at 90
    // degrees the point 10,0 goes to 0,10. The sums are written out here instead of using Matrix,
    // so that the tests do not check that class against itself.
    double r = deg * M_PI / 180;
    return {tx + k * (p.x * std::cos(r) - p.y * std::sin(r)), ty + k * (p.x * std::sin(r) + p.y * std::cos(r))};
}

struct Placement {
    const char* name;
    double tx, ty, k, deg;
};

TEST_F(Display, ADiscBitmapIsHitOnItsBoxOrOnlyOnItsShape) {
    struct Probe {
        Point local;
        bool box, shape;
    };
    // The disc fills a 100 x 100 box; its corners are outside the circle.
    const Probe probes[] = {
        {{50, 50}, true, true},  {{4, 4}, true, false},   {{96, 5}, true, false},
        {{50, 2}, true, true},   {{-3, 50}, false, false}, {{50, 104}, false, false},
    };
    // All the turns are whole quarters, so the box on the stage still matches the turned picture's
    // own box, and one table of answers serves each placement.
    const Placement placements[] = {
        {"plain", 200, 100, 1, 0},
        {"scaled", 30, 20, 2, 0},
        {"shrunk", 5, 7, 0.5, 0},
        {"rotated a quarter", 200, 40, 1, 90},
        {"upside down and scaled", 250, 230, 1.5, 180},
    };
    for (const auto& pl : placements) {
        SCOPED_TRACE(pl.name);
        stage().removeChildren();
        auto disc = Bitmap::fromSymbol("disc");
        disc->setPosition(pl.tx, pl.ty);
        disc->setScale(pl.k);
        disc->setRotation(pl.deg);
        stage().addChild(disc);
        for (const auto& pr : probes) {
            Point s = place(pr.local, pl.tx, pl.ty, pl.k, pl.deg);
            EXPECT_EQ(disc->hitTestPoint(s.x, s.y, false), pr.box) << pr.local.x << "," << pr.local.y;
            EXPECT_EQ(disc->hitTestPoint(s.x, s.y, true), pr.shape) << pr.local.x << "," << pr.local.y;
        }
    }
}

TEST_F(Display, BoxHitTestsUseTheBoundsOnTheStage) {
    // Turned 45 degrees, the box on the stage is larger than the disc's own:
    // a point beside its corner is in the box but outside the picture.
    auto disc = Bitmap::fromSymbol("disc");
    disc->setPosition(200, 100);
    disc->setRotation(45);
    stage().addChild(disc);
    // The turned box spans about x 129 to 271 and y 100 to 241 on the stage, so 260,110 is inside
    // it. Turned back into the disc's own coordinates the point is near 49,-35, above the picture.
    EXPECT_TRUE(disc->hitTestPoint(260, 110, false));
    EXPECT_FALSE(disc->hitTestPoint(260, 110, true));
    Point centre = place({50, 50}, 200, 100, 1, 45);
    EXPECT_TRUE(disc->hitTestPoint(centre.x, centre.y, true));
}

TEST_F(Display, NestedObjectsAreHitThroughEveryTransform) {
    // outer at (300,200) turned half way round, inner inside it scaled 2 at (40,30).
    auto outer = std::make_shared<Container>();
    outer->setPosition(300, 200);
    outer->setRotation(180);
    auto inner = std::make_shared<Container>();
    inner->setPosition(40, 30);
    inner->setScale(2);
    auto disc = Bitmap::fromSymbol("disc");
    // 0.5 inside a scale of 2 gives 1, so lengths on the disc are lengths on the stage and only
    // the offsets and the half turn remain.
    disc->setScale(0.5);
    inner->addChild(disc);
    outer->addChild(inner);
    stage().addChild(outer);
    // A point of the disc: (disc scale 0.5 inside inner scale 2) = its own coordinates
    // in inner, then inner's offset, then outer's half turn.
    auto onStage = [](Point p) { return Point{300 - (40 + p.x), 200 - (30 + p.y)}; };
    struct Probe {
        Point local;
        bool box, shape;
    };
    for (const Probe& pr : {Probe{{50, 50}, true, true}, Probe{{3, 3}, true, false}, Probe{{50, 103}, false, false}}) {
        Point s = onStage(pr.local);
        // The outer container holds nothing but the disc, so it must give the same answers as the
        // disc, two levels up.
        for (const DisplayObject* o : {static_cast<const DisplayObject*>(disc.get()),
                                       static_cast<const DisplayObject*>(outer.get())}) {
            EXPECT_EQ(o->hitTestPoint(s.x, s.y, false), pr.box) << o->className() << " " << s.x << "," << s.y;
            EXPECT_EQ(o->hitTestPoint(s.x, s.y, true), pr.shape) << o->className() << " " << s.x << "," << s.y;
        }
    }
    Point c = onStage({50, 50});
    EXPECT_EQ(stage().hitTarget(c.x, c.y), disc.get());
    // The corner of the disc lets the tap through to what lies behind it.
    auto backdrop = filledRect(0, 0, 320, 240, 0x000000);
    // Index 0 puts the backdrop behind the disc. The point 3,3 is inside the disc's box but off
    // the circle, so the search has to go on to the object below it.
    stage().addChildAt(backdrop, 0);
    Point corner = onStage({3, 3});
    EXPECT_EQ(stage().hitTarget(corner.x, corner.y), backdrop.get());
}

TEST_F(Display, InvisibleObjectsAreNeverHit) {
    struct Case {
        const char* name;
        bool hideDisc, hideHolder;
    };
    for (const Case& tc : {Case{"hidden itself", true, false}, Case{"hidden holder", false, true}}) {
        SCOPED_TRACE(tc.name);
        stage().removeChildren();
        auto holder = std::make_shared<Container>();
        auto disc = Bitmap::fromSymbol("disc");
        holder->addChild(disc);
        stage().addChild(holder);
        disc->setVisible(!tc.hideDisc);
        holder->setVisible(!tc.hideHolder);
        for (bool shape : {false, true}) {
            // In the second case the disc's own flag is still true, so its answer must take the
            // hidden holder above it into account.
            EXPECT_FALSE(disc->hitTestPoint(50, 50, shape));
            EXPECT_FALSE(holder->hitTestPoint(50, 50, shape));
        }
        EXPECT_EQ(stage().hitTarget(50, 50), &stage());
    }
}

TEST_F(Display, AnObjectScaledToNothingTakesNoTaps) {
    struct Case {
        const char* name;
        double dotX, dotY, holderScale;
    };
    // A scale of 0 on either axis squashes the shape flat, and no inverse transform exists to
    // bring a stage point back into its coordinates. Flattening one axis has to count as much as
    // flattening both.
    const Case cases[] = {
        {"scaled to nothing", 0, 0, 1},
        {"flattened sideways", 0, 1, 1},
        {"flattened upright", 1, 0, 1},
        {"in a holder scaled to nothing", 1, 1, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        stage().removeChildren();
        // A round button drawn about its origin, as one that pops in from scale 0.
        auto dot = std::make_shared<Shape>();
        dot->graphics.beginFill(0xffffff);
        dot->graphics.drawCircle(0, 0, 30);
        dot->graphics.endFill();
        auto holder = std::make_shared<Container>();
        holder->setPosition(100, 100);
        holder->setScale(tc.holderScale);
        holder->addChild(dot);
        stage().addChild(holder);
        dot->setScaleX(tc.dotX);
        dot->setScaleY(tc.dotY);
        // The dot collapses onto 100,100 exactly, so that point is the likeliest false hit. The
        // other two are well away from it.
        for (Point p : {Point{10, 10}, Point{100, 100}, Point{250, 200}}) {
            EXPECT_EQ(stage().hitTarget(p.x, p.y), &stage()) << p.x << "," << p.y;
            EXPECT_FALSE(dot->hitTestPoint(p.x, p.y, true)) << p.x << "," << p.y;
            EXPECT_FALSE(holder->hitTestPoint(p.x, p.y, true)) << p.x << "," << p.y;
        }
        // Scaling back up must make the dot tappable again: 110,90 is about 14 from its centre,
        // within the radius of 30.
        dot->setScale(1);
        holder->setScale(1);
        EXPECT_EQ(stage().hitTarget(110, 90), dot.get());
    }
}

TEST_F(Display, ShapesAreHitOnTheirFillsAndStrokes) {
    // A filled circle and, below it, a line 6 thick.
    auto s = std::make_shared<Shape>();
    s->graphics.beginFill(0xff0000);
    s->graphics.drawCircle(50, 50, 40);
    s->graphics.endFill();
    s->graphics.lineStyle(6, 0x000000);
    s->graphics.moveTo(0, 120);
    s->graphics.lineTo(100, 120);
    struct Probe {
        const char* what;
        Point local;
        bool box, shape;
    };
    // The circle covers 10 to 90 both ways, and the line, 6 thick about y 120, covers 117 to 123.
    // Hence 50,122 is on the line and 50,124 off it. The point 16,16 is about 48 from the circle's
    // centre, beyond its radius of 40 but inside the common box.
    const Probe probes[] = {
        {"fill centre", {50, 50}, true, true},
        {"fill edge", {88, 50}, true, true},
        {"box corner beside the circle", {16, 16}, true, false},
        {"between fill and line", {50, 100}, true, false},
        {"on the line", {50, 122}, true, true},
        {"just off the line", {50, 124}, false, false},
        {"left of everything", {-5, 50}, false, false},
    };
    const Placement placements[] = {
        {"plain", 0, 0, 1, 0},
        {"moved and scaled", 100, 20, 1.5, 0},
        {"turned a quarter", 200, 10, 1, 90},
    };
    auto holder = std::make_shared<Container>();
    holder->addChild(s);
    stage().addChild(holder);
    for (const auto& pl : placements) {
        SCOPED_TRACE(pl.name);
        s->setPosition(pl.tx, pl.ty);
        s->setScale(pl.k);
        s->setRotation(pl.deg);
        for (const auto& pr : probes) {
            Point p = place(pr.local, pl.tx, pl.ty, pl.k, pl.deg);
            EXPECT_EQ(s->hitTestPoint(p.x, p.y, false), pr.box) << pr.what;
            EXPECT_EQ(s->hitTestPoint(p.x, p.y, true), pr.shape) << pr.what;
            // A tap on the stage follows the exact shape and not the box, so the gap between
            // circle and line must not catch it.
            EXPECT_EQ(stage().hitTarget(p.x, p.y) == s.get(), pr.shape) << pr.what;
        }
    }
}

// --- Drawing -----------------------------------------------------------------

TEST_F(Display, ABitmapLandsWhereItsTransformPutsIt) {
    struct Sample {
        int x, y;
        char colour;  // 'r'ed, 'b'lue or blac'k' background
    };
    struct Case {
        const char* name;
        double x, y, sx, sy, deg;
        std::vector<Sample> samples;  // device pixels
    };
    // The 20 x 20 flag: red for x in 0..10, blue for 10..20.
    const Case cases[] = {
        {"placed", 30, 40, 1, 1, 0, {{30, 40, 'r'}, {39, 59, 'r'}, {40, 40, 'b'}, {49, 59, 'b'},
                                     {29, 45, 'k'}, {50, 45, 'k'}, {35, 39, 'k'}, {35, 60, 'k'}}},
        {"scaled", 30, 40, 2, 2, 0, {{31, 41, 'r'}, {48, 78, 'r'}, {51, 41, 'b'}, {68, 78, 'b'},
                                     {28, 45, 'k'}, {71, 45, 'k'}, {50, 81, 'k'}}},
        {"turned a quarter", 100, 40, 1, 1, 90, {{81, 41, 'r'}, {98, 48, 'r'}, {81, 51, 'b'}, {98, 58, 'b'},
                                                 {101, 45, 'k'}, {78, 45, 'k'}, {90, 61, 'k'}}},
        {"turned half way", 100, 100, 1, 1, 180, {{91, 81, 'r'}, {98, 98, 'r'}, {81, 81, 'b'}, {88, 98, 'b'},
                                                  {101, 90, 'k'}, {78, 90, 'k'}, {90, 101, 'k'}}},
        {"mirrored left to right", 100, 40, -1, 1, 0, {{91, 41, 'r'}, {98, 58, 'r'}, {81, 41, 'b'}, {88, 58, 'b'},
                                                       {101, 45, 'k'}, {78, 45, 'k'}}},
        {"mirrored top to bottom", 30, 100, 1, -1, 0, {{31, 81, 'r'}, {38, 98, 'r'}, {41, 81, 'b'}, {48, 98, 'b'},
                                                       {35, 78, 'k'}, {35, 101, 'k'}}},
    };
    Canvas& cv = makeCanvas();
    for (const char* symbol : {"flag", "centred"}) {
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(symbol) + " " + tc.name);
        stage().removeChildren();
        auto flag = Bitmap::fromSymbol(symbol);
        // The centred flag carries its origin in the middle; place it so that
        // its corner lands where the plain flag's does.
        if (std::string(symbol) == "centred") {
            // The centred flag's corner is at -10,-10, so its origin must lie at the wanted corner
            // plus the transformed 10,10. For the quarter turn that offset is -10,10, and the
            // origin goes to 90,50.
            Point c = Matrix::fromProps(0, 0, tc.sx, tc.sy, tc.deg).apply(Point{10, 10});
            flag->setPosition(tc.x + c.x, tc.y + c.y);
        } else
            flag->setPosition(tc.x, tc.y);
        flag->setScaleX(tc.sx);
        flag->setScaleY(tc.sy);
        flag->setRotation(tc.deg);
        stage().addChild(flag);
        cv.draw(stage(), kBlack);
        for (const Sample& p : tc.samples) {
            SDL_Color c = cv.at(p.x, p.y);
            // A 'k' sample leaves both values at 0, which is the black background.
            int r = p.colour == 'r' ? 255 : 0, b = p.colour == 'b' ? 255 : 0;
            EXPECT_TRUE(near(c, r, 0, b, 8)) << p.x << "," << p.y << " should be " << p.colour << " but is " << str(c);
        }
    }
    }
}

TEST_F(Display, AlphaBlendsOverWhatIsBelow) {
    struct Case {
        const char* name;
        double own, parent;
        SDL_Color bg;
        int r, g, b;
    };
    // An object's alpha is multiplied by its parent's: half of a half over black gives 255 * 0.25,
    // about 64. Over white, the half of the background that shows through lifts green and blue to
    // about 128.
    const Case cases[] = {
        {"opaque", 1, 1, kBlack, 255, 0, 0},
        {"half over black", 0.5, 1, kBlack, 128, 0, 0},
        {"half over white", 0.5, 1, kWhite, 255, 128, 128},
        {"half of a half", 0.5, 0.5, kBlack, 64, 0, 0},
        {"transparent parent", 1, 0, kWhite, 255, 255, 255},
    };
    Canvas& cv = makeCanvas();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        stage().removeChildren();
        auto holder = std::make_shared<Container>();
        holder->setAlpha(tc.parent);
        auto red = Bitmap::fromSymbol("red");
        red->setPosition(10, 10);
        red->setAlpha(tc.own);
        holder->addChild(red);
        stage().addChild(holder);
        cv.draw(stage(), tc.bg);
        SDL_Color c = cv.at(20, 20);
        EXPECT_TRUE(near(c, tc.r, tc.g, tc.b)) << str(c);
    }
}

TEST_F(Display, ShapesFillWithTheirColourAndAlpha) {
    struct Case {
        const char* name;
        unsigned color;
        double fillAlpha, alpha;
        SDL_Color bg;
        int r, g, b;
    };
    // The fill has an alpha of its own beside the object's, and either one must thin the colour.
    // Red of 0x33 is 51: half over white is (51 + 255) / 2 = 153, half over black about 26.
    const Case cases[] = {
        {"opaque", 0x3366cc, 1, 1, kBlack, 0x33, 0x66, 0xcc},
        {"half filled over white", 0x3366cc, 0.5, 1, kWhite, 153, 178, 229},
        {"half shown over black", 0x3366cc, 1, 0.5, kBlack, 26, 51, 102},
    };
    Canvas& cv = makeCanvas();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        stage().removeChildren();
        auto s = filledRect(10, 10, 30, 30, tc.color, tc.fillAlpha);
        s->setAlpha(tc.alpha);
        stage().addChild(s);
        cv.draw(stage(), tc.bg);
        SDL_Color c = cv.at(25, 25);
        EXPECT_TRUE(near(c, tc.r, tc.g, tc.b)) << str(c);
        SDL_Color outside = cv.at(45, 25);
        EXPECT_TRUE(near(outside, tc.bg.r, tc.bg.g, tc.bg.b)) << str(outside);
    }
}

// A translucent fill or stroke over a picture blends with it, whatever blend
// mode the renderer was left in (clearing a canvas leaves it copying).
TEST_F(Display, TranslucentShapesBlendOverAPicture) {
    Canvas& cv = makeCanvas();
    for (bool stroke : {false, true}) {
        SCOPED_TRACE(stroke ? "stroke" : "fill");
        stage().removeChildren();
        auto white = Bitmap::fromSymbol("white");
        stage().addChild(white);
        auto s = std::make_shared<Shape>();
        if (stroke) {
            // The stroke is 20 thick about y 50, so it covers the sampled point just as the fill
            // does.
            s->graphics.lineStyle(20, 0x0000ff, 0.5);
            s->graphics.moveTo(0, 50);
            s->graphics.lineTo(100, 50);
        } else {
            s->graphics.beginFill(0x0000ff, 0.5);
            s->graphics.drawRect(0, 0, 100, 100);
            s->graphics.endFill();
        }
        stage().addChild(s);
        // The canvas is cleared to fully transparent, so the alpha read back comes from what was
        // drawn. Blending blue at half strength over the opaque picture keeps the alpha near 255
        // and the white showing; copying it would leave plain blue at half alpha.
        cv.draw(stage(), SDL_Color{0, 0, 0, 0});
        SDL_Color c = cv.at(50, 50);
        EXPECT_TRUE(near(c, 128, 128, 255, 3)) << str(c);
        EXPECT_GE(c.a, 250);
    }
}

TEST_F(Display, StrokesDrawAlongTheirLine) {
    Canvas& cv = makeCanvas();
    auto s = std::make_shared<Shape>();
    s->graphics.lineStyle(6, 0x00ff00);
    s->graphics.moveTo(20, 50);
    s->graphics.lineTo(120, 50);
    stage().addChild(s);
    cv.draw(stage(), kBlack);
    for (int x : {25, 70, 115}) EXPECT_TRUE(near(cv.at(x, 50), 0, 255, 0)) << x << " " << str(cv.at(x, 50));
    // The line covers y 47 to 53, so 56 and 43 lie clear of it on either side and show that it is
    // not too thick.
    EXPECT_TRUE(near(cv.at(70, 56), 0, 0, 0)) << str(cv.at(70, 56));
    EXPECT_TRUE(near(cv.at(70, 43), 0, 0, 0)) << str(cv.at(70, 43));
}

// The filled wedge a progress ring draws for a fraction: the centre, then
// the points of a hexagon around a circle of radius r, clockwise from the top.
std::vector<Point> wedge(double cx, double cy, double r, double fraction) {
    const double step = M_PI / 3, start = -M_PI / 2, end = start + 2 * M_PI * fraction;
    // The distance from the centre to a corner. The circle of radius r touches the middles of the
    // sides, so the corners lie further out: for r of 50, about 57.7.
    const double R = r / std::cos(M_PI / 6);
    std::vector<Point> pts{{cx, cy}};
    // The small margin leaves out a corner that falls on the end ray itself, as at one half,
    // because the point added last stands there already.
    for (int k = 0; start + k * step < end - 1e-9; ++k)
        pts.push_back({cx + R * std::cos(start + k * step), cy + R * std::sin(start + k * step)});
    // Where the end ray meets the hexagon's edge.
    double off = std::fmod(end - start, step) - step / 2;
    double d = r / std::cos(off);
    pts.push_back({cx + d * std::cos(end), cy + d * std::sin(end)});
    return pts;
}

TEST_F(Display, AWedgeMaskRevealsOnlyItsQuadrants) {
    struct Case {
        double fraction;
        bool tr, br, bl, tl;
    };
    const Case cases[] = {
        {0.25, true, false, false, false},
        {0.5, true, true, false, false},
        {0.75, true, true, true, false},
        {1.0, true, true, true, true},
    };
    // The revealed art: a picture, or a container of vector art.
    struct Kind {
        const char* name;
        std::function<DisplayObjectPtr()> make;
    };
    // Functions and not finished objects, so each case gets fresh art that has had no mask before.
    const Kind kinds[] = {
        {"bitmap", [] { return std::static_pointer_cast<DisplayObject>(Bitmap::fromSymbol("white")); }},
        {"container", [] {
             auto c = std::make_shared<Container>();
             c->addChild(filledRect(0, 0, 100, 100, 0xffffff));
             return std::static_pointer_cast<DisplayObject>(c);
         }},
    };
    // The holder of both the art and its mask, placed on the stage.
    const Placement placements[] = {{"plain", 60, 20, 1, 0}, {"scaled", -40, -60, 2, 0}};
    Canvas& cv = makeCanvas();
    for (const auto& pl : placements) {
        for (const auto& kind : kinds) {
            for (const auto& tc : cases) {
                SCOPED_TRACE(std::string(pl.name) + " " + kind.name + " " + std::to_string(tc.fraction));
                stage().removeChildren();
                // The art covers (40,40)-(140,140) of the holder; the ring's centre is its centre.
                auto holder = std::make_shared<Container>();
                holder->setPosition(pl.tx, pl.ty);
                holder->setScale(pl.k);
                auto art = kind.make();
                art->setPosition(40, 40);
                holder->addChild(art);
                auto mask = std::make_shared<Shape>();
                mask->graphics.beginFill(0xffffff);
                // The wedge's centre is 50,50 in the mask's own coordinates and the mask sits at
                // the art's position, so both share the centre 90,90 in the holder. The first
                // point is that centre, from which the outline starts.
                auto pts = wedge(50, 50, 50, tc.fraction);
                mask->graphics.moveTo(pts[0].x, pts[0].y);
                for (std::size_t i = 1; i < pts.size(); ++i) mask->graphics.lineTo(pts[i].x, pts[i].y);
                mask->graphics.endFill();
                mask->setPosition(40, 40);
                holder->addChild(mask);
                // The mask is a child of the holder too, yet it must only limit the art and not be
                // painted itself. The samples outside the art would turn white if it were.
                art->setMask(mask);
                stage().addChild(holder);
                cv.draw(stage(), kBlack);
                // Takes a point of the holder to the canvas pixel that contains it, so one list of
                // samples serves both placements.
                auto dev = [&](double lx, double ly) {
                    Point p = place({lx, ly}, pl.tx, pl.ty, pl.k, 0);
                    return std::pair<int, int>{static_cast<int>(p.x), static_cast<int>(p.y)};
                };
                const struct {
                    const char* where;
                    std::pair<int, int> at;
                    bool shown;
                } samples[] = {{"top right", dev(115, 65), tc.tr},
                               {"bottom right", dev(115, 115), tc.br},
                               {"bottom left", dev(65, 115), tc.bl},
                               {"top left", dev(65, 65), tc.tl},
                               // Nothing shows outside the art, not even where the
                               // (white) mask reaches past it.
                               {"left of the art", dev(37, 90), false},
                               {"below the art", dev(90, 142), false},
                               {"above the art, under the mask", dev(93, 36), false}};
                for (const auto& s : samples) {
                    SDL_Color c = cv.at(s.at.first, s.at.second);
                    EXPECT_EQ(c.r > 200, s.shown) << s.where << " is " << str(c);
                    // The middle range is ruled out as well, so a quadrant that is half faded
                    // fails even where the test above would pass it.
                    EXPECT_TRUE(c.r > 200 || c.r < 55) << s.where << " is " << str(c);
                }
            }
        }
    }
}

TEST_F(Display, ACachedContainerDrawsLikeALiveOneAndFollowsItsChildren) {
    Canvas& cv = makeCanvas();
    auto group = std::make_shared<Container>();
    group->setPosition(20, 30);
    auto blue = filledRect(0, 0, 60, 40, 0x2040ff);
    auto red = Bitmap::fromSymbol("red");
    red->setPosition(50, 10);
    // See-through, and partly over nothing: the cache must blend like its content.
    auto glass = filledRect(0, 0, 30, 30, 0x00ff00, 0.5);
    glass->setPosition(10, 20);
    group->addChild(blue);
    group->addChild(red);
    group->addChild(glass);
    stage().addChild(group);

    auto compare = [&](const char* when) {
        // Draws the same tree live and then from the cache, and leaves caching switched on for the
        // checks that follow.
        group->setCacheAsBitmap(false);
        cv.draw(stage(), kWhite);
        auto live = cv.pixels();
        group->setCacheAsBitmap(true);
        cv.draw(stage(), kWhite);
        auto cached = cv.pixels();
        int worst = 0, differing = 0;
        for (std::size_t i = 0; i < live.size(); ++i) {
            // The largest difference in any channel counts. Up to 3 is allowed, since going
            // through the cache blends, and rounds, one more time.
            int d = std::max({std::abs(live[i].r - cached[i].r), std::abs(live[i].g - cached[i].g),
                              std::abs(live[i].b - cached[i].b)});
            worst = std::max(worst, d);
            differing += d > 3;
        }
        EXPECT_LE(worst, 3) << when << ": " << differing << " pixels differ";
    };
    compare("at first");
    EXPECT_TRUE(near(cv.at(80, 45), 255, 0, 0)) << str(cv.at(80, 45));

    // Unchanged, the cache is drawn as one picture.
    long before = cv.renderer->drawCalls();
    cv.draw(stage(), kWhite);
    EXPECT_EQ(cv.renderer->drawCalls() - before, 1);

    // A child moves: the cache is drawn again.
    red->setPosition(0, 60);
    cv.draw(stage(), kWhite);
    // These samples are taken before compare(), which switches the cache off and on and could hide
    // a cache that failed to notice the move. Red now covers 20,90 to 40,110 on the stage, and its
    // old place past the blue's right edge is background again.
    EXPECT_TRUE(near(cv.at(30, 100), 255, 0, 0)) << str(cv.at(30, 100));
    EXPECT_TRUE(near(cv.at(80, 45), 255, 255, 255)) << str(cv.at(80, 45));
    compare("after a child moved");
    // A child changes colour without moving.
    blue->graphics.clear();
    blue->graphics.beginFill(0x000000);
    blue->graphics.drawRect(0, 0, 60, 40);
    blue->graphics.endFill();
    cv.draw(stage(), kWhite);
    // This is 5,5 inside the group, where the blue was and the see-through square does not reach,
    // so plain black is expected.
    EXPECT_TRUE(near(cv.at(25, 35), 0, 0, 0)) << str(cv.at(25, 35));
    compare("after a child was redrawn");
}

// --- Text --------------------------------------------------------------------

TEST_F(Display, TextHeightGrowsWithLines) {
    auto one = std::make_shared<TextField>(), three = std::make_shared<TextField>();
    one->setText("A");
    three->setText("A\nB\nC");
    ASSERT_GT(one->textHeight(), 0) << "font missing: " << (dir / "fonts" / "Comfortaa-Bold.ttf");
    // The range leaves room for spacing between lines but rules out a height that ignores the line
    // breaks.
    EXPECT_GT(three->textHeight(), 2.5 * one->textHeight());
    EXPECT_LT(three->textHeight(), 3.5 * one->textHeight());
    EXPECT_GT(one->textWidth(), 0);
    // Without a box set, the field is as high as its text.
    EXPECT_DOUBLE_EQ(three->height(), three->textHeight());
    // Bigger text, taller lines.
    one->setFormat("Comfortaa-Bold", 64, 0x000000);
    auto small = std::make_shared<TextField>();
    small->setText("A");
    EXPECT_GT(one->textHeight(), 1.8 * small->textHeight());
}

TEST_F(Display, BothFontsHaveEveryPolishLetter) {
    // The app's voice and the face of the letters children learn.
    for (const char* font : {"Comfortaa-Bold", "Andika-Bold"}) {
        SCOPED_TRACE(font);
        TTF_Font* f = ctx->font(font, 32);
        ASSERT_NE(f, nullptr) << TTF_GetError();
        // A char32_t string has one element for each code point, which is what the glyph query
        // takes; UTF-8 would split these letters into several bytes.
        for (char32_t ch : std::u32string(U"ĄĆĘŁŃÓŚŹŻąćęłńóśźż"))
            EXPECT_TRUE(TTF_GlyphIsProvided32(f, static_cast<Uint32>(ch)))
                << "U+" << std::hex << static_cast<unsigned>(ch);
    }
}

TEST_F(Display, TextDrawsInkInsideItsBounds) {
    Canvas& cv = makeCanvas();
    for (const char* text : {"Zażółć gęślą jaźń", "A\nB\nC"}) {
        SCOPED_TRACE(text);
        stage().removeChildren();
        auto t = std::make_shared<TextField>();
        t->setFormat("Comfortaa-Bold", 24, 0x000000);
        t->setText(text);
        t->setPosition(10, 10);
        stage().addChild(t);
        cv.draw(stage(), kWhite);
        // minY starts above any row and maxY below 0, so the first inked pixel sets both.
        int inked = 0, minY = 1 << 20, maxY = -1;
        bool strayInk = false;
        Rect b = t->boundsInParent();
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (cv.at(x, y).r < 128) {
                    ++inked;
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                    // One pixel of slack on each side allows for bounds that fall between pixels
                    // and for softened edges.
                    strayInk |= x < b.x - 1 || x > b.right() + 1 || y < b.y - 1 || y > b.bottom() + 1;
                }
        EXPECT_GT(inked, 50);
        EXPECT_FALSE(strayInk) << "ink outside " << b.x << "," << b.y << " " << b.w << "x" << b.h;
        if (std::string(text).find('\n') != std::string::npos) {
            // Three lines of size 24 reach over more than 48 rows. Drawn on top of each other,
            // they would span about one line's height.
            EXPECT_GT(maxY - minY, 2 * 24) << "three lines drawn on top of each other";
        }
    }
}

// The drawing surface remade (a new renderer) or the device losing textures:
// a picture, a text, a cached container and a masked picture all show again,
// drawn from their own pixels or symbol, never from the old renderer's texture.
TEST_F(Display, EveryPictureShowsAgainAfterItsRendererGoesOrLosesTextures) {
    enum Change { NewRenderer, NewRendererAfterDroppedPixels, TexturesLost, TargetsLost };
    struct Case {
        const char* what;
        Change change;
    } cases[] = {
        {"a new renderer", NewRenderer},
        {"a new renderer after the old one dropped the pixels", NewRendererAfterDroppedPixels},
        {"the device lost every texture", TexturesLost},
        {"the device lost its render targets", TargetsLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage().removeChildren();
        auto red = Bitmap::fromSymbol("red");
        red->setPosition(10, 10);
        red->setScale(2);
        auto cached = std::make_shared<Container>();
        cached->addChild(filledRect(100, 10, 40, 40, 0x0000ff));
        cached->setCacheAsBitmap(true);
        auto masked = Bitmap::fromSymbol("white");
        masked->setPosition(200, 10);
        auto mask = filledRect(200, 10, 40, 40, 0xffffff);
        stage().addChild(mask);
        masked->setMask(mask);
        auto text = std::make_shared<TextField>();
        text->setFormat("Comfortaa-Bold", 40, 0xffffff);
        text->setText("Ala");
        text->setPosition(10, 120);
        for (auto& o : std::vector<std::shared_ptr<DisplayObject>>{red, cached, masked, text}) stage().addChild(o);
        // The check goes through the fixture's canvas and not a reference taken earlier, because
        // the canvas may be replaced between two calls.
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            canvas->draw(stage(), kBlack);
            EXPECT_TRUE(near(canvas->at(30, 30), 255, 0, 0)) << "the picture: " << str(canvas->at(30, 30));
            EXPECT_TRUE(near(canvas->at(120, 30), 0, 0, 255)) << "the cached container: " << str(canvas->at(120, 30));
            EXPECT_TRUE(near(canvas->at(220, 30), 255, 255, 255)) << "the masked picture: " << str(canvas->at(220, 30));
            int inked = 0;
            for (int y = 120; y < 200; ++y)
                for (int x = 10; x < 200; ++x) inked += canvas->at(x, y).r > 128;
            EXPECT_GT(inked, 100) << "the text";
        };
        makeCanvas();
        // Set before the first draw, so that it already applies when the pictures are first put on
        // this renderer.
        canvas->renderer->setDropsPixels(c.change == NewRendererAfterDroppedPixels);
        check("first drawn");
        if (c.change == TexturesLost) canvas->renderer->texturesLost();
        if (c.change == TargetsLost) canvas->renderer->targetsLost();
        if (c.change == NewRenderer || c.change == NewRendererAfterDroppedPixels) {
            // Gone first: the new one may well take the old one's memory.
            canvas.reset();
            makeCanvas();
        }
        check("drawn again");
        // The draw before this one may have had to make the textures anew. Drawing again shows
        // that what it made can be used a second time.
        check("and once more");
    }
}

TEST_F(Display, TextAlignsInsideItsBox) {
    struct Case {
        const char* align;
        double inkCentre;  // of the text's ink, from the box's left edge
    };
    Canvas& cv = makeCanvas();
    auto probe = std::make_shared<TextField>();
    probe->setFormat("Comfortaa-Bold", 24, 0x000000);
    probe->setText("Ala");
    // The text's width is measured, not written down, so the expected positions hold whatever the
    // font's exact metrics are. In the box of 300 the text's middle should be at w / 2, 150 or 300
    // - w / 2.
    const double w = probe->textWidth(), box = 300;
    ASSERT_GT(w, 0);
    const Case cases[] = {{"left", w / 2}, {"center", box / 2}, {"right", box - w / 2}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.align);
        stage().removeChildren();
        auto t = std::make_shared<TextField>();
        t->setFormat("Comfortaa-Bold", 24, 0x000000, tc.align);
        t->setText("Ala");
        t->setBox(box, 40);
        t->setPosition(10, 10);
        stage().addChild(t);
        EXPECT_DOUBLE_EQ(t->width(), box);
        cv.draw(stage(), kWhite);
        int minX = 1 << 20, maxX = -1;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (cv.at(x, y).r < 128) minX = std::min(minX, x), maxX = std::max(maxX, x);
        ASSERT_GE(maxX, 0) << "no ink";
        // The field starts at x 10, so that is taken off before comparing with a distance from the
        // box's edge. The tolerance covers the uneven blank margins of the first and last letter.
        EXPECT_NEAR((minX + maxX) / 2.0 - 10, tc.inkCentre, 4);
    }
}

// --- Tweens of display properties ---------------------------------------------

TEST_F(Display, TweensReachTheirTargetsExactlyAndCompleteOnce) {
    struct Case {
        const char* property;
        double from, to;
    };
    const Case cases[] = {{"alpha", 0, 1}, {"x", 10, 200}, {"scaleY", 1, 0.25}, {"rotation", 0, 90}, {"width", 20, 100}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.property);
        stage().removeChildren();
        auto box = filledRect(0, 0, 20, 20, 0xffffff);
        stage().addChild(box);
        // Set by name, through the same route the tween uses, and read back so that a wrong name
        // fails here and not as a tween that did not move.
        box->setProperty(tc.property, tc.from);
        ASSERT_DOUBLE_EQ(box->property(tc.property), tc.from);
        int completions = 0;
        // Each case starts on a frame event, so the last step lands on 400 ms.
        tweenTo(*box, {{tc.property, tc.to}}, 0.4, "", [&] { ++completions; });
        // At 30 frame events a second, 0.4 s is twelve steps. One millisecond short of the end,
        // the last step is still to come, so the target must not be reached or the callback run.
        ctx->scheduler().advance(399);
        EXPECT_NE(box->property(tc.property), tc.to);
        EXPECT_EQ(completions, 0);
        ctx->scheduler().advance(1);
        EXPECT_DOUBLE_EQ(box->property(tc.property), tc.to);
        EXPECT_EQ(completions, 1);
        // Another second must change nothing and not call back again. It also makes each case last
        // 1400 ms, exactly 42 frame periods, so the next case starts on a frame event too.
        ctx->scheduler().advance(1000);
        EXPECT_DOUBLE_EQ(box->property(tc.property), tc.to);
        EXPECT_EQ(completions, 1);
    }
}

}  // namespace

namespace {

TEST(ContainerLifetime, AChildOutlivingItsContainerCanJoinAnother) {
    auto child = std::make_shared<platform::Container>();
    {
        auto gone = std::make_shared<platform::Container>();
        gone->addChild(child);
        ASSERT_EQ(child->parent(), gone.get());
    }
    // The container is destroyed at the end of the block while the child lives on. It must have
    // cleared the child's parent pointer, or joining another container would go through a dead
    // object.
    EXPECT_EQ(child->parent(), nullptr);
    auto next = std::make_shared<platform::Container>();
    next->addChild(child);
    EXPECT_EQ(child->parent(), next.get());
    EXPECT_EQ(next->numChildren(), 1);
}

}  // namespace
