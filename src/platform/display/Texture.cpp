#include "platform/display/Texture.h"

namespace platform {

Texture::Texture(SDL_Surface* surface, Rect localRect) : surface_(surface), local_(localRect) {
    if (surface_ && surface_->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_ARGB8888, 0);
        if (conv) {
            SDL_FreeSurface(surface_);
            surface_ = conv;
        }
    }
}

Texture::~Texture() {
    if (tex_) SDL_DestroyTexture(tex_);
    if (surface_) SDL_FreeSurface(surface_);
}

SDL_Texture* Texture::sdlTexture(SDL_Renderer* r) {
    if (tex_ && texOwner_ == r) return tex_;
    if (tex_) SDL_DestroyTexture(tex_);
    tex_ = nullptr;
    texOwner_ = r;
    if (!surface_ || !r) return nullptr;
    tex_ = SDL_CreateTextureFromSurface(r, surface_);
    if (tex_) SDL_SetTextureBlendMode(tex_, SDL_BLENDMODE_BLEND);
    return tex_;
}

double Texture::alphaAt(double lx, double ly) const {
    if (!surface_ || local_.empty() || !local_.contains(lx, ly)) return 0;
    int px = static_cast<int>((lx - local_.x) / local_.w * surface_->w);
    int py = static_cast<int>((ly - local_.y) / local_.h * surface_->h);
    px = std::clamp(px, 0, surface_->w - 1);
    py = std::clamp(py, 0, surface_->h - 1);
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + py * surface_->pitch;
    Uint32 pixel = reinterpret_cast<const Uint32*>(row)[px];
    Uint8 rr, gg, bb, aa;
    SDL_GetRGBA(pixel, surface_->format, &rr, &gg, &bb, &aa);
    return aa / 255.0;
}

}  // namespace platform
