#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class Context;
class Application;
class DamageDrawer;
class Renderer;
class Stage;
struct Options;

// Whether an OpenGL renderer string names one that draws on the CPU.
bool isSoftwareGl(const std::string& glRenderer);

// One landscape window. Drawn by the graphics card (with vsync) when there is
// a real one, else by SDL's software renderer straight into the window's
// framebuffer: OpenGL drawn on the CPU costs far more than that.
// Full screen at the display's size unless the options ask for a window;
// F11 switches between the two.
class Window {
public:
    // Null with the reason in *error when no window can be opened. The
    // probe, when started, tells auto which OpenGL there is.
    static std::unique_ptr<Window> open(const Options& o, std::string* error, class GlProbe* probe = nullptr);
    ~Window();

    // The drawable size at start, in device pixels: the stage's size.
    int drawableWidth() const { return drawW_; }
    int drawableHeight() const { return drawH_; }
    double dpi() const { return dpi_; }
    int screenWidth() const { return screenW_; }
    int screenHeight() const { return screenH_; }
    std::string rendererName() const;
    // The renderer chosen and why, for the start-up line.
    const std::string& rendererReason() const { return reason_; }
    // The window's icon, drawn from an SVG; false with the reason when it cannot be read.
    bool setIcon(const std::filesystem::path& svg, std::string* error);
    void toggleFullscreen();

    // Runs the app until it ends: real time drives the scheduler, input and
    // lifecycle go to the stage, the stage is drawn at the display's rate.
    // The same as begin, then step and a sleep until the next frame or
    // timer is due, until step says the app has ended.
    int run(Context& ctx, std::int64_t quitAfterMs);

    // For a caller that owns the frame loop (a browser): begin once, then
    // step once per frame. step never sleeps; false once the app has ended.
    void begin(Context& ctx, std::int64_t quitAfterMs);
    bool step();

private:
    struct Loop;
    void handle(const SDL_Event& ev);
    void setActive(bool on);
    Window() = default;
    // Draws the stage (what changed, where the picture stays) and shows it.
    void present(DamageDrawer& drawer, Stage& stage, Renderer& r, bool whole);
    bool openWindow(const Options& o, std::string* error);
    void closeWindow();
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* hand_ = nullptr;
    int drawW_ = 0, drawH_ = 0;
    int screenW_ = 0, screenH_ = 0;
    int windowW_ = 1280, windowH_ = 720;  // the size out of full screen
    double dpi_ = 160;
    std::string reason_;
    std::unique_ptr<Loop> loop_;
};

}  // namespace platform
