#pragma once
#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/display/Geometry.h"

namespace platform {

class Texture;

// Thin layer over an SDL renderer: what the display tree needs to draw.
class Renderer {
public:
    explicit Renderer(SDL_Renderer* r) : r_(r) {}
    SDL_Renderer* sdl() const { return r_; }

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

    // Draw calls issued (for benchmarks and tests).
    long drawCalls() const { return drawCalls_; }

private:
    void setScaleMode(SDL_Texture* t, bool smoothing);
    SDL_Renderer* r_;
    std::string quality_ = "low";
    long drawCalls_ = 0;
    bool dropsPixels_ = false;
};

// Colour from 0xRRGGBB.
inline SDL_Color rgb(unsigned c) {
    return SDL_Color{static_cast<Uint8>((c >> 16) & 0xff), static_cast<Uint8>((c >> 8) & 0xff),
                     static_cast<Uint8>(c & 0xff), 255};
}

}  // namespace platform
