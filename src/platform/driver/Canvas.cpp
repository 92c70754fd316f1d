#include "platform/driver/Canvas.h"

#include <SDL2/SDL_image.h>

#include <algorithm>

#include "platform/display/Stage.h"

namespace platform {

Canvas::Canvas(int w, int h) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) return;
    sdl_ = SDL_CreateSoftwareRenderer(surface_);
    if (!sdl_) return;
    renderer_ = std::make_unique<Renderer>(sdl_);
}

Canvas::~Canvas() {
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
            return need > have ? std::max(need, std::min(have + have / 2, 8192)) : have;
        };
        w = grown(w, last.width());
        h = grown(h, last.height());
    }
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

bool Canvas::savePng(const std::filesystem::path& file, int w, int h, std::string* error) const {
    SDL_RenderFlush(sdl_);
    w = std::clamp(w, 1, width());
    h = std::clamp(h, 1, height());
    SDL_Surface* corner = SDL_CreateRGBSurfaceWithFormatFrom(surface_->pixels, w, h, 32, surface_->pitch,
                                                             surface_->format->format);
    const bool saved = corner && IMG_SavePNG(corner, file.c_str()) == 0;
    if (!saved && error) *error = corner ? IMG_GetError() : SDL_GetError();
    if (corner) SDL_FreeSurface(corner);
    return saved;
}

void renderStage(Stage& stage, Renderer& r) {
    r.setQuality(stage.quality);
    SDL_SetRenderDrawBlendMode(r.sdl(), SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r.sdl(), 0, 0, 0, 255);
    SDL_RenderClear(r.sdl());
    stage.render(r, Matrix{}, 1.0);
}

}  // namespace platform
