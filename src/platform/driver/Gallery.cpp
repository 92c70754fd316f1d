/*
 * Draws every frame of every symbol, then the application's own pieces, into pictures held in
 * memory, and writes them out as PNG files and a contact sheet. drawPiece gives each object a
 * Canvas of its own and runs the caller's clean-up before that canvas goes, so cached textures do
 * not outlive their renderer. A picture that is empty or cannot be written makes the exit status 1
 * but the rest still go on; a folder that cannot be created ends the run at once.
 */
#include "platform/driver/Gallery.h"

#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Container.h"
#include "platform/driver/Canvas.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Owns its picture through a plain pointer that runGallery frees at its end, after the contact
// sheet has used it; null when nothing was drawn.
struct Entry {
    std::string file;  // without .png
    SDL_Surface* picture = nullptr;
};

// Draws one object at design scale onto a transparent picture of its size.
// The object and whatever `done` lets go of must give up their textures
// while the renderer they were drawn with is still there: it frees them
// when it goes.
SDL_Surface* drawPiece(std::shared_ptr<DisplayObject> o, const std::function<void()>& done) {
    Rect b = o->boundsInParent();
    if (b.empty()) {
        // Needed here too: for a piece this is what takes it off the stage again.
        done();
        return nullptr;
    }
    // Rounded up so that no edge is cut: a box 30.2 x 10 at (-12, 5) gets a 31 x 10 picture, and
    // the shift by (12, -5) below brings its corner to (0, 0).
    int w = std::max(1, static_cast<int>(std::ceil(b.w))), h = std::max(1, static_cast<int>(std::ceil(b.h)));
    Canvas cv(w, h);
    SDL_Surface* picture = nullptr;
    if (cv.ok()) {
        cv.clear(SDL_Color{0, 0, 0, 0});
        o->render(cv.renderer(), Matrix{1, 0, 0, 1, -b.x, -b.y} * o->localMatrix(), 1.0);
        // The renderer queues its drawing, so it has to reach the surface before the pixels are
        // copied. The converted copy outlives the canvas.
        SDL_RenderFlush(cv.renderer().sdl());
        picture = SDL_ConvertSurfaceFormat(cv.surface(), SDL_PIXELFORMAT_ABGR8888, 0);
    }
    done();
    // A parameter is destroyed after the function's locals, so without this the object could let
    // go of its textures when `cv` and its renderer are already gone.
    o.reset();
    return picture;
}

}  // namespace

int runGallery(Context& ctx, Application& app, const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "pimko: gallery: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    std::vector<Entry> entries;
    auto& lib = ctx.symbols();
    // Each picture draws with a renderer of its own, and a cached picture's
    // texture belongs to the renderer that drew it last: the cache goes
    // with each one.
    for (const std::string& name : lib.names()) {
        int frames = lib.frameCount(name);
        // Frames count from 1. A symbol with one frame keeps its bare name; one with three gets
        // -1, -2 and -3.
        for (int f = 1; f <= frames; ++f) {
            entries.push_back({frames == 1 ? name : name + "-" + std::to_string(f),
                               drawPiece(Bitmap::fromSymbol(name, f), [&lib] { lib.clearCache(); })});
        }
    }
    for (auto& piece : app.galleryPieces()) {
        auto o = piece.make();
        if (!o) continue;
        ctx.stage().addChild(o);  // some pieces build themselves when on the stage
        // `o` is moved away in the call below, so the clean-up needs this plain pointer to name
        // the child. The stage and drawPiece's parameter hold the object until then.
        DisplayObject* drawn = o.get();
        entries.push_back({piece.name, drawPiece(std::move(o), [&ctx, &lib, drawn] {
                               ctx.stage().removeChild(drawn);
                               lib.clearCache();
                           })});
    }
    int status = 0;
    for (auto& e : entries) {
        // An empty entry still keeps its cell and name on the contact sheet.
        if (!e.picture) {
            std::fprintf(stderr, "pimko: gallery: %s draws nothing\n", e.file.c_str());
            status = 1;
            continue;
        }
        fs::path file = dir / (e.file + ".png");
        if (IMG_SavePNG(e.picture, file.c_str()) != 0) {
            std::fprintf(stderr, "pimko: gallery: cannot write %s: %s\n", file.c_str(), IMG_GetError());
            status = 1;
        }
    }
    // Contact sheet: a grid of thumbnails, each with its name.
    const int cell = 200, label = 28, cols = 8;
    // Rounds up: 17 entries need (17 + 7) / 8 = 3 rows. With no entries one row is kept, so the
    // sheet has a height.
    int rows = std::max(1, static_cast<int>((entries.size() + cols - 1) / cols));
    Canvas sheet(cols * cell, rows * (cell + label));
    if (sheet.ok()) {
        sheet.clear(SDL_Color{236, 240, 244, 255});
        SDL_Renderer* r = sheet.renderer().sdl();
        TTF_Font* font = ctx.font("Comfortaa-Bold", 13);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Entry 10 lands in column 2 of row 1, at (400, 228).
            int cx = static_cast<int>(i % cols) * cell, cy = static_cast<int>(i / cols) * (cell + label);
            SDL_Rect bg{cx + 4, cy + 4, cell - 8, cell - 8};
            SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
            SDL_RenderFillRect(r, &bg);
            if (SDL_Surface* p = entries[i].picture) {
                // Shrinks to fit 184 x 184 and does not enlarge: a 368 x 92 picture is halved to
                // 184 x 46, a 50 x 50 one stays as it is.
                double k = std::min(1.0, std::min((cell - 16.0) / p->w, (cell - 16.0) / p->h));
                int w = std::max(1, static_cast<int>(p->w * k)), h = std::max(1, static_cast<int>(p->h * k));
                SDL_Texture* t = SDL_CreateTextureFromSurface(r, p);
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
                SDL_Rect dst{cx + (cell - w) / 2, cy + (cell - h) / 2, w, h};
                SDL_RenderCopy(r, t, nullptr, &dst);
                SDL_DestroyTexture(t);
            }
            // Without the font the thumbnails are drawn unnamed.
            if (font) {
                SDL_Surface* s = TTF_RenderUTF8_Blended(font, entries[i].file.c_str(), SDL_Color{40, 40, 60, 255});
                if (s) {
                    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
                    SDL_Rect dst{cx + 6, cy + cell + 4, std::min(s->w, cell - 12), s->h};
                    // Takes as much of the text as the cell has room for, so a long name is cut at
                    // the right instead of squeezed.
                    SDL_Rect src{0, 0, dst.w, s->h};
                    SDL_RenderCopy(r, t, &src, &dst);
                    SDL_DestroyTexture(t);
                    SDL_FreeSurface(s);
                }
            }
        }
        std::string why;
        if (!sheet.savePng(dir / "index.png", &why)) {
            std::fprintf(stderr, "pimko: gallery: cannot write index.png: %s\n", why.c_str());
            status = 1;
        }
    }
    for (auto& e : entries)
        if (e.picture) SDL_FreeSurface(e.picture);
    std::printf("gallery: %zu pictures in %s\n", entries.size(), dir.c_str());
    return status;
}

}  // namespace platform
