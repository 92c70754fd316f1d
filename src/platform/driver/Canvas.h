#pragma once
#include <SDL2/SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Renderer.h"

namespace platform {

class Stage;

// SDL's software renderer drawing onto a surface: screenshots without a display.
class Canvas {
public:
    Canvas(int w, int h);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ok() const { return renderer_ != nullptr; }
    int width() const { return surface_ ? surface_->w : 0; }
    int height() const { return surface_ ? surface_->h : 0; }
    SDL_Surface* surface() const { return surface_; }
    Renderer& renderer() { return *renderer_; }

    void clear(SDL_Color c);
    // Writes the surface, or its w x h top left corner, as a PNG; false
    // with the reason in *error.
    bool savePng(const std::filesystem::path& file, std::string* error) const;
    bool savePng(const std::filesystem::path& file, int w, int h, std::string* error) const;

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

// The canvases of a run's screenshots, kept until the pool goes. A renderer
// frees the textures drawn with it when it goes, while the pictures that
// hold them live on in the display tree and the symbol cache and would free
// them again, or draw a new renderer's texture that took the old one's
// memory: the pool must outlive the context that holds those pictures. A
// smaller stage draws in the corner of the canvas there is; a larger one
// needs a new canvas, half as large again at least, so a run of growing
// stages keeps only a few.
class CanvasPool {
public:
    // A canvas of at least w x h.
    Canvas& get(int w, int h);

private:
    std::vector<std::unique_ptr<Canvas>> canvases_;
};

// Clears to the backdrop colour and draws the stage.
void renderStage(Stage& stage, Renderer& r);

}  // namespace platform
