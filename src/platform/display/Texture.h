#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/Geometry.h"
#include "platform/display/Renderer.h"

namespace platform {

// A picture in memory that covers `localRect` of its owner's coordinates.
// The pixels stay on the CPU side too (or, once dropped, their opacity
// alone), for exact-shape hit tests; the GPU copy is made on first draw.
class Texture {
public:
    // Takes ownership of the surface.
    Texture(SDL_Surface* surface, Rect localRect);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    const Rect& localRect() const { return local_; }
    // Null once the pixels are dropped.
    SDL_Surface* surface() const { return surface_; }

    // The texture for this renderer, created on first use and again when
    // another renderer or a lost device had it. Once the pixels are dropped,
    // only the renderer that has it gets one.
    SDL_Texture* sdlTexture(const Renderer& r);
    // The pixels are dropped and the renderer's copy is gone: it must be made
    // again from its source.
    bool lost() const { return !surface_ && !tex_.valid(); }
    // Frees the CPU copy of the pixels, keeping their opacity for hit tests:
    // for a renderer that never loses its textures and is the only one.
    void dropPixels();
    // Its pixels stay: it is turned on the CPU, from them.
    void keepPixels() { keepPixels_ = true; }
    bool keepsPixels() const { return keepPixels_ && surface_; }
    // Opacity (0..1) of the pixel under a point of the owner's coordinates.
    double alphaAt(double lx, double ly) const;
    // Bytes held on the CPU side besides the renderer's copy.
    std::size_t heldBytes() const;

    // Every pixel fully opaque: drawn at full alpha it needs no blending.
    bool opaque() const { return opaque_; }
    // For a large picture that is mostly empty (a field of stars, a row of
    // clouds): rectangles, in pixels, that hold every pixel that is not fully
    // transparent, so that a copy touches those alone (none when it is blank).
    // Not sparse when the picture is small or mostly filled: copied whole.
    bool sparse() const { return sparse_; }
    const std::vector<SDL_Rect>& pieces() const { return pieces_; }
    // The box, in m's coordinates, of what m makes of the picture's ink:
    // of its pixels that are not fully transparent (with the texel a smooth
    // sample reaches past them), through the smaller of their box and a
    // circle round them. A turning disc then reaches no further than its
    // disc. Empty for a blank picture; the whole picture when not surveyed.
    Rect inkedCover(const Matrix& m) const;
    // Where m makes it paint, as the part of each band of `band` stage rows
    // (counted from the stage's top) that its ink reaches, within
    // inkedCover(m): for a picture drawn scaled or turned whose outline
    // leaves much of its box empty. Empty when not surveyed.
    std::vector<Rect> inkedBands(const Matrix& m, int band) const;
    // The pixels, in the picture's own, that are not fully transparent.
    const SDL_Rect& inkBox() const { return inkBox_; }
    // A circle, in its pixels, round every corner of them; radius below
    // zero when not surveyed.
    struct Circle {
        double x, y, r;
    };
    Circle inkCircle() const { return {inkX_, inkY_, inkR_}; }
    // Where a smooth sample reaches ink: a convex polygon, anticlockwise, in
    // the picture's pixels as a sample's top left neighbour counts them (a
    // sample at u reaches the columns floor(u) and floor(u) + 1). Empty when
    // not surveyed or blank.
    const std::vector<Point>& inkHull() const { return inkHull_; }
    // Each row's columns from its first pixel with ink to past its last
    // (none when it has none); no rows when not surveyed.
    struct InkRow {
        int first, end;
    };
    const std::vector<InkRow>& inkRows() const { return inkRows_; }
    // Unique to this picture for the life of the program: copies made from it
    // are known by it, as an address may be taken again by another.
    std::uint64_t serial() const { return serial_; }

private:
    void survey();
    SDL_Surface* surface_;
    int w_ = 0, h_ = 0;
    std::vector<Uint8> alpha_;  // once the pixels are dropped
    // The software renderer's streaming texture: its pixels, read back.
    SDL_Texture* readable_ = nullptr;
    bool opaque_ = false;
    bool sparse_ = false;
    std::vector<SDL_Rect> pieces_;
    SDL_Rect inkBox_{0, 0, 0, 0};
    double inkX_ = 0, inkY_ = 0, inkR_ = -1;  // the circle; none before a survey
    std::vector<Point> inkHull_;
    std::vector<InkRow> inkRows_;
    Rect local_;
    RendererTexture tex_;
    std::uint64_t serial_;
    bool keepPixels_ = false;
};

}  // namespace platform
