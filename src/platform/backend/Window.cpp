#include "platform/backend/Window.h"

#include <SDL2/SDL_image.h>

#include <cctype>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/Context.h"
#include "platform/backend/GlProbe.h"
#include "platform/display/DamageDrawer.h"
#include "platform/display/FramePacer.h"
#include "platform/display/Renderer.h"
#include "platform/driver/Options.h"
#include "platform/sound/SoundLibrary.h"

namespace platform {

namespace {

const auto kStarted = std::chrono::steady_clock::now();

std::int64_t msSinceStart() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStarted).count();
}

// The GL_RENDERER string of the renderer's context; empty when it has none.
std::string glRendererOf(SDL_Renderer* r) {
    SDL_RendererInfo info;
    if (!r || SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return {};
    return currentGlRenderer();
}

}  // namespace

bool isSoftwareGl(const std::string& glRenderer) {
    std::string n;
    for (char ch : glRenderer) n += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
        if (n.find(cpu) != std::string::npos) return true;
    return false;
}

namespace {
// A closed terminal (SIGHUP) ends the game the way closing its window does,
// so the progress being played is stored; SDL turns SIGINT and SIGTERM into
// a quit event itself.
volatile std::sig_atomic_t hangup = 0;
extern "C" void onHangup(int) { hangup = 1; }

}  // namespace

bool Window::openWindow(const Options& o, std::string* error) {
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
#ifdef __EMSCRIPTEN__
    // The page sizes the canvas; full screen waits for the first tap, which
    // is the page's to ask for.
    (void)o;
    window_ = SDL_CreateWindow("Pimko", 0, 0, 1280, 720, flags);
    if (!window_ && error) *error = SDL_GetError();
    return window_ != nullptr;
#endif
    struct sigaction hup {};
    hup.sa_handler = onHangup;
    sigemptyset(&hup.sa_mask);
    sigaction(SIGHUP, &hup, nullptr);
    // A children's game takes the whole screen unless asked for a window. The
    // window is made at the display's size too, so that it covers the screen
    // even where no window manager applies the full-screen state.
    int width = o.width, height = o.height;
    windowW_ = o.width, windowH_ = o.height;
    SDL_DisplayMode desktop;
    if (!o.window) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) width = desktop.w, height = desktop.h;
    }
    window_ = SDL_CreateWindow("Pimko", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_ && error) *error = SDL_GetError();
    return window_ != nullptr;
}

void Window::closeWindow() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
}

std::unique_ptr<Window> Window::open(const Options& o, std::string* error, GlProbe* probe) {
    std::unique_ptr<Window> w(new Window());
    bool software = o.renderer == "software";
    std::string probed = probe && probe->started() ? probe->result(3000) : "";
    if (software) {
        w->reason_ = "--renderer software";
    } else if (o.renderer == "auto" && probe && probe->noGraphicsDevice()) {
        software = true;
        w->reason_ = "auto: no graphics device (/dev/dri), so any OpenGL would be drawn on the CPU";
    } else if (o.renderer == "auto" && isSoftwareGl(probed)) {
        software = true;
        w->reason_ = "auto: the only OpenGL here is " + probed + ", drawn on the CPU";
    }
    if (!w->openWindow(o, error)) return nullptr;
    if (!software) {
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        std::string gl = glRendererOf(w->renderer_);
        std::string by = gl.empty() ? "" : "OpenGL by " + gl;
        if (!w->renderer_) {
            software = true;
            w->reason_ = std::string("no accelerated renderer: ") + SDL_GetError();
        } else if (o.renderer == "accelerated") {
            w->reason_ = "--renderer accelerated" + (by.empty() ? "" : ", " + by);
        } else if (isSoftwareGl(gl)) {
            // The probe could not tell; what it would have saved stays behind.
            software = true;
            w->reason_ = "auto: the only OpenGL here is " + gl + ", drawn on the CPU";
            w->closeWindow();
            if (!w->openWindow(o, error)) return nullptr;
        } else {
            w->reason_ = "auto: " + (by.empty() ? "a graphics card" : by);
        }
    }
    if (software) {
        // Shown with a plain copy to the window, not through an OpenGL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!w->renderer_) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    SDL_GetRendererOutputSize(w->renderer_, &w->drawW_, &w->drawH_);
#ifdef __EMSCRIPTEN__
    // The game is landscape: a page opened upright gets a landscape stage,
    // drawn small until the device is turned.
    if (w->drawH_ > w->drawW_) std::swap(w->drawW_, w->drawH_);
#endif
    // Later window sizes scale the drawn stage to fit, with borders.
    SDL_RenderSetLogicalSize(w->renderer_, w->drawW_, w->drawH_);
    int display = SDL_GetWindowDisplayIndex(w->window_);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) w->screenW_ = mode.w, w->screenH_ = mode.h;
    float ddpi = 0;
    // Some drivers answer nothing or nonsense (0, or a made-up 1): keep the default then.
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &ddpi, nullptr, nullptr) == 0 && ddpi >= 20 && ddpi <= 2000)
        w->dpi_ = ddpi;
#ifdef __EMSCRIPTEN__
    // The browser gives the screen in CSS pixels, which phones and tablets
    // make 1/160 inch (Android's density-independent pixel).
    double ratio = emscripten_get_device_pixel_ratio();
    w->screenW_ = static_cast<int>(EM_ASM_DOUBLE({ return Math.max(screen.width, screen.height); }) * ratio + 0.5);
    w->screenH_ = static_cast<int>(EM_ASM_DOUBLE({ return Math.min(screen.width, screen.height); }) * ratio + 0.5);
    w->dpi_ = 160 * ratio;
#endif
    w->arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    w->hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    return w;
}

Window::~Window() {
    loop_.reset();  // its renderer goes before the SDL one
    if (hand_) SDL_FreeCursor(hand_);
    if (arrow_) SDL_FreeCursor(arrow_);
    closeWindow();
}

bool Window::setIcon(const std::filesystem::path& svg, std::string* error) {
    SDL_RWops* rw = SDL_RWFromFile(svg.c_str(), "rb");
    SDL_Surface* icon = rw ? IMG_LoadSizedSVG_RW(rw, 128, 128) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!icon) {
        if (error) *error = SDL_GetError();
        return false;
    }
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
    return true;
}

void Window::toggleFullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
    SDL_Rect screen;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (!full && SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) == 0) {
        // Cover the display first, as at start, for where no window manager does.
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        SDL_SetWindowSize(window_, screen.w, screen.h);
    }
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (full) {
        // Back to the window's own size, whatever size full screen began at.
        SDL_SetWindowSize(window_, windowW_, windowH_);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

void Window::present(DamageDrawer& drawer, Stage& stage, Renderer& r, bool whole) {
    // The software renderer draws into the window's own pixels, which stay
    // from frame to frame: only what changed is drawn and sent to the
    // screen. Drawn at another size (a resized window), or by the graphics
    // card (whose picture is gone after each present), the whole stage is.
    SDL_RendererInfo info;
    int ow = 0, oh = 0;
    bool partial = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
                   SDL_GetRendererOutputSize(renderer_, &ow, &oh) == 0 && ow == drawW_ && oh == drawH_;
    const auto& rects = drawer.draw(stage, r, whole || !partial);
    if (!partial || (rects.size() == 1 && rects[0].w == ow && rects[0].h == oh)) {
        SDL_RenderPresent(renderer_);
    } else {
        SDL_RenderFlush(renderer_);
        if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
}

std::string Window::rendererName() const {
    SDL_RendererInfo info;
    return renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "none";
}

namespace {
std::string keyName(SDL_Keycode k) {
    if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK) return "back";
    std::string n = SDL_GetKeyName(k);
    for (auto& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return n;
}
}  // namespace

// What a run of the loop keeps from one step to the next.
struct Window::Loop {
    Loop(Context& c, SDL_Renderer* r, std::int64_t quitAfter) : ctx(c), renderer(r), quitAfterMs(quitAfter) {}
    Context& ctx;
    Renderer renderer;
    FramePacer pacer;
    std::int64_t quitAfterMs;
    DamageDrawer drawer;
    bool running = true, active = true, handShown = false;
    // The loop has just waited for events, which pumped the window's
    // events into SDL's queue: the step need not pump again.
    bool pumped = false;
    const bool frameLog = std::getenv("PIMKO_FRAME_LOG") != nullptr;
    std::int64_t lastLog = 0;
    Uint64 last = SDL_GetTicks64();
    const Uint64 started = last;
};

void Window::setActive(bool on) {
    Loop& l = *loop_;
    if (on == l.active) return;
    l.active = on;
    Event e(on ? events::ACTIVATE : events::DEACTIVATE);
    l.ctx.stage().dispatchEvent(e);
}

void Window::handle(const SDL_Event& ev) {
    Context& ctx = loop_->ctx;
    Stage& stage = ctx.stage();
    Renderer& renderer = loop_->renderer;
    FramePacer& pacer = loop_->pacer;
    switch (ev.type) {
        case SDL_QUIT:
            if (ctx.onCloseRequest)
                ctx.onCloseRequest();
            else
                ctx.requestExit();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.button == SDL_BUTTON_LEFT) stage.pointerDown(ev.button.x, ev.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT) stage.pointerUp(ev.button.x, ev.button.y);
            break;
        case SDL_MOUSEMOTION: {
            stage.pointerMove(ev.motion.x, ev.motion.y);
            bool hand = stage.handCursor();
            if (hand != loop_->handShown) SDL_SetCursor((loop_->handShown = hand) ? hand_ : arrow_);
            break;
        }
        case SDL_KEYDOWN:
            // F11 belongs to the window, not to the game.
            if (ev.key.keysym.sym == SDLK_F11) {
                if (!ev.key.repeat) toggleFullscreen();
            } else if (!ev.key.repeat) {
                std::string k = keyName(ev.key.keysym.sym);
                bool prevented = stage.keyDown(k);
                // The platform's own back action ends the app unless a listener took it.
                if (k == "back" && !prevented) ctx.requestExit();
            }
            break;
        case SDL_KEYUP:
            if (ev.key.keysym.sym != SDLK_F11) stage.keyUp(keyName(ev.key.keysym.sym));
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
                setActive(false);
            else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_RESTORED)
                setActive(true);
#ifdef __EMSCRIPTEN__
            // The page's tab hidden or shown again.
            if (ev.window.event == SDL_WINDOWEVENT_HIDDEN) setActive(false);
            if (ev.window.event == SDL_WINDOWEVENT_SHOWN) setActive(true);
#endif
            // The picture on the screen was lost or is shown at another size.
            if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SHOWN)
                pacer.redraw();
            break;
        // Pictures are made again from their pixels; caches drawn into
        // targets are drawn again.
        case SDL_RENDER_TARGETS_RESET:
            renderer.targetsLost();
            pacer.redraw();
            break;
        case SDL_RENDER_DEVICE_RESET:
            renderer.texturesLost();
            pacer.redraw();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            setActive(false);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            setActive(true);
            break;
        default:
            break;
    }
}

void Window::begin(Context& ctx, std::int64_t quitAfterMs) {
    loop_ = std::make_unique<Loop>(ctx, renderer_, quitAfterMs);
    // The software renderer's textures are plain pictures in memory that are
    // never lost: our own copy of each would only double the memory.
    SDL_RendererInfo info;
    loop_->renderer.setDropsPixels(SDL_GetRendererInfo(renderer_, &info) == 0 &&
                                   (info.flags & SDL_RENDERER_SOFTWARE));
}

bool Window::step() {
    if (!loop_ || !loop_->running || loop_->ctx.exitRequested()) return false;
    Loop& l = *loop_;
    Context& ctx = l.ctx;
    Stage& stage = ctx.stage();
    Renderer& renderer = l.renderer;
    FramePacer& pacer = l.pacer;
    SDL_Event ev;
    if (l.pumped) {
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(ev);
        l.pumped = false;
    } else {
        while (SDL_PollEvent(&ev)) handle(ev);
    }
    if (hangup) {
        hangup = 0;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        handle(quit);
    }
    Uint64 now = SDL_GetTicks64();
    // A long stall (a debugger, a suspended laptop) is not played back in one go.
    std::int64_t elapsed = std::min<std::int64_t>(static_cast<std::int64_t>(now - l.last), 250);
    l.last = now;
    ctx.scheduler().advance(elapsed);
    if (SoundLibrary* s = ctx.sound()) s->update();
    if (l.quitAfterMs >= 0 && static_cast<std::int64_t>(now - l.started) >= l.quitAfterMs) l.running = false;

    // Once per game frame, and only when the picture changed.
    if (pacer.due(stage, ctx.scheduler().frameCount())) {
        present(l.drawer, stage, renderer, pacer.wholeAsked());
        pacer.drawn(stage, ctx.scheduler().frameCount());
        if (pacer.drawCount() == 1)
            std::fprintf(stderr, "pimko: first frame drawn %lld ms after start\n",
                         static_cast<long long>(msSinceStart()));
    }
    if (l.frameLog && msSinceStart() - l.lastLog >= 1000) {
        l.lastLog = msSinceStart();
        std::fprintf(stderr, "pimko: frame log: %ld drawn at %lld ms\n", pacer.drawCount(),
                     static_cast<long long>(l.lastLog));
    }
    return l.running && !ctx.exitRequested();
}

int Window::run(Context& ctx, std::int64_t quitAfterMs) {
    begin(ctx, quitAfterMs);
    while (step()) {
        // Sleep until the next frame or timer is due; input wakes us sooner.
        std::int64_t wait =
            std::min<std::int64_t>(FramePacer::untilNextEvent(ctx.scheduler()), 1000 / Scheduler::kFrameRate + 1);
        SDL_Event ev;
        if (wait > 0) {
            if (SDL_WaitEventTimeout(&ev, static_cast<int>(wait))) handle(ev);
            loop_->pumped = true;
        }
    }
    loop_.reset();
    return 0;
}

}  // namespace platform
