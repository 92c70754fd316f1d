#include "platform/backend/Window.h"

#include <cctype>
#include <cstdio>

#include "platform/Context.h"
#include "platform/display/Renderer.h"
#include "platform/driver/Options.h"
#include "platform/sound/SoundLibrary.h"

namespace platform {

std::unique_ptr<Window> Window::open(const Options& o, std::string* error) {
    std::unique_ptr<Window> w(new Window());
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->window_ = SDL_CreateWindow("Pimko", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!w->window_) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!w->renderer_) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    SDL_GetRendererOutputSize(w->renderer_, &w->drawW_, &w->drawH_);
    // Later window sizes scale the drawn stage to fit, with borders.
    SDL_RenderSetLogicalSize(w->renderer_, w->drawW_, w->drawH_);
    int display = SDL_GetWindowDisplayIndex(w->window_);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) w->screenW_ = mode.w, w->screenH_ = mode.h;
    float ddpi = 0;
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) w->dpi_ = ddpi;
    w->arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    w->hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    return w;
}

Window::~Window() {
    if (hand_) SDL_FreeCursor(hand_);
    if (arrow_) SDL_FreeCursor(arrow_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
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

int Window::run(Context& ctx, std::int64_t quitAfterMs) {
    Renderer renderer(renderer_);
    Stage& stage = ctx.stage();
    bool running = true, active = true, handShown = false;
    auto setActive = [&](bool on) {
        if (on == active) return;
        active = on;
        Event e(on ? events::ACTIVATE : events::DEACTIVATE);
        stage.dispatchEvent(e);
    };
    Uint64 last = SDL_GetTicks64();
    const Uint64 started = last;
    while (running && !ctx.exitRequested()) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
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
                    if (hand != handShown) SDL_SetCursor((handShown = hand) ? hand_ : arrow_);
                    break;
                }
                case SDL_KEYDOWN:
                    if (!ev.key.repeat) {
                        std::string k = keyName(ev.key.keysym.sym);
                        bool prevented = stage.keyDown(k);
                        // The platform's own back action ends the app unless a listener took it.
                        if (k == "back" && !prevented) ctx.requestExit();
                    }
                    break;
                case SDL_KEYUP:
                    stage.keyUp(keyName(ev.key.keysym.sym));
                    break;
                case SDL_WINDOWEVENT:
                    if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
                        setActive(false);
                    else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                             ev.window.event == SDL_WINDOWEVENT_RESTORED)
                        setActive(true);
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
        Uint64 now = SDL_GetTicks64();
        // A long stall (a debugger, a suspended laptop) is not played back in one go.
        std::int64_t elapsed = std::min<std::int64_t>(static_cast<std::int64_t>(now - last), 250);
        last = now;
        ctx.scheduler().advance(elapsed);
        if (SoundLibrary* s = ctx.sound()) s->update();
        if (quitAfterMs >= 0 && static_cast<std::int64_t>(now - started) >= quitAfterMs) running = false;

        renderer.setQuality(stage.quality);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        stage.render(renderer, Matrix{}, 1.0);
        SDL_RenderPresent(renderer_);
        // Vsync paces us; without it, do not spin faster than the display would.
        if (SDL_GetTicks64() - now < 4) SDL_Delay(4);
    }
    return 0;
}

}  // namespace platform
