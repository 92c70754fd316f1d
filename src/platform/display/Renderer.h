#pragma once
#include <SDL2/SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/Geometry.h"

namespace platform {

class Texture;

// What textures made by a renderer hang on: it goes with the Renderer (which
// goes before its SDL renderer, taking every texture with it), and each count
// moves on when the device loses textures.
struct RendererLife {
    SDL_Renderer* sdl = nullptr;
    unsigned textures = 0;  // every texture lost
    unsigned targets = 0;   // render targets lost
};

// Thin layer over an SDL renderer: what the display tree needs to draw.
class Renderer {
public:
    explicit Renderer(SDL_Renderer* r) : r_(r), life_(std::make_shared<RendererLife>(RendererLife{r})) {}
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    SDL_Renderer* sdl() const { return r_; }
    const std::shared_ptr<RendererLife>& life() const { return life_; }
    // The device lost its textures (or only its render targets): they are
    // made again on their next use.
    void texturesLost() { ++life_->textures, ++life_->targets; }
    void targetsLost() { ++life_->targets; }

    // "low" in the foreground, "medium" while inactive or a popup is up:
    // low samples smoothed pictures linearly and the rest nearest; medium
    // samples everything linearly.
    void setQuality(const std::string& q) { quality_ = q; }
    const std::string& quality() const { return quality_; }

    // The renderer's copy of a picture. With dropsPixels, the picture's CPU
    // copy goes once it is made: for the one renderer of a window, whose
    // textures are never lost (the software one).
    SDL_Texture* textureOf(Texture& t);
    void setDropsPixels(bool on) { dropsPixels_ = on; }

    // Draws a texture whose localRect is mapped to the device by m.
    void drawTexture(Texture& t, const Matrix& m, double alpha, bool smoothing = true);
    // With the picture's survey (`info`), an opaque one is copied without
    // blending and, copied 1:1, a sparse one only where it has ink.
    void drawTexture(SDL_Texture* t, const Rect& local, const Matrix& m, double alpha, bool smoothing,
                     const Texture* info = nullptr);
    // Draws the part of a texture under a polygon (in the texture owner's
    // local coordinates, a fan from its first point): the textured mask.
    void drawTextureThroughPolygon(SDL_Texture* t, const Rect& local, const Matrix& m,
                                   const std::vector<Point>& polygon, double alpha);
    // Filled fan (from the first point), points already on the device.
    void fillPolygon(const std::vector<Point>& devicePts, SDL_Color c, double alpha);
    // Filled triangles, three device points each.
    void fillTriangles(const std::vector<Point>& tris, SDL_Color c, double alpha);
    void fillRect(const Rect& deviceRect, SDL_Color c, double alpha);

    // Drawing only part of the target (device pixels): objects whose painted
    // rectangle misses it are skipped. None: everything is drawn.
    void setCull(const std::optional<Rect>& r) { cull_ = r; }
    bool shows(const Rect& painted) const {
        return !cull_ || (painted.x < cull_->right() && cull_->x < painted.right() && painted.y < cull_->bottom() &&
                          cull_->y < painted.bottom());
    }
    // Everything drawn while it lives (into an offscreen picture).
    struct Unculled {
        explicit Unculled(Renderer& r) : r_(r), saved_(r.cull_) { r.cull_.reset(); }
        ~Unculled() { r_.cull_ = saved_; }
        Unculled(const Unculled&) = delete;
        Unculled& operator=(const Unculled&) = delete;
        Renderer& r_;
        std::optional<Rect> saved_;
    };

    // Draw calls issued (for benchmarks and tests).
    long drawCalls() const { return drawCalls_; }

private:
    void setScaleMode(SDL_Texture* t, bool smoothing);
    SDL_Renderer* r_;
    std::shared_ptr<RendererLife> life_;
    std::string quality_ = "low";
    long drawCalls_ = 0;
    bool dropsPixels_ = false;
    std::optional<Rect> cull_;
};

// An SDL texture and the renderer that made it. It is handed out only to
// that renderer, and only while it lives and has not lost it; it is destroyed
// through that renderer alone, and forgotten once the renderer is gone (its
// textures went with it).
class RendererTexture {
public:
    RendererTexture() = default;
    ~RendererTexture() { reset(); }
    RendererTexture(const RendererTexture&) = delete;
    RendererTexture& operator=(const RendererTexture&) = delete;

    // The texture when it belongs to r and is still good; else null.
    SDL_Texture* get(const Renderer& r) const;
    // Null also when its renderer is gone or lost it.
    bool valid() const;
    // Takes a texture r made; a render target is lost with the targets too.
    void set(const Renderer& r, SDL_Texture* t, bool target = false);
    void reset();

private:
    unsigned generation(const RendererLife& l) const { return target_ ? l.targets : l.textures; }
    SDL_Texture* tex_ = nullptr;
    std::weak_ptr<RendererLife> owner_;
    unsigned generation_ = 0;
    bool target_ = false;
};

// Colour from 0xRRGGBB.
inline SDL_Color rgb(unsigned c) {
    return SDL_Color{static_cast<Uint8>((c >> 16) & 0xff), static_cast<Uint8>((c >> 8) & 0xff),
                     static_cast<Uint8>(c & 0xff), 255};
}

}  // namespace platform
