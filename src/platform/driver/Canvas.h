#pragma once
#include <SDL2/SDL.h>

#include <filesystem>
#include <memory>
#include <string>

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
    // Writes the surface as a PNG; false with the reason in *error.
    bool savePng(const std::filesystem::path& file, std::string* error) const;

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

// Clears to the backdrop colour and draws the stage.
void renderStage(Stage& stage, Renderer& r);

}  // namespace platform
