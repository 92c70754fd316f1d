// Drawing only what changed: a stage drawn rectangle by rectangle onto a
// picture kept from the draw before must be, pixel for pixel, the stage
// drawn whole; and a change must redraw only a part of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"
#include "platform/display/DamageDrawer.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/display/Texture.h"
#include "platform/display/Turning.h"
#include "platform/driver/Canvas.h"

#include "Kernels.h"

namespace {

using namespace platform;

// Pixels that differ between the two canvases over the stage.
long differing(const Canvas& a, const Canvas& b, int w, int h) {
    SDL_RenderFlush(const_cast<Canvas&>(a).renderer().sdl());
    SDL_RenderFlush(const_cast<Canvas&>(b).renderer().sdl());
    long n = 0;
    for (int y = 0; y < h; ++y) {
        auto* ra = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a.surface()->pixels) + y * a.surface()->pitch);
        auto* rb = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b.surface()->pixels) + y * b.surface()->pitch);
        for (int x = 0; x < w; ++x) n += (ra[x] | 0xff000000u) != (rb[x] | 0xff000000u);
    }
    return n;
}

std::shared_ptr<Shape> box(unsigned colour, double w, double h, double alpha = 1) {
    auto s = std::make_shared<Shape>();
    s->graphics.beginFill(colour, alpha);
    s->graphics.drawRect(0, 0, w, h);
    s->graphics.endFill();
    return s;
}

class Damage : public ::testing::Test {
protected:
    static constexpr int W = 400, H = 300;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<Canvas> kept, whole;
    DamageDrawer drawer;
    std::shared_ptr<Container> scene, group;
    std::shared_ptr<Shape> back, red, blue, frame;
    std::shared_ptr<Bitmap> pic;
    std::shared_ptr<Clip> clip;
    std::shared_ptr<TextField> text;

    void SetUp() override {
        Context::Options o;
        o.assetDir = PIMKO_ASSET_DIR;
        o.dataDir = std::filesystem::temp_directory_path();
        o.width = W, o.height = H;
        ctx = std::make_unique<Context>(o);
        kept = std::make_unique<Canvas>(W, H);
        whole = std::make_unique<Canvas>(W, H);
        drawer.setEnabled(true);
        drawer.setOutline(false);
        // scene > {back, group > {red, blue, pic, clip}, text, frame}
        scene = std::make_shared<Container>();
        group = std::make_shared<Container>();
        back = box(0x3366aa, W, H);
        red = box(0xdd2222, 60, 40, 0.8);
        blue = box(0x2222dd, 50, 50);
        frame = std::make_shared<Shape>();
        frame->graphics.lineStyle(3, 0xffffff);
        frame->graphics.drawRect(10, 10, 80, 30);
        pic = Bitmap::fromSymbol("btn_ring");
        pic->setScale(0.4);
        clip = std::make_shared<Clip>("feather");
        clip->stop();
        clip->setScale(0.5);
        text = std::make_shared<TextField>();
        text->setFormat("Comfortaa-Bold", 24, 0xffee00);
        text->setText("Ala ma kota");
        red->setPosition(40, 40);
        blue->setPosition(70, 60);
        pic->setPosition(200, 60);
        clip->setPosition(250, 150);
        text->setPosition(20, 240);
        group->setPosition(10, 10);
        for (auto& c : std::initializer_list<DisplayObjectPtr>{red, blue, pic, clip}) group->addChild(c);
        for (auto& c : std::initializer_list<DisplayObjectPtr>{back, group, text, frame}) scene->addChild(c);
        ctx->stage().addChild(scene);
        ctx->scheduler().advanceFrame();
        drawer.draw(ctx->stage(), kept->renderer());
    }
    // Draws what changed onto the kept canvas; the pixels must be those of a
    // whole redraw. Answers the share of the stage redrawn.
    double drawAndCompare(const std::string& what) {
        ctx->scheduler().advanceFrame();
        drawer.draw(ctx->stage(), kept->renderer());
        double share = static_cast<double>(drawer.lastArea()) / (W * H);
        renderStage(ctx->stage(), whole->renderer());
        long diff = differing(*kept, *whole, W, H);
        if (diff) {
            std::string dir = std::filesystem::temp_directory_path().string() + "/pimko-damage-";
            kept->savePng(dir + "kept.png", W, H, nullptr);
            whole->savePng(dir + "whole.png", W, H, nullptr);
        }
        EXPECT_EQ(diff, 0) << what << ": pixels left behind (pictures in /tmp/pimko-damage-*.png)";
        return share;
    }
};

TEST_F(Damage, EachKindOfChangeRedrawsItsPlaceAndLeavesNoTrace) {
    struct Case {
        const char* what;
        std::function<void()> change;
        double most;  // share of the stage it may redraw
    } cases[] = {
        {"moved", [&] { red->setPosition(120, 90); }, 0.2},
        {"moved again, over another", [&] { red->setX(80); }, 0.2},
        {"hidden", [&] { blue->setVisible(false); }, 0.1},
        {"shown again", [&] { blue->setVisible(true); }, 0.1},
        {"faded", [&] { blue->setAlpha(0.3); }, 0.1},
        {"taken to the bottom", [&] { group->setChildIndex(red, 0); }, 0.1},
        {"taken to the top", [&] { group->setChildIndex(red, group->numChildren() - 1); }, 0.1},
        {"removed", [&] { group->removeChild(blue); }, 0.1},
        {"added", [&] { group->addChildAt(blue, 1); }, 0.1},
        {"moved to another parent", [&] { scene->addChild(red); }, 0.2},
        {"removed and added elsewhere in one frame",
         [&] {
             group->removeChild(pic);
             pic->setPosition(30, 150);
             group->addChild(pic);
         },
         0.4},
        {"scaled", [&] { pic->setScale(0.55); }, 0.4},
        {"held at the new scale", [] {}, 0.4},
        {"scaled a little, drawn from the raster it has", [&] { pic->setScale(0.57); }, 0.4},
        {"a box over it, cutting its copy", [&] { blue->setPosition(200, 70); }, 0.4},
        {"a box across it", [&] { blue->setPosition(230, 40); }, 0.4},
        {"rotated", [&] { clip->setRotation(30); }, 0.3},
        {"a clip's next frame", [&] { clip->nextFrame(); }, 0.3},
        {"text", [&] { text->setText("Ola ma psa i kota"); }, 0.15},
        // The rotated clip beside it is drawn whole where a rectangle meets it.
        {"shorter text", [&] { text->setText("Ola"); }, 0.5},
        {"a drawing redrawn", [&] { frame->graphics.clear(); frame->graphics.lineStyle(2, 0x00ff00);
                                      frame->graphics.drawRect(150, 200, 40, 40); }, 0.2},
        {"a group moved", [&] { group->setPosition(30, 0); }, 0.8},
        {"a group cached, then a child of it moved",
         [&] {
             group->setCacheAsBitmap(true);
             clip->setY(170);
         },
         0.8},
        {"a cached group's child hidden", [&] { clip->setVisible(false); }, 0.8},
        {"cache off", [&] { group->setCacheAsBitmap(false); }, 0.8},
        {"partly off the stage", [&] { red->setPosition(W - 20, H - 10); }, 0.2},
        {"masked", [&] { auto m = box(0, 40, 40); m->setPosition(200, 60); scene->addChild(m); pic->setMask(m); }, 0.4},
        {"the mask moved", [&] { pic->mask()->setX(230); }, 0.4},
        {"unmasked", [&] { auto m = pic->mask(); pic->setMask(nullptr); scene->removeChild(m); }, 0.4},
        {"a whole group removed", [&] { scene->removeChild(group); }, 0.8},
    };
    for (auto& c : cases) {
        c.change();
        double share = drawAndCompare(c.what);
        EXPECT_LT(share, c.most) << c.what << ": more of the stage than the change covers";
    }
}

TEST_F(Damage, NothingChangedDrawsNothing) {
    ctx->scheduler().advanceFrame();
    EXPECT_TRUE(drawer.draw(ctx->stage(), kept->renderer()).empty());
    // A change to what is not shown draws nothing either.
    blue->setVisible(false);
    drawAndCompare("hidden");
    blue->setX(200);
    blue->setAlpha(0.5);
    ctx->scheduler().advanceFrame();
    EXPECT_TRUE(drawer.draw(ctx->stage(), kept->renderer()).empty());
}

// A ring revealed through a wedge, as the progress rings are: the wedge drawn
// again alike (an animation to the value it shows) changes nothing, drawn
// otherwise it redraws the ring.
TEST_F(Damage, AMaskDrawnAgainAlikeDrawsNothing) {
    auto ring = std::make_shared<Container>();
    ring->addChild(box(0x22dd22, 80, 80));
    ring->setPosition(300, 200);
    auto wedge = std::make_shared<Shape>();
    wedge->setPosition(300, 200);
    auto pie = [&](double reach) {
        wedge->graphics.clear();
        wedge->graphics.beginFill(0);
        wedge->graphics.moveTo(0, 0);
        wedge->graphics.lineTo(reach, 0);
        wedge->graphics.lineTo(reach, reach);
        wedge->graphics.endFill();
    };
    pie(40);
    ring->setCacheAsBitmap(true);
    wedge->setCacheAsBitmap(true);
    ring->setMask(wedge);
    scene->addChild(ring);
    scene->addChild(wedge);
    drawAndCompare("a masked ring added");
    for (int i = 0; i < 3; ++i) {
        pie(40);
        ctx->scheduler().advanceFrame();
        EXPECT_TRUE(drawer.draw(ctx->stage(), kept->renderer()).empty()) << "the same wedge, time " << i;
    }
    pie(70);
    EXPECT_GT(drawAndCompare("a wider wedge"), 0);
    pie(70);
    ring->setX(280);
    EXPECT_GT(drawAndCompare("the same wedge, the ring moved"), 0);
    wedge->setX(280);
    EXPECT_GT(drawAndCompare("the wedge moved"), 0);
    pie(20);
    pie(70);
    ctx->scheduler().advanceFrame();
    EXPECT_TRUE(drawer.draw(ctx->stage(), kept->renderer()).empty()) << "narrowed and widened back within a frame";
    pie(20);
    EXPECT_GT(drawAndCompare("a narrower wedge"), 0);
}

TEST_F(Damage, ANewSizeQualityOrLostPictureRedrawsEverything) {
    struct Case {
        const char* what;
        std::function<bool()> change;  // answers whether the target lost its pixels
    } cases[] = {
        {"quality", [&] { return ctx->stage().quality = "medium", false; }},
        {"lost", [] { return true; }},
        {"off", [&] { return drawer.setEnabled(false), false; }},
    };
    for (auto& c : cases) {
        bool lost = c.change();
        ctx->scheduler().advanceFrame();
        drawer.draw(ctx->stage(), kept->renderer(), lost);
        EXPECT_EQ(drawer.lastArea(), W * H) << c.what;
    }
    drawer.setEnabled(true);
    ctx->stage().resize(320, 200);
    drawer.draw(ctx->stage(), kept->renderer());
    EXPECT_EQ(drawer.lastArea(), 320 * 200) << "a new stage size";
}

TEST_F(Damage, TheOutlineShowsWhatWasRedrawnAndGoesWithTheNextDraw) {
    drawer.setOutline(true);
    red->setPosition(200, 200);
    ctx->scheduler().advanceFrame();
    auto rects = drawer.draw(ctx->stage(), kept->renderer());
    ASSERT_FALSE(rects.empty());
    SDL_RenderFlush(kept->renderer().sdl());
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(kept->surface()->pixels) +
                                               y * kept->surface()->pitch)[x] & 0xffffff;
    };
    EXPECT_EQ(pixel(rects[0].x, rects[0].y), 0xff00ffu) << "outlined in magenta";
    // The next draw, with nothing else changed, erases it.
    ctx->scheduler().advanceFrame();
    drawer.draw(ctx->stage(), kept->renderer());
    renderStage(ctx->stage(), whole->renderer());
    EXPECT_EQ(differing(*kept, *whole, W, H), 0);
}

// A picture of w x h in stripes and a soft edge, so that any other sampling shows.
std::shared_ptr<Texture> stripes(int w, int h, bool opaque) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Uint8 a = opaque ? 255 : static_cast<Uint8>(std::min(255, 40 + 8 * std::min(x, y)));
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] =
                SDL_MapRGBA(s->format, static_cast<Uint8>(x * 37), static_cast<Uint8>(y * 53), ((x / 3 + y / 5) % 2) * 255, a);
        }
    return std::make_shared<Texture>(s, Rect{0, 0, static_cast<double>(w), static_cast<double>(h)});
}

// A picture copied scaled, cut by the rectangle of a small thing moving over
// it, gives the pixels of its whole copy: the rest of it is not redrawn.
TEST_F(Damage, AScaledPictureIsCutCleanly) {
    auto big = std::make_shared<Bitmap>(stripes(90, 70, false));
    big->setPosition(150, 100);
    big->setScaleX(1.73);
    big->setScaleY(1.61);
    scene->addChildAt(big, 1);
    auto dot = box(0xffffff, 12, 12, 0.7);
    scene->addChild(dot);
    drawAndCompare("added");
    for (int i = 0; i < 12; ++i) {
        dot->setPosition(140 + i * 13.3, 95 + i * 7.1);
        // The picture itself breathes now and then.
        if (i % 4 == 3) big->setScaleY(1.61 + 0.01 * i);
        double share = drawAndCompare("a dot across a scaled picture");
        if (i % 4 != 3) {
            EXPECT_LT(share, 0.02) << "frame " << i << ": the picture was redrawn whole";
        }
    }
}

// A picture that turns for good is turned once a frame into a copy that
// clips cleanly: a dot crossing it redraws the dot's place alone, and what
// is drawn is the picture turned, as the renderer turns it.
// Over an opaque backdrop copied 1:1 a rectangle need not be cleared first;
// wherever the backdrop does not cover all of it (not opaque, faded, moved
// off part of it, hidden, scaled, masked, cached, something drawn below it)
// it must be, or what was there before would show through.
TEST_F(Damage, ARectangleIsClearedUnlessAnOpaqueBackdropCoversIt) {
    auto holder = std::make_shared<Container>();
    auto backdrop = std::make_shared<Bitmap>(stripes(W, H, true));
    holder->addChild(backdrop);
    scene->removeChild(back);
    scene->addChildAt(holder, 0);
    drawAndCompare("a backdrop");
    auto translucent = std::make_shared<Bitmap>(stripes(W, H, false));
    auto under = box(0x00ff00, 200, 200);
    int step = 0;
    // Red moves on, over the left of the stage.
    auto moveRed = [&] {
        ++step;
        red->setPosition(10 + 17 * (step % 5), 30 + 11 * (step % 3));
    };
    auto with = [&](std::function<void()> f) {
        return [f, moveRed] {
            f();
            moveRed();
        };
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool cleared;
    } cases[] = {
        {"covered", moveRed, false},
        {"a picture not opaque",
         [&] {
             holder->removeChild(backdrop);
             holder->addChildAt(translucent, 0);
         },
         true},
        {"a change over it", moveRed, true},
        {"opaque again",
         [&] {
             holder->removeChild(translucent);
             holder->addChildAt(backdrop, 0);
         },
         false},
        {"faded a little", [&] { backdrop->setAlpha(0.99); }, true},
        {"a change over it faded", moveRed, true},
        {"its parent faded", [&] { backdrop->setAlpha(1), holder->setAlpha(0.9); }, true},
        {"a change over it", moveRed, true},
        {"moved off the left", [&] { holder->setAlpha(1), backdrop->setX(120), blue->setPosition(250, 150); }, true},
        {"a change where it is not", moveRed, true},
        {"a change over it alone", [&] { blue->setPosition(280, 180); }, false},
        {"back in place", with([&] { backdrop->setX(0); }), false},
        {"hidden", [&] { backdrop->setVisible(false); }, true},
        {"a change with it hidden", moveRed, true},
        {"shown", with([&] { backdrop->setVisible(true); }), false},
        {"scaled down", [&] { backdrop->setScale(0.8); }, true},
        {"a change over it scaled down", moveRed, true},
        {"scaled up", [&] { backdrop->setScale(1.25); }, true},
        {"a change over it scaled up", moveRed, true},
        {"at its size", with([&] { backdrop->setScale(1); }), false},
        {"a drawing below it", [&] { holder->addChildAt(under, 0); }, true},
        {"a change over both", moveRed, true},
        {"nothing below", with([&] { holder->removeChild(under); }), false},
        {"its parent cached", [&] { holder->setCacheAsBitmap(true); }, true},
        {"a change over the cache", moveRed, true},
        {"not cached", with([&] { holder->setCacheAsBitmap(false); }), false},
        {"covered again", moveRed, false},
    };
    for (auto& c : cases) {
        c.change();
        drawAndCompare(c.what);
        if (c.cleared)
            EXPECT_GT(drawer.lastCleared(), 0) << c.what << ": drawn over what was there before";
        else
            EXPECT_EQ(drawer.lastCleared(), 0) << c.what << ": cleared under an opaque backdrop";
        EXPECT_GT(drawer.lastArea(), 0) << c.what;
    }
}

TEST_F(Damage, ATurningPictureIsCutCleanlyAndTurnedRight) {
    auto wheel = std::make_shared<Bitmap>(stripes(80, 60, false));
    wheel->turns = true;
    wheel->setPosition(230, 160);
    wheel->setRotation(17);
    scene->addChildAt(wheel, 1);
    auto dot = box(0xffffff, 10, 10, 0.7);
    scene->addChild(dot);
    drawAndCompare("added");
    for (int i = 0; i < 10; ++i) {
        dot->setPosition(220 + i * 9.3, 150 + i * 6.1);
        if (i % 3 == 2) wheel->setRotation(17 + 4.5 * i);
        double share = drawAndCompare("a dot across a turning picture");
        if (i % 3 != 2) {
            EXPECT_LT(share, 0.01) << "frame " << i << ": the picture was redrawn whole";
        }
    }
    // Against the renderer's own turning of the same picture, alone on a plain
    // ground: the same picture within the smoothing's rounding.
    auto alone = std::make_shared<Container>();
    alone->addChild(box(0x000000, W, H));
    // A smooth picture: sampled half a pixel otherwise, it hardly differs.
    SDL_Surface* g = SDL_CreateRGBSurfaceWithFormat(0, 80, 60, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(g->pixels) + y * g->pitch)[x] =
                SDL_MapRGBA(g->format, static_cast<Uint8>(x * 3), static_cast<Uint8>(y * 4), 200, 255);
    auto gradient = std::make_shared<Texture>(g, Rect{0, 0, 80, 60});
    wheel = std::make_shared<Bitmap>(gradient);
    wheel->turns = true;
    auto theirs = std::make_shared<Bitmap>(gradient);
    for (auto& b : {wheel, theirs}) b->setPosition(150, 120), b->setRotation(33);
    ctx->stage().removeChildren();
    ctx->stage().addChild(alone);
    alone->addChild(wheel);
    ctx->scheduler().advanceFrame();
    renderStage(ctx->stage(), kept->renderer());
    alone->removeChild(wheel);
    alone->addChild(theirs);
    renderStage(ctx->stage(), whole->renderer());
    SDL_RenderFlush(kept->renderer().sdl());
    SDL_RenderFlush(whole->renderer().sdl());
    long far = 0, inked = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            auto at = [&](const Canvas& c) {
                return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(c.surface()->pixels) + y * c.surface()->pitch)[x];
            };
            Uint32 a = at(*kept), b = at(*whole);
            inked += (b & 0xffffff) != 0;
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 48) {
                    ++far;
                    break;
                }
        }
    EXPECT_GT(inked, 3000);
    EXPECT_LT(far, inked / 20) << "turned otherwise than the renderer turns it";
}

// A disc that turns about its middle redraws the box of its disc alone, not
// that of its turned square, and each pixel is the picture sampled between
// its four nearest pixels, weighted by their alpha, at that pixel's middle.
// An n x n picture of a disc of radius r with a soft rim, in colours that
// change from pixel to pixel, centred on its origin.
std::shared_ptr<Texture> softDisc(int n, double r) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double d = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0);
            auto a = static_cast<Uint8>(std::clamp((r - d) * 128, 0.0, 255.0));
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] =
                SDL_MapRGBA(s->format, static_cast<Uint8>(x * 41 + y * 7), static_cast<Uint8>(y * 29), ((x / 4 + y / 3) % 2) * 250, a);
        }
    return std::make_shared<Texture>(s, Rect{-n / 2.0, -n / 2.0, static_cast<double>(n), static_cast<double>(n)});
}

// Pixels around `at` on the canvas, over the plain ground, that are not
// the n x n picture turned by `angle` about its middle at `at` and sampled
// between its four nearest pixels, weighted by their alpha.
int wronglySampled(const SDL_Surface* s, const Canvas& canvas, Point at, double angle) {
    const int n = s->w;
    auto texel = [&](int x, int y) -> Uint32 {
        if (x < 0 || y < 0 || x >= n || y >= n) return 0;
        return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
    };
    const Matrix inv = Matrix::fromProps(at.x, at.y, 1, 1, angle).inverted();
    int wrong = 0;
    const int reach = n * 3 / 4;
    for (int y = static_cast<int>(at.y) - reach; y < at.y + reach; ++y)
        for (int x = static_cast<int>(at.x) - reach; x < at.x + reach; ++x) {
            Point p = inv.apply(Point{x + 0.5, y + 0.5});
            double u = p.x + n / 2.0 - 0.5, v = p.y + n / 2.0 - 0.5;
            int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
            double fx = u - x0, fy = v - y0, alpha = 0, colour[3] = {0, 0, 0};
            for (auto [dx, dy, w] : {std::tuple{0, 0, (1 - fx) * (1 - fy)}, {1, 0, fx * (1 - fy)}, {0, 1, (1 - fx) * fy}, {1, 1, fx * fy}}) {
                Uint32 q = texel(x0 + dx, y0 + dy);
                double k = w * (q >> 24);
                alpha += k;
                for (int c = 0; c < 3; ++c) colour[c] += k * ((q >> (16 - 8 * c)) & 0xff);
            }
            const Uint32 got = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(canvas.surface()->pixels) +
                                                               y * canvas.surface()->pitch)[x];
            const int ground[3] = {0x33, 0x66, 0xaa};
            for (int c = 0; c < 3; ++c) {
                double want = alpha > 0 ? colour[c] / 255 + ground[c] * (1 - alpha / 255) : ground[c];
                double e = std::abs(static_cast<int>((got >> (16 - 8 * c)) & 0xff) - want);
                // Within the rounding of weights to 1/256 (on a picture whose
                // neighbours differ by up to 255), and of the blend.
                if (e > (alpha > 254.99 ? 3.5 : 5)) {
                    ++wrong;
                    break;
                }
            }
        }
    return wrong;
}

// A hard-edged opaque wedge leaning across an n x n picture, as a rocket
// does: its corners lie far inside the circle round it.
std::shared_ptr<Texture> wedge(int n) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool in = y >= 8 && y < n - 3 && std::abs(x - (12 + 0.7 * y)) < 2 + y / 8.0;
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] =
                SDL_MapRGBA(s->format, static_cast<Uint8>(x * 37), static_cast<Uint8>(y * 23 + x), 200, in ? 255 : 0);
        }
    return std::make_shared<Texture>(s, Rect{-n / 2.0, -n / 2.0, static_cast<double>(n), static_cast<double>(n)});
}

// A turning picture is sampled right to its edges, within the hull of its
// ink (a slanted wedge's corners are not walked, nor lost), and a disc
// redraws no more than its disc.
TEST_F(Damage, ATurningPictureIsSampledRightToItsEdges) {
    struct Case {
        const char* what;
        std::shared_ptr<Texture> picture;
        std::vector<double> angles;
        long most;  // pixels redrawn at most, 0: not bounded
    } cases[] = {
        // The disc's 81 pixels, a texel of smoothing and the damage's margins.
        {"a soft disc", softDisc(101, 40), {5.0, 30.0, 45.0, 61.7, 89.0, 135.0, 200.25, 271.5}, 96 * 96},
        {"a hard wedge", wedge(101), {0.5, 20.0, 33.3, 90.0, 147.0, 180.0, 226.0, 300.0}, 0},
    };
    // Alone on the plain ground.
    for (const DisplayObjectPtr& o : std::initializer_list<DisplayObjectPtr>{group, text, frame}) scene->removeChild(o);
    for (const Case& c : cases) {
        auto turning = std::make_shared<Bitmap>(c.picture);
        turning->turns = true;
        turning->setPosition(200, 150);
        scene->addChild(turning);
        drawAndCompare(c.what);
        for (double angle : c.angles) {
            turning->setRotation(angle);
            drawAndCompare(c.what);
            if (c.most) {
                EXPECT_LE(drawer.lastArea(), c.most) << c.what << " at " << angle << " degrees: more redrawn";
            }
            EXPECT_EQ(wronglySampled(c.picture->surface(), *kept, Point{200, 150}, angle), 0)
                << c.what << " at " << angle << " degrees: pixels sampled otherwise";
        }
        scene->removeChild(turning);
        drawAndCompare("taken off");
    }
}

// A large picture that breathes or turns redraws the bands of rows its
// outline reaches, not the box round it, and still leaves nothing behind
// where it shrank or turned away.
TEST(InkBands, ALargeOutlineRedrawsItsBandsNotItsBox) {
    constexpr int W = 1000, H = 720;
    Context::Options o;
    o.assetDir = PIMKO_ASSET_DIR;
    o.dataDir = std::filesystem::temp_directory_path();
    o.width = W, o.height = H;
    Context ctx(o);
    Canvas kept(W, H), whole(W, H);
    DamageDrawer drawer;
    drawer.setEnabled(true);
    drawer.setOutline(false);
    auto ground = box(0x3366aa, W, H);
    ctx.stage().addChild(ground);
    auto draw = [&](const std::string& what) {
        ctx.scheduler().advanceFrame();
        drawer.draw(ctx.stage(), kept.renderer());
        renderStage(ctx.stage(), whole.renderer());
        EXPECT_EQ(differing(kept, whole, W, H), 0) << what << ": pixels left behind";
    };
    struct Case {
        const char* what;
        bool turns;
        std::function<void(Bitmap&, int)> change;
    } cases[] = {
        {"breathing", false,
         [](Bitmap& b, int i) {
             b.setScaleY(2.5 * (1 + 0.04 * std::sin(i)));
             b.setScaleX(2.5 * (1 - 0.02 * std::sin(i)));
         }},
        {"turning", true, [](Bitmap& b, int i) { b.setRotation(7.5 * i); }},
        {"turning and floating", true,
         [](Bitmap& b, int i) {
             b.setRotation(20 + 4 * std::cos(i));
             b.setY(360 + 3.3 * std::sin(i));
         }},
    };
    for (const Case& c : cases) {
        auto leaning = std::make_shared<Bitmap>(wedge(200));
        leaning->turns = c.turns;
        leaning->setPosition(500, 360);
        leaning->setScale(2.5);
        ctx.stage().addChild(leaning);
        draw(c.what);
        const Texture& t = *leaning->soleTexture();
        double drawn = 0, boxes = 0;
        for (int i = 1; i <= 8; ++i) {
            const Rect before = t.inkedCover(leaning->localMatrix());
            c.change(*leaning, i);
            const Rect both = before.united(t.inkedCover(leaning->localMatrix()));
            draw(std::string(c.what) + ", frame " + std::to_string(i));
            EXPECT_GT(drawer.lastArea(), 0) << c.what << ", frame " << i;
            drawn += static_cast<double>(drawer.lastArea()), boxes += both.w * both.h;
        }
        EXPECT_LT(drawn, 0.75 * boxes) << c.what << ": its box redrawn";
        ctx.stage().removeChild(leaning);
        draw(std::string(c.what) + ", taken off");
    }
}

// Pictures copied 1:1 and turning ones are drawn straight into the
// target's pixels: over everything under them, whole or in the pieces
// damage cuts them into, they must give exactly the pixels the renderer
// gives (a turning one through a turned copy).
TEST_F(Damage, PicturesDrawnStraightAreDrawnAsByTheRenderer) {
    auto wheel = std::make_shared<Bitmap>(softDisc(121, 52));
    wheel->turns = true;
    wheel->setPosition(130, 90);
    wheel->setScale(1.3);
    scene->addChildAt(wheel, 2);  // over the shapes and pictures, under the text
    drawAndCompare("added");
    Canvas copied(W, H);
    copied.renderer().setDirect(false);
    // An opaque picture and a translucent one, copied 1:1 under it and over it.
    auto ground = std::make_shared<Bitmap>(stripes(120, 90, true));
    ground->setPosition(60, 120);
    scene->addChildAt(ground, 1);
    auto veil = std::make_shared<Bitmap>(softDisc(61, 24));
    veil->setPosition(150, 110);
    scene->addChildAt(veil, 4);
    // And two scaled ones, through copies of their sizes; one breathes.
    auto grown = std::make_shared<Bitmap>(stripes(50, 40, false));
    grown->setPosition(250, 30);
    grown->setScale(1.37);
    auto shrunk = std::make_shared<Bitmap>(stripes(70, 50, true));
    shrunk->setPosition(20, 200);
    shrunk->setScale(0.77);
    // And a disc scaled, clear round its rim: its rows are scaled and
    // blended only where they reach its ink.
    auto puff = std::make_shared<Bitmap>(softDisc(57, 23));
    puff->setPosition(300, 120);
    puff->setScale(1.23);
    scene->addChild(grown);
    scene->addChildAt(shrunk, 1);
    scene->addChildAt(puff, 3);
    // A small one faded, as a star at rest, then glinting.
    auto faint = std::make_shared<Bitmap>(softDisc(41, 16));
    faint->setPosition(330, 200);
    faint->setAlpha(0.6);
    scene->addChild(faint);
    drawAndCompare("more added");
    const long straightBefore = whole->renderer().straightDraws();
    renderStage(ctx->stage(), whole->renderer());
    // The wheel, the five pictures, the ring and the feather's art at least.
    EXPECT_GE(whole->renderer().straightDraws() - straightBefore, 7);
    // Each way of blending the processor has, in turn.
    kernels::Kept keep;
    int step = 0;
    for (double angle : {3.0, 45.0, 133.3, 250.0}) {
        turning::choose(kernels::all[step++]);
        wheel->setRotation(angle);
        faint->setAlpha(faint->alpha() + 0.07);
        // Something beside it changes too, so that damage cuts the wheel's box.
        blue->setX(blue->x() + 23);
        grown->setScaleY(grown->scaleY() + 0.04);
        puff->setScaleX(puff->scaleX() - 0.03);
        drawAndCompare("turned");
        copied.renderer().beginFrame(W, H);  // and its room for copies
        renderStage(ctx->stage(), copied.renderer());
        SDL_RenderFlush(copied.renderer().sdl());
        long diff = 0;
        for (int y = 0; y < H; ++y)
            diff += std::memcmp(static_cast<const Uint8*>(whole->surface()->pixels) + y * whole->surface()->pitch,
                                static_cast<const Uint8*>(copied.surface()->pixels) + y * copied.surface()->pitch, W * 4) != 0;
        EXPECT_EQ(diff, 0) << angle << " degrees: rows drawn otherwise than through a copy";
        // Only the renderer's way keeps a turned copy.
        EXPECT_EQ(whole->renderer().turnedCopies(), 0u);
        EXPECT_EQ(copied.renderer().turnedCopies(), 1u);
        EXPECT_EQ(copied.renderer().straightDraws(), 0);
    }
}

// A picture that lands on the same pixels as before, moved within a pixel,
// scaled within one or faded within a level, redraws nothing; a pixel more
// redraws it.
TEST_F(Damage, WhatLandsOnTheSamePixelsRedrawsNothing) {
    auto still = std::make_shared<Bitmap>(stripes(40, 30, false));
    auto grown = std::make_shared<Bitmap>(stripes(40, 30, false));
    still->setPosition(100, 150);
    grown->setPosition(200, 150);
    grown->setScale(1.5);
    auto pair = std::make_shared<Container>();
    pair->addChild(still);
    pair->addChild(grown);
    scene->addChild(pair);
    drawAndCompare("added");
    struct Case {
        const char* what;
        std::function<void()> change;
        bool redraws;
    } cases[] = {
        {"moved a third of a pixel", [&] { still->setX(100.3); }, false},
        {"moved on to the next pixel", [&] { still->setX(100.6); }, true},
        {"a scaled one moved within its pixel", [&] { grown->setY(150.4); }, false},
        {"scaled, filling the same pixels", [&] { grown->setScale(1.501); }, false},
        {"scaled a pixel larger", [&] { grown->setScale(1.53); }, true},
        {"faded within a level", [&] { still->setAlpha(0.999); }, false},
        {"faded", [&] { still->setAlpha(0.9); }, true},
        {"their group moved within a pixel", [&] { pair->setX(0.2); }, false},
        {"smoothed otherwise", [&] { grown->smoothing = false; grown->setY(150.2); }, true},
    };
    for (auto& c : cases) {
        c.change();
        double share = drawAndCompare(c.what);
        if (c.redraws)
            EXPECT_GT(share, 0) << c.what;
        else
            EXPECT_EQ(share, 0) << c.what;
    }
}

// The scaled copies a renderer keeps where the target's pixels are not at
// hand: two of a picture at most, let go once it is no longer drawn scaled,
// and within the budget. Where they are, only of a picture held at one
// scaled size from its third frame there on; one whose scale moves has none.
TEST(ScaledCopies, AreFewAndGoWhenNotDrawn) {
    Canvas canvas(300, 200);
    Renderer& r = canvas.renderer();
    auto a = stripes(40, 30, false), b = stripes(50, 20, true);
    auto draw = [&](int f) {
        r.beginFrame(300, 200);
        double s = 1.5 + 0.02 * (f % 20);
        r.drawTexture(*a, Matrix{s, 0, 0, s, 10, 10}, 1.0);
        r.drawTexture(*a, Matrix{s, 0, 0, s, 100, 10}, 0.5);  // the same size again: no new copy
        r.drawTexture(*b, Matrix{2, 0, 0, 2, 10, 100}, 1.0);
    };
    for (int f = 0; f < 10; ++f) {
        draw(f);
        EXPECT_EQ(r.scaledCopies(), f < 2 ? 0u : 1u) << "straight, frame " << f;
    }
    {
        // Held at one size but drawn only now and then, where something
        // beside it changes: held all the same.
        Canvas now(300, 200);
        auto c = stripes(30, 20, false);
        for (int f = 0; f < 9; ++f) {
            now.renderer().beginFrame(300, 200);
            if (f % 2) continue;
            now.renderer().drawTexture(*c, Matrix{1.7, 0, 0, 1.7, 20, 20}, 1.0);
            EXPECT_EQ(now.renderer().scaledCopies(), f < 4 ? 0u : 1u) << "drawn now and then, frame " << f;
        }
    }
    r.setDirect(false);
    for (int f = 0; f < 40; ++f) {
        draw(f);
        EXPECT_GE(r.scaledCopies(), 2u) << "frame " << f;
        EXPECT_LE(r.scaledCopies(), 3u) << "frame " << f;
    }
    EXPECT_LE(r.scaledBytes(), std::size_t{4} << 20);
    // Drawn 1:1 from now on, the copies go after a while (five seconds here).
    for (int f = 0; f < 150; ++f) {
        r.beginFrame(300, 200);
        r.drawTexture(*a, Matrix{1, 0, 0, 1, 10, 10}, 1.0);
    }
    EXPECT_EQ(r.scaledCopies(), 0u);
    EXPECT_EQ(r.scaledBytes(), 0u);
}

// The frames of a breathing picture drawn through copies (where the
// target's pixels are not at hand), more than the budget holds copies of,
// take over the textures of the copies they push out: after the first
// round no texture is made, and each frame still draws as on a renderer
// with no copies before it.
TEST(ScaledCopies, FramesPushedOutOfTheBudgetHandTheirTexturesOn) {
    constexpr int W = 300, H = 200;  // the least budget, 4 MiB: four of these copies, about 1 MB each
    std::vector<std::shared_ptr<Texture>> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(stripes(1000 + i, 800, i == 2));
    Canvas kept(W, H);
    kept.renderer().setDirect(false);
    long madeAfterFirstRound = 0;
    for (int round = 0; round < 3; ++round) {
        // A long look at the first frame, then a blink through the others.
        const int sequence[] = {0, 0, 0, 0, 1, 2, 3, 4, 0, 0};
        for (int f = 0; f < 10; ++f) {
            const double s = 0.5 + 0.004 * ((round * 10 + f) % 7);
            const Matrix m{s, 0, 0, s * 1.01, 3, 2};
            Texture& pic = *frames[static_cast<std::size_t>(sequence[f])];
            kept.renderer().beginFrame(W, H);
            kept.clear(SDL_Color{20, 40, 60, 255});
            kept.renderer().drawTexture(pic, m, 1.0);
            SDL_RenderFlush(kept.renderer().sdl());
            Canvas fresh(W, H);
            fresh.renderer().setDirect(false);
            fresh.renderer().beginFrame(W, H);
            fresh.clear(SDL_Color{20, 40, 60, 255});
            fresh.renderer().drawTexture(pic, m, 1.0);
            SDL_RenderFlush(fresh.renderer().sdl());
            long rows = 0;
            for (int y = 0; y < H; ++y)
                rows += std::memcmp(static_cast<const Uint8*>(kept.surface()->pixels) + y * kept.surface()->pitch,
                                    static_cast<const Uint8*>(fresh.surface()->pixels) + y * fresh.surface()->pitch, W * 4) != 0;
            EXPECT_EQ(rows, 0) << "round " << round << ", frame " << f;
            EXPECT_LE(kept.renderer().scaledBytes(), std::size_t{4} << 20);
        }
        if (round == 0) madeAfterFirstRound = kept.renderer().copyTexturesMade();
    }
    EXPECT_GT(madeAfterFirstRound, 0);
    EXPECT_EQ(kept.renderer().copyTexturesMade(), madeAfterFirstRound) << "textures made anew at every blink";
}

// A scaled copy, whole or through a clip, is the picture the renderer's own
// scaling gives; an opaque picture made in a window's format without alpha
// draws as it does in its own format (faded, within a level of rounding).
TEST(ScaledCopies, DrawAsTheRendererScales) {
    auto pixels = [](SDL_Surface* s, int x, int y) {
        return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x] & 0xffffffu;
    };
    // Blending a picture without alpha rounds otherwise: a level at most.
    auto near = [](Uint32 a, Uint32 b, int levels) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > levels) return false;
        return true;
    };
    struct Target {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 200, 160, 32, SDL_PIXELFORMAT_RGB888);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
        std::unique_ptr<Renderer> r = std::make_unique<Renderer>(sdl);
        ~Target() { r.reset(), SDL_DestroyRenderer(sdl), SDL_FreeSurface(surface); }
    };
    for (bool opaque : {false, true}) {
        auto pic = stripes(60, 45, opaque);
        Target ours, sdls;
        ours.r->setOpaqueFormat(opaque ? SDL_PIXELFORMAT_RGB888 : 0);
        const Matrix m{2.37, 0, 0, 2.13, 7.6, 5.2};
        for (double alpha : {1.0, 0.6}) {
            for (Target* t : {&ours, &sdls}) SDL_FillRect(t->surface, nullptr, 0x204060);
            ours.r->beginFrame(200, 160);
            ours.r->drawTexture(*pic, m, alpha);
            // The renderer's own scaled copy of the same picture.
            SDL_Texture* plain = SDL_CreateTextureFromSurface(sdls.sdl, pic->surface());
            SDL_SetTextureBlendMode(plain, pic->opaque() && alpha == 1.0 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(plain, static_cast<Uint8>(std::lround(alpha * 255)));
            SDL_SetTextureScaleMode(plain, SDL_ScaleModeLinear);
            SDL_FRect d{7.6f, 5.2f, static_cast<float>(60 * 2.37), static_cast<float>(45 * 2.13)};
            SDL_RenderCopyF(sdls.sdl, plain, nullptr, &d);
            for (Target* t : {&ours, &sdls}) SDL_RenderFlush(t->sdl);
            // Faded, an opaque picture rounds within a level; a translucent
            // one is faded once into its copy and then blended, within two.
            const int levels = alpha < 1 ? (opaque ? 1 : 2) : 0;
            long diff = 0;
            for (int y = 0; y < 160; ++y)
                for (int x = 0; x < 200; ++x) diff += !near(pixels(ours.surface, x, y), pixels(sdls.surface, x, y), levels);
            EXPECT_EQ(diff, 0) << (opaque ? "opaque" : "translucent") << " at alpha " << alpha;
            // Through a clip: the same pixels inside it, none outside.
            SDL_FillRect(ours.surface, nullptr, 0x204060);
            const SDL_Rect clip{50, 40, 33, 27};
            SDL_RenderSetClipRect(ours.sdl, &clip);
            ours.r->drawTexture(*pic, m, alpha);
            SDL_RenderSetClipRect(ours.sdl, nullptr);
            SDL_RenderFlush(ours.sdl);
            long cut = 0;
            for (int y = 0; y < 160; ++y)
                for (int x = 0; x < 200; ++x) {
                    bool in = x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h;
                    cut += !near(pixels(ours.surface, x, y), in ? pixels(sdls.surface, x, y) : 0x204060u, in ? levels : 0);
                }
            EXPECT_EQ(cut, 0) << (opaque ? "opaque" : "translucent") << " through a clip at alpha " << alpha;
            SDL_DestroyTexture(plain);
        }
    }
}

// A small picture drawn faded is faded once into a copy and blended from
// it: a star at rest keeps one copy, a glinting one reuses its own, a large
// picture is faded as it is drawn; each looks as the renderer's own fading.
TEST(ScaledCopies, SmallFadedPicturesAreFadedOnce) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<double> alphas;  // one a frame
        std::size_t copies;          // at most, at every frame
    } cases[] = {
        {"at rest", 40, 30, {0.6, 0.6, 0.6, 0.6, 0.6}, 1},
        {"glinting", 40, 30, {0.6, 0.7, 0.8, 0.9, 0.8, 0.7, 0.6}, 2},
        {"large", 200, 150, {0.6, 0.6, 0.6}, 0},
    };
    for (const Case& c : cases) {
        auto pic = stripes(c.w, c.h, false);
        SDL_Surface* ours = SDL_CreateRGBSurfaceWithFormat(0, 260, 200, 32, SDL_PIXELFORMAT_RGB888);
        SDL_Surface* theirs = SDL_CreateRGBSurfaceWithFormat(0, 260, 200, 32, SDL_PIXELFORMAT_RGB888);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(ours);
        SDL_Renderer* plainSdl = SDL_CreateSoftwareRenderer(theirs);
        {
            Renderer r(sdl);
            SDL_Texture* plain = SDL_CreateTextureFromSurface(plainSdl, pic->surface());
            SDL_SetTextureBlendMode(plain, SDL_BLENDMODE_BLEND);
            for (double alpha : c.alphas) {
                for (SDL_Surface* t : {ours, theirs}) SDL_FillRect(t, nullptr, 0x204060);
                r.beginFrame(260, 200);
                r.drawTexture(*pic, Matrix{1, 0, 0, 1, 17, 11}, alpha);
                SDL_SetTextureAlphaMod(plain, static_cast<Uint8>(std::lround(alpha * 255)));
                const SDL_Rect at{17, 11, c.w, c.h};
                SDL_RenderCopy(plainSdl, plain, nullptr, &at);
                SDL_RenderFlush(sdl);
                SDL_RenderFlush(plainSdl);
                EXPECT_LE(r.scaledCopies(), c.copies) << c.what << " at " << alpha;
                long far = 0;
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 260; ++x) {
                        auto px = [&](SDL_Surface* s) {
                            return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
                        };
                        for (int shift : {0, 8, 16})
                            if (std::abs(static_cast<int>((px(ours) >> shift) & 0xff) - static_cast<int>((px(theirs) >> shift) & 0xff)) > 2) {
                                ++far;
                                break;
                            }
                    }
                EXPECT_EQ(far, 0) << c.what << " at " << alpha << ": faded otherwise than the renderer fades";
            }
            if (c.copies > 0) {
                EXPECT_GE(r.scaledCopies(), 1u) << c.what << ": faded through a copy";
            }
            SDL_DestroyTexture(plain);
        }
        SDL_DestroyRenderer(sdl);
        SDL_DestroyRenderer(plainSdl);
        SDL_FreeSurface(ours);
        SDL_FreeSurface(theirs);
    }
}

// Rows of clear, opaque or translucent pixels with one pixel of another
// kind among each sixteen, at a lane that moves a place a row, between two
// translucent columns that keep the row's ink from its first pixel to its
// last: a vector loop that takes a pixel for its neighbour's, or sixteen
// for all alike, shows.
std::shared_ptr<Texture> oddOneOut(int w, int h, bool) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    constexpr Uint8 kinds[][2] = {{255, 100}, {255, 0}, {0, 100}, {0, 255}, {100, 0}, {100, 255}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Uint8* k = kinds[y / 16 % 6];
            const Uint8 a = x == 0 || x == w - 1 ? 100 : x % 16 == y % 16 ? k[1] : k[0];
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] =
                SDL_MapRGBA(s->format, static_cast<Uint8>(x * 37), static_cast<Uint8>(y * 53), static_cast<Uint8>(x * y), a);
        }
    return std::make_shared<Texture>(s, Rect{0, 0, static_cast<double>(w), static_cast<double>(h)});
}

// Drawn straight, a faded picture of any size, 1:1 or scaled, opaque or
// not, gives the pixels of SDL fading it into a copy (each alpha times the
// fade over 255) and blending that copy, with no copy kept; unfaded, those
// of SDL blending it.
TEST(StraightDrawing, FadedPicturesBlendAsThroughAFadedCopy) {
    constexpr int W = 300, H = 240;
    struct Case {
        const char* what;
        int w, h;
        bool opaque;
        double scale, alpha;
        std::shared_ptr<Texture> (*picture)(int, int, bool) = stripes;
    } cases[] = {
        {"large, translucent", 200, 150, false, 1.0, 0.45},
        {"large, opaque", 180, 120, true, 1.0, 0.3},
        {"small, nearly clear", 30, 21, false, 1.0, 0.02},
        {"small, nearly full", 33, 19, false, 1.0, 0.98},
        {"scaled up, translucent", 90, 70, false, 1.37, 0.6},
        {"scaled down, opaque", 90, 70, true, 0.77, 0.55},
        // 77 wide: four groups of sixteen and 13 over.
        {"one odd pixel in sixteen, unfaded", 77, 96, false, 1.0, 1.0, oddOneOut},
        {"one odd pixel in sixteen, faded", 77, 96, false, 1.0, 0.5, oddOneOut},
    };
    kernels::Kept keep;
    auto argb = [](int w, int h) { return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888); };
    for (turning::Kernel k : kernels::all) {
        if (!turning::choose(k)) continue;
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + ", " + kernels::name(k);
            auto pic = c.picture(c.w, c.h, c.opaque);
            Canvas canvas(W, H);
            SDL_Surface* ref = argb(W, H);
            // Under it, a target with every alpha and colour.
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    reinterpret_cast<Uint32*>(static_cast<Uint8*>(canvas.surface()->pixels) + y * canvas.surface()->pitch)[x] =
                        static_cast<Uint32>(x * 7919u + y * 104729u) * 2654435761u;
            SDL_SetSurfaceBlendMode(canvas.surface(), SDL_BLENDMODE_NONE);
            SDL_BlitSurface(canvas.surface(), nullptr, ref, nullptr);
            const int x = 13, y = 9, dw = static_cast<int>(c.w * c.scale), dh = static_cast<int>(c.h * c.scale);
            Renderer& r = canvas.renderer();
            r.beginFrame(W, H);
            const long straight = r.straightDraws();
            r.drawTexture(*pic, Matrix{c.scale, 0, 0, c.scale, static_cast<double>(x), static_cast<double>(y)}, c.alpha);
            SDL_RenderFlush(r.sdl());
            EXPECT_EQ(r.straightDraws() - straight, 1) << what << ": not drawn straight";
            EXPECT_EQ(r.scaledCopies(), 0u) << what;
            // SDL's way: scaled, faded into a copy, blended.
            SDL_Surface* scaled = argb(dw, dh);
            SDL_Surface* faded = argb(dw, dh);
            SDL_SoftStretchLinear(pic->surface(), nullptr, scaled, nullptr);
            SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_NONE);
            SDL_SetSurfaceAlphaMod(scaled, static_cast<Uint8>(std::lround(c.alpha * 255)));
            SDL_BlitSurface(scaled, nullptr, faded, nullptr);
            SDL_SetSurfaceBlendMode(faded, SDL_BLENDMODE_BLEND);
            SDL_Rect at{x, y, dw, dh};
            SDL_BlitSurface(faded, nullptr, ref, &at);
            long rows = 0;
            for (int j = 0; j < H; ++j)
                rows += std::memcmp(static_cast<const Uint8*>(canvas.surface()->pixels) + j * canvas.surface()->pitch,
                                    static_cast<const Uint8*>(ref->pixels) + j * ref->pitch, W * 4) != 0;
            EXPECT_EQ(rows, 0) << what << ": rows faded otherwise";
            for (SDL_Surface* s : {ref, scaled, faded}) SDL_FreeSurface(s);
        }
    }
}

// An outline's bands are joined in order while the whole join wastes less
// than a rectangle costs: not by each step's share, which a slow taper
// would pass at every step, covering its box again.
TEST(InkBands, JoinAlongWhileTheWholeJoinPays) {
    struct Case {
        const char* what;
        std::vector<Rect> in, out;
    } cases[] = {
        {"none", {}, {}},
        {"alike, one above the other", {{0, 0, 100, 32}, {0, 32, 100, 32}}, {{0, 0, 100, 64}}},
        {"a narrow one under a wide one", {{0, 0, 300, 32}, {100, 32, 40, 32}}, {{0, 0, 300, 32}, {100, 32, 40, 32}}},
        {"a slow taper",
         {{0, 0, 200, 32}, {0, 32, 160, 32}, {0, 64, 120, 32}, {0, 96, 80, 32}},
         {{0, 0, 200, 96}, {0, 96, 80, 32}}},
        {"far apart", {{0, 0, 50, 32}, {600, 0, 50, 32}}, {{0, 0, 50, 32}, {600, 0, 50, 32}}},
    };
    for (auto& c : cases) {
        std::vector<Rect> got = c.in;
        joinAlong(got);
        ASSERT_EQ(got.size(), c.out.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].x == c.out[i].x && got[i].y == c.out[i].y && got[i].w == c.out[i].w && got[i].h == c.out[i].h)
                << c.what << ": " << got[i].x << "," << got[i].y << " " << got[i].w << "x" << got[i].h;
    }
}

// However many come in, what comes out covers them, and no two left
// would be worth joining.
TEST(CoverRects, LeavesNoJoinThatPays) {
    const SDL_Rect stage{0, 0, 2560, 1440};
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<Rect> in;
        const int n = 5 + round * 2;
        for (int i = 0; i < n; ++i) {
            std::uniform_real_distribution<double> x(0, 2200), y(0, 1300), size(4, 300);
            in.push_back({x(rng), y(rng), size(rng), size(rng) / 4});
        }
        const std::vector<SDL_Rect> got = coverRects(in, stage);
        ASSERT_LE(got.size(), 24u) << n << " in";
        std::vector<char> held(static_cast<std::size_t>(stage.w) * stage.h, 0);
        for (const SDL_Rect& g : got)
            for (int y = g.y; y < g.y + g.h; ++y) std::fill_n(held.begin() + y * stage.w + g.x, g.w, 1);
        for (const Rect& r : in) {
            long missed = 0;
            for (int y = static_cast<int>(std::floor(r.y)); y < static_cast<int>(std::ceil(r.bottom())); ++y)
                for (int x = static_cast<int>(std::floor(r.x)); x < static_cast<int>(std::ceil(r.right())); ++x)
                    missed += !held[static_cast<std::size_t>(y) * stage.w + x];
            EXPECT_EQ(missed, 0) << n << " in: " << r.x << "," << r.y << " not covered";
        }
        if (got.size() >= 24) continue;
        for (std::size_t i = 0; i < got.size(); ++i)
            for (std::size_t j = i + 1; j < got.size(); ++j) {
                SDL_Rect u;
                SDL_UnionRect(&got[i], &got[j], &u);
                const long long waste = static_cast<long long>(u.w) * u.h - static_cast<long long>(got[i].w) * got[i].h -
                                        static_cast<long long>(got[j].w) * got[j].h;
                EXPECT_GT(waste, kDamageRectCost) << n << " in: two left that pay to join";
            }
    }
}

TEST(CoverRects, JoinsWhatPaysClipsToTheStageAndKeepsFew) {
    const SDL_Rect stage{0, 0, 1000, 800};
    struct Case {
        const char* what;
        std::vector<Rect> in;
        std::vector<SDL_Rect> out;
    } cases[] = {
        {"nothing", {}, {}},
        {"outward to whole pixels", {{10.5, 20.2, 5, 5}}, {{10, 20, 6, 6}}},
        {"overlapping ones join", {{0, 0, 100, 100}, {50, 50, 100, 100}}, {{0, 0, 150, 150}}},
        {"far apart ones stay apart", {{0, 0, 100, 100}, {800, 600, 100, 100}}, {{0, 0, 100, 100}, {800, 600, 100, 100}}},
        {"inside the stage", {{-50, -50, 100, 100}, {990, 790, 100, 100}}, {{0, 0, 50, 50}, {990, 790, 10, 10}}},
        {"off it, gone", {{-500, 0, 100, 100}, {0, 900, 10, 10}, {0, 0, 0, 10}}, {}},
        {"one inside another", {{0, 0, 300, 300}, {10, 10, 20, 20}}, {{0, 0, 300, 300}}},
    };
    for (auto& c : cases) {
        auto got = coverRects(c.in, stage);
        ASSERT_EQ(got.size(), c.out.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(SDL_RectEquals(&got[i], &c.out[i]))
                << c.what << ": " << got[i].x << "," << got[i].y << " " << got[i].w << "x" << got[i].h;
        }
    }
    // Many small ones far apart: no more than asked, covering them all.
    std::vector<Rect> many;
    for (int i = 0; i < 40; ++i) many.push_back({static_cast<double>(i * 24), static_cast<double>((i * 37) % 780), 8, 8});
    auto few = coverRects(many, stage, 8);
    EXPECT_LE(few.size(), 8u);
    for (auto& r : many) {
        SDL_Rect p{static_cast<int>(r.x), static_cast<int>(r.y), 8, 8};
        bool covered = false;
        for (auto& f : few) {
            SDL_Rect i;
            covered = covered || (SDL_IntersectRect(&p, &f, &i) && SDL_RectEquals(&i, &p));
        }
        EXPECT_TRUE(covered) << r.x << "," << r.y;
    }
}

}  // namespace
