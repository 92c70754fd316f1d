#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/Geometry.h"
#include "platform/display/Stretch.h"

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
    explicit Renderer(SDL_Renderer* r);
    ~Renderer();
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
    // Where a picture of tw x th pixels covering `local` lands through an
    // axis-aligned m with positive scales: on whole pixels, 1:1 when within
    // a pixel of its size. The software renderer fills the whole pixels of
    // the rectangle cut towards zero.
    static SDL_FRect landing(const Rect& local, const Matrix& m, int tw, int th);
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
    const std::optional<Rect>& cull() const { return cull_; }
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

    // The pixels a software renderer made over a surface draws into (a
    // window's are found by itself): turned pictures, and pictures copied
    // 1:1, are drawn straight into them, not through the renderer (nor a
    // turned copy). Off: always through the renderer.
    void setSurface(SDL_Surface* s) { surface_ = s, directKnown_ = false; }
    void setDirect(bool on) { direct_ = on, directKnown_ = false; }

    // The format opaque pictures are best made in (0: as they are).
    Uint32 opaqueFormat() const { return opaqueFormat_; }
    void setOpaqueFormat(Uint32 f) { opaqueFormat_ = f; }
    // Draw calls issued (for benchmarks and tests).
    long drawCalls() const { return drawCalls_; }
    // Of them, drawn straight into the target's pixels.
    long straightDraws() const { return straightDraws_; }
    // A frame of a stage of this size begins: scaled copies not drawn for a
    // while are let go.
    void beginFrame(int stageW, int stageH);
    // Scaled copies kept, and their bytes (for tests and benchmarks).
    std::size_t scaledCopies() const { return scaled_.size(); }
    std::size_t scaledBytes() const { return scaledBytes_; }
    std::size_t turnedCopies() const;
    // Textures made for copies since the renderer began.
    long copyTexturesMade() const { return copyTexturesMade_; }

private:
    struct ScaledCopy;
    void setScaleMode(SDL_Texture* t, bool smoothing);
    SDL_Texture* scaledCopy(const Texture& info, SDL_Texture* t, int w, int h, bool linear, Uint8 alpha = 255);
    bool drawTurned(const Texture& info, const Matrix& m, Uint8 alpha, bool linear);
    // The target's pixels when drawing lands on them 1:1 (else null), and
    // the part of them drawing may touch.
    SDL_Surface* directTarget(SDL_Rect& clip) const;
    // The target's pixels when t can be drawn straight onto them (else
    // null), and the part of them drawing may touch.
    SDL_Surface* straightTarget(SDL_Texture* t, bool opaque, SDL_Rect& clip) const;
    // A picture's `from` copied 1:1 to (x, y) straight into the target's
    // pixels, as the renderer would copy (opaque) or blend it, or, faded,
    // blend the picture faded into a copy; false when it cannot be read or
    // the target is not at hand.
    // With the picture's survey (t being the picture at its size), only
    // where its rows have ink.
    bool drawStraight(SDL_Texture* t, const SDL_Rect& from, int x, int y, bool opaque, const Texture* info = nullptr,
                      Uint8 fade = 255);
    // The picture scaled onto d straight into the target's pixels, a row
    // at a time and only where its rows have ink, as a scaled copy of it
    // copied (opaque) or blended, faded by `fade`, would draw; false when
    // it cannot be read or the target is not at hand.
    bool scaleInto(SDL_Texture* t, const Texture& info, const SDL_Rect& d, bool opaque, Uint8 fade);
    // Whether the picture, drawn now at w x h, has been drawn at that size
    // in frames enough since its size last changed.
    bool holdsScaled(const Texture& info, int w, int h);
    // Scales the whole of t into the w x h top left of k, both streaming,
    // or fades it by `alpha` there at its own size.
    bool scaleStraight(SDL_Texture* t, SDL_Texture* k, int w, int h, bool linear, Uint8 alpha);
    SDL_Renderer* r_;
    std::shared_ptr<RendererLife> life_;
    std::string quality_ = "low";
    long drawCalls_ = 0, straightDraws_ = 0, copyTexturesMade_ = 0;
    bool dropsPixels_ = false;
    std::optional<Rect> cull_;
    // The software renderer scales a picture into a fresh buffer at every
    // copy, and a clipped copy samples otherwise than a whole one. Its
    // pictures are scaled once into a copy of their size, drawn 1:1.
    bool software_ = false;
    bool direct_ = true;
    // The target's pixels drawing may land on 1:1, and how far: asked of
    // SDL once a frame, not at every draw.
    mutable bool directKnown_ = false;
    mutable SDL_Surface* directSurface_ = nullptr;
    mutable int directW_ = 0, directH_ = 0;
    SDL_Surface* surface_ = nullptr;
    std::vector<Uint32> band_;  // a band of turned rows on its way to the target
    Stretcher stretcher_;
    std::vector<Uint32> line_;  // a scaled row on its way to the target
    Uint32 opaqueFormat_ = 0;
    std::vector<std::unique_ptr<ScaledCopy>> scaled_;
    // The size each picture was last drawn scaled at, the last frame it was,
    // and in how many frames since it took that size.
    struct ScaledSize {
        std::uint64_t serial;
        int w, h;
        long frame;
        int frames;
    };
    std::vector<ScaledSize> scaledSizes_;
    std::size_t scaledBytes_ = 0, scaledBudget_ = 0;
    long frame_ = 0;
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
