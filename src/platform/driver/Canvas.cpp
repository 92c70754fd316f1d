#include "platform/driver/Canvas.h"

#include <SDL2/SDL_image.h>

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
    for (auto& c : canvases_)
        if (c->width() == w && c->height() == h) return *c;
    canvases_.push_back(std::make_unique<Canvas>(w, h));
    return *canvases_.back();
}

void Canvas::clear(SDL_Color c) {
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(sdl_);
}

bool Canvas::savePng(const std::filesystem::path& file, std::string* error) const {
    SDL_RenderFlush(sdl_);
    if (IMG_SavePNG(surface_, file.c_str()) != 0) {
        if (error) *error = IMG_GetError();
        return false;
    }
    return true;
}

void renderStage(Stage& stage, Renderer& r) {
    r.setQuality(stage.quality);
    SDL_SetRenderDrawBlendMode(r.sdl(), SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r.sdl(), 0, 0, 0, 255);
    SDL_RenderClear(r.sdl());
    stage.render(r, Matrix{}, 1.0);
}

}  // namespace platform
