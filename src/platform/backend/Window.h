#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Context;
class Application;
struct Options;

// One landscape window with SDL's default renderer (hardware when there is
// one, software otherwise) and vsync.
class Window {
public:
    // Null with the reason in *error when no window can be opened.
    static std::unique_ptr<Window> open(const Options& o, std::string* error);
    ~Window();

    // The drawable size at start, in device pixels: the stage's size.
    int drawableWidth() const { return drawW_; }
    int drawableHeight() const { return drawH_; }
    double dpi() const { return dpi_; }
    int screenWidth() const { return screenW_; }
    int screenHeight() const { return screenH_; }
    std::string rendererName() const;

    // Runs the app until it ends: real time drives the scheduler, input and
    // lifecycle go to the stage, the stage is drawn at the display's rate.
    int run(Context& ctx, std::int64_t quitAfterMs);

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* hand_ = nullptr;
    int drawW_ = 0, drawH_ = 0;
    int screenW_ = 0, screenH_ = 0;
    double dpi_ = 160;
};

}  // namespace platform
