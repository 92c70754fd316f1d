// Large mostly-empty pictures are copied only where they have ink, opaque
// ones without blending; either way the picture drawn must not change. A
// picture whose CPU copy is dropped still answers hit tests.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/display/Renderer.h"
#include "platform/display/Texture.h"

namespace {

using namespace platform;

// An ARGB picture painted pixel by pixel.
std::shared_ptr<Texture> picture(int w, int h, const std::function<Uint32(int, int)>& argb) {
    // The surface is handed to the Texture and not freed here, so each test reaches the pixels
    // only through the texture.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] = argb(x, y);
    // The local rect is as large as the surface, so one local unit is one pixel. The tests rely on
    // this when they pass pixel positions to alphaAt or draw with a plain shift.
    return std::make_shared<Texture>(s, Rect{0, 0, double(w), double(h)});
}

// Translucent yellow dots with soft edges on nothing, as in a field of stars.
Uint32 dots(int x, int y) {
    // The last dot, centred at row 390 with a radius of 20, is cut off by the bottom of a 400-row
    // picture, so ink also touches an edge.
    const int cx[] = {40, 300, 301, 520}, cy[] = {30, 200, 40, 390};
    for (int i = 0; i < 4; ++i) {
        int dx = x - cx[i], dy = y - cy[i], d2 = dx * dx + dy * dy;
        // Alpha falls with the squared distance: 255 at the centre, 192 ten pixels away (100 * 255
        // / 400 = 63), and still 1 at d2 = 399. Whatever a dot paints therefore counts as ink.
        if (d2 < 400) return (Uint32(255 - d2 * 255 / 400) << 24) | 0xFFE27A;
    }
    return 0;
}

TEST(TextureSurvey, TellsSparseOpaqueAndOrdinaryPictures) {
    // Both size and ink matter: the 100x100 case has a single inked pixel and is still not sparse,
    // while the mostly filled one has ink in 560 of its 640 columns.
    struct Case {
        const char* what;
        int w, h;
        std::function<Uint32(int, int)> argb;
        bool opaque, sparse;
        std::size_t pieces;  // when sparse; 0 means "some"
    } cases[] = {
        {"a field of dots", 640, 400, dots, false, true, 0},
        {"an opaque backdrop", 640, 400, [](int x, int) { return 0xFF000000u | Uint32(x); }, true, false, 0},
        {"a large picture mostly filled", 640, 400, [](int x, int) { return x < 560 ? 0x80FFFFFFu : 0u; }, false, false, 0},
        {"a small sparse one is copied whole", 100, 100, [](int x, int y) { return x == 5 && y == 5 ? ~0u : 0u; }, false, false, 0},
        {"a blank one has nothing to copy", 640, 400, [](int, int) { return 0u; }, false, true, 0},
    };
    for (auto& c : cases) {
        auto t = picture(c.w, c.h, c.argb);
        EXPECT_EQ(t->opaque(), c.opaque) << c.what;
        EXPECT_EQ(t->sparse(), c.sparse) << c.what;
        if (!t->sparse()) continue;
        // Every pixel with any ink lies inside a piece.
        int outside = 0;
        // Piece areas are summed, so pixels shared by two pieces would count twice: the limit is
        // on what gets copied, not on what gets covered.
        long covered = 0;
        for (auto& p : t->pieces()) covered += long(p.w) * p.h;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // Ink is judged by alpha alone; the colour left in a clear pixel does not matter.
                if ((c.argb(x, y) >> 24) == 0) continue;
                bool in = false;
                // Pieces are half-open: column p.x + p.w and row p.y + p.h already lie outside.
                for (auto& p : t->pieces()) in = in || (x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h);
                outside += !in;
            }
        EXPECT_EQ(outside, 0) << c.what;
        // At 640x400 the pieces must total fewer than 25600 pixels. Tight boxes round the dots are
        // 39x39 each, about 6000 in all; the blank picture may have no pieces and still passes.
        EXPECT_LT(covered * 10, long(c.w) * c.h) << c.what << ": the pieces hug the ink";
    }
}

// The picture drawn through the renderer against one plain whole copy.
TEST(TextureSurvey, DrawnInPiecesOrWithoutBlendingItLooksTheSame) {
    // The 640x400 picture drawn at (30, 25) ends at (670, 425), which leaves a margin on every
    // side where anything drawn too far would show up as a difference.
    const int W = 700, H = 460;
    struct Case {
        const char* what;
        std::function<Uint32(int, int)> argb;
        double alpha;
    } cases[] = {
        {"sparse at full alpha", dots, 1.0},
        {"sparse, faded", dots, 0.45},
        {"opaque at full alpha", [](int x, int y) { return 0xFF000000u | Uint32(x * 7 ^ y * 3); }, 1.0},
        {"opaque, faded", [](int x, int y) { return 0xFF000000u | Uint32(x * 7 ^ y * 3); }, 0.3},
    };
    for (auto& c : cases) {
        SDL_Surface* shots[2];
        // Way 0 draws through Renderer::drawTexture, way 1 is the reference copy made with SDL
        // calls alone.
        for (int way = 0; way < 2; ++way) {
            // Its own picture each time: a texture goes with the renderer that made it.
            auto t = picture(640, 400, c.argb);
            shots[way] = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
            SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(shots[way]);
            // A patterned backdrop shows any blending that differs.
            for (int y = 0; y < H; y += 20)
                for (int x = 0; x < W; x += 20) {
                    // The casts wrap past 255: the tile at (260, 40) gets red 4, green 40 and blue
                    // 44.
                    SDL_SetRenderDrawColor(sdl, Uint8(x), Uint8(y), Uint8(x + y), 255);
                    SDL_Rect r{x, y, 20, 20};
                    SDL_RenderFillRect(sdl, &r);
                }
            Renderer r(sdl);
            SDL_Texture* tex = t->sdlTexture(r);
            if (way == 0) {
                // A pure shift by whole pixels maps each pixel onto one pixel, so no resampling
                // can blur the comparison.
                r.drawTexture(*t, Matrix{1, 0, 0, 1, 30, 25}, c.alpha);
            } else {
                // Blending is set by hand so that the reference blends even an opaque picture,
                // which is the very step the other way may leave out.
                SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
                // SDL takes the fade as a byte: 0.45 becomes 114.75 and is rounded to 115.
                SDL_SetTextureAlphaMod(tex, Uint8(std::lround(c.alpha * 255)));
                SDL_Rect d{30, 25, 640, 400};
                SDL_RenderCopy(sdl, tex, nullptr, &d);
            }
            // SDL may queue drawing commands; the flush makes sure they have reached the surface
            // before it is read.
            SDL_RenderFlush(sdl);
            // The picture goes before its renderer, because SDL_DestroyRenderer also destroys the
            // textures made with it.
            t.reset();
            SDL_DestroyRenderer(sdl);
        }
        int differ = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                auto px = [&](SDL_Surface* s) {
                    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x];
                };
                differ += px(shots[0]) != px(shots[1]);
            }
        EXPECT_EQ(differ, 0) << c.what;
        SDL_FreeSurface(shots[0]);
        SDL_FreeSurface(shots[1]);
    }
}

TEST(TexturePixels, DroppedPixelsKeepHitTestsAndTheDrawing) {
    struct Case {
        const char* what;
        std::function<Uint32(int, int)> argb;
    } cases[] = {
        {"translucent dots", dots},
        {"opaque", [](int x, int y) { return 0xFF000000u | Uint32(x * 7 ^ y * 3); }},
        {"half transparent", [](int x, int) { return x < 300 ? 0x80FF0000u : 0u; }},
    };
    for (auto& c : cases) {
        auto t = picture(640, 400, c.argb);
        SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, 640, 400, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(shot);
        {
            // The inner block ends this wrapper's life before the SDL renderer under it is
            // destroyed.
            Renderer r(sdl);
            // This has to be set before textureOf, the call after which the surface is expected to
            // be gone.
            r.setDropsPixels(true);
            ASSERT_NE(r.textureOf(*t), nullptr) << c.what;
            EXPECT_EQ(t->surface(), nullptr) << c.what << ": the CPU copy is gone";
            EXPECT_EQ(t->heldBytes(), 0u) << c.what << ": opacity is read from the renderer's own copy";
            EXPECT_EQ(t->pixelWidth(), 640);
            EXPECT_EQ(t->pixelHeight(), 400);
            // The steps give 58 x 128 = 7424 samples, each at a pixel's middle. Columns 295 and
            // 300 fall on either side of the half transparent picture's edge, where alpha goes
            // from 128/255 to 0.
            for (int y = 0; y < 400; y += 7)
                for (int x = 0; x < 640; x += 5)
                    ASSERT_NEAR(t->alphaAt(x + 0.5, y + 0.5), (c.argb(x, y) >> 24) / 255.0, 1e-9)
                        << c.what << " at " << x << "," << y;
            // Drawn from the renderer's own copy, pixel for pixel the picture.
            SDL_SetRenderDrawColor(sdl, 0, 0, 0, 0);
            SDL_RenderClear(sdl);
            r.drawTexture(*t, Matrix{}, 1.0);
            SDL_RenderFlush(sdl);
            int differ = 0;
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 640; ++x) {
                    Uint32 want = c.argb(x, y), got = reinterpret_cast<Uint32*>(static_cast<Uint8*>(shot->pixels) + y * shot->pitch)[x];
                    // Only fully opaque pixels are compared, since blending onto a clear surface
                    // changes the others: 0x80FF0000 comes out with its red halved. That leaves
                    // every pixel of the opaque picture, but just five per dot, the centre and its
                    // four direct neighbours.
                    differ += (want >> 24) == 255 && got != want;
                }
            EXPECT_EQ(differ, 0) << c.what;
        }
        // Another renderer cannot have it any more: nothing, not a stale texture.
        SDL_Surface* other = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* second = SDL_CreateSoftwareRenderer(other);
        EXPECT_EQ(t->sdlTexture(Renderer(second)), nullptr) << c.what;
        // The texture still belongs to the first renderer, so it is let go while that one exists.
        t.reset();
        SDL_DestroyRenderer(second);
        SDL_FreeSurface(other);
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(shot);
    }
}

// The counterpart of the test above: setDropsPixels is not called, so the default must leave the
// surface in place after the upload.
TEST(TexturePixels, KeptUnlessTheRendererSaysSo) {
    auto t = picture(300, 300, dots);
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(shot);
    Renderer r(sdl);
    ASSERT_NE(r.textureOf(*t), nullptr);
    EXPECT_NE(t->surface(), nullptr);
    t.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(shot);
}

}  // namespace
