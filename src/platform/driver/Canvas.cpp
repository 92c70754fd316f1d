/*
 * Draws without a window: a Canvas owns a surface, an SDL software renderer writing into it and
 * the Renderer wrapped round that, while the pool hands out its newest canvas as long as that is
 * large enough. renderStage paints a stage through a Renderer, and savePng then flushes the queued
 * drawing and encodes the pixels. The PNG is made in memory first and written to disk second, and
 * either step can fail with its own reason. Construction may stop half way, so ok() has to be
 * asked before clear, renderer or savePng are used.
 */
#include "platform/driver/Canvas.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/display/Stage.h"

namespace platform {

// Each step needs the one before it; a failure leaves renderer_ null, which is what ok() looks at.
Canvas::Canvas(int w, int h) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) return;
    sdl_ = SDL_CreateSoftwareRenderer(surface_);
    if (!sdl_) return;
    renderer_ = std::make_unique<Renderer>(sdl_);
    renderer_->setSurface(surface_);
}

Canvas::~Canvas() {
    // Taken down in reverse: the wrapper goes while the SDL renderer it was built on still exists,
    // and the surface last because the renderer draws into its pixels.
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
}

Canvas& CanvasPool::get(int w, int h) {
    // One that failed drew nothing, so nothing holds its textures.
    if (!canvases_.empty() && !canvases_.back()->ok()) canvases_.pop_back();
    if (!canvases_.empty()) {
        Canvas& last = *canvases_.back();
        if (last.width() >= w && last.height() >= h) return last;
        // Half as large again, within the largest stage the driver takes.
        auto grown = [](int need, int have) {
            // From 1280, a need of 1300 gives 1920 and a need of 3000 gives 3000; from 6000, a
            // need of 6100 stops at 8192. An axis that is already long enough keeps its length, so
            // the new canvas covers the old one both ways.
            return need > have ? std::max(need, std::min(have + have / 2, 8192)) : have;
        };
        w = grown(w, last.width());
        h = grown(h, last.height());
    }
    // Older canvases stay in the vector, and the pointers keep references to them good when it
    // grows. A new one may have failed, so the caller asks ok().
    canvases_.push_back(std::make_unique<Canvas>(w, h));
    return *canvases_.back();
}

void Canvas::clear(SDL_Color c) {
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(sdl_);
}

bool Canvas::savePng(const std::filesystem::path& file, std::string* error) const {
    return savePng(file, width(), height(), error);
}

namespace {

// An SDL stream that appends to a byte vector: the PNG is made in memory
// and written in one go, so that a failed write is seen (SDL_image ignores
// what closing its own file answers, and stdio only finds out then).
SDL_RWops* appendTo(std::vector<unsigned char>& bytes) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &bytes;
    rw->size = [](SDL_RWops* c) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::vector<unsigned char>*>(c->hidden.unknown.data1)->size());
    };
    // Writes always append: only "where am I" is answered.
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        // SDL_RWtell is a seek by 0 from the current position, and here that position is the end,
        // so the size answers it.
        if (offset != 0 || whence == RW_SEEK_SET) return SDL_SetError("cannot seek in a PNG being made");
        return SDL_RWsize(c);
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* c, const void* p, size_t size, size_t n) -> size_t {
        auto* v = static_cast<std::vector<unsigned char>*>(c->hidden.unknown.data1);
        const auto* b = static_cast<const unsigned char*>(p);
        v->insert(v->end(), b, b + size * n);
        // SDL expects the number of objects written here, not the number of bytes.
        return n;
    };
    rw->close = [](SDL_RWops* c) -> int {
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}

bool writeWhole(const std::filesystem::path& file, const std::vector<unsigned char>& bytes, std::string* error) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // Cleared so that an older error is not reported as this one's reason; `why` is then saved
    // before fclose can change errno, and EIO stands in when none was set.
    errno = 0;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    int why = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (!ok && error) *error = std::strerror(why ? why : EIO);
    return ok;
}

}  // namespace

bool Canvas::savePng(const std::filesystem::path& file, int w, int h, std::string* error) const {
    SDL_RenderFlush(sdl_);
    w = std::clamp(w, 1, width());
    h = std::clamp(h, 1, height());
    // Shares the canvas's pixels rather than copying them: the full pitch steps over the columns
    // beyond w, so an 800-wide corner of a 1280-wide canvas still moves 5120 bytes a row.
    SDL_Surface* corner = SDL_CreateRGBSurfaceWithFormatFrom(surface_->pixels, w, h, 32, surface_->pitch,
                                                             surface_->format->format);
    if (!corner) {
        if (error) *error = SDL_GetError();
        return false;
    }
    std::vector<unsigned char> png;
    SDL_RWops* out = appendTo(png);
    // The last argument has SDL_image close the stream, which frees it; `png` belongs to this
    // function and keeps the bytes.
    const bool made = out && IMG_SavePNG_RW(corner, out, 1) == 0;
    if (!made && error) *error = out ? IMG_GetError() : SDL_GetError();
    SDL_FreeSurface(corner);
    return made && writeWhole(file, png, error);
}

void renderStage(Stage& stage, Renderer& r) {
    r.setQuality(stage.quality);
    SDL_SetRenderDrawBlendMode(r.sdl(), SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r.sdl(), 0, 0, 0, 255);
    SDL_RenderClear(r.sdl());
    stage.render(r, Matrix{}, 1.0);
}

}  // namespace platform
