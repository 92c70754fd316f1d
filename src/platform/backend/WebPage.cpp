#include "platform/backend/WebPage.h"

#ifdef __EMSCRIPTEN__
#include <SDL2/SDL.h>
#include <emscripten.h>

#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/display/Container.h"
#include "platform/driver/Dump.h"
#include "platform/store/KeyValueStore.h"

namespace platform::web {

namespace {

// The page copies the store's folder on to IndexedDB (web/pre.js).
EM_JS(void, tellStored, (const char* file), {
    if (Module.pimkoStored) Module.pimkoStored(UTF8ToString(file));
});

struct Run {
    Context& ctx;
    const Application& app;
    std::function<bool()> frame;
    std::function<void()> end;
};
Run* running = nullptr;

void frame() {
    if (!running) return;
    if (running->frame()) return;
    emscripten_cancel_main_loop();
    std::unique_ptr<Run> done(running);
    running = nullptr;
    done->end();
    EM_ASM({ if (Module.pimkoEnded) Module.pimkoEnded(); });
}

// The object at a driver path (instance names from the application object).
std::shared_ptr<DisplayObject> find(Stage& stage, const std::string& path) {
    if (stage.numChildren() == 0) return nullptr;
    std::shared_ptr<DisplayObject> cur = stage.getChildAt(0);
    std::size_t start = 0;
    while (cur && !path.empty()) {
        std::size_t dot = path.find('.', start);
        auto* c = dynamic_cast<Container*>(cur.get());
        cur = c ? c->getChildByName(path.substr(start, dot == std::string::npos ? dot : dot - start)) : nullptr;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return cur;
}

}  // namespace

void prepare() {
    KeyValueStore::onWritten = [](const std::filesystem::path& file) { tellStored(file.c_str()); };
}

void runFrames(Context& ctx, const Application& app, std::function<bool()> step, std::function<void()> end) {
    running = new Run{ctx, app, std::move(step), std::move(end)};
    EM_ASM({ if (Module.pimkoStarted) Module.pimkoStarted(); });
    emscripten_set_main_loop(frame, 0, 0);
}

}  // namespace platform::web

extern "C" {

// The browser's back button or Android's back gesture: the back key.
EMSCRIPTEN_KEEPALIVE void pimko_back() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    e.key.keysym.sym = SDLK_AC_BACK;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

// A frame now, outside the display's rhythm: a hidden tab gets none, and
// its deactivation must not wait for the tab to come back.
EMSCRIPTEN_KEEPALIVE void pimko_frame() { platform::web::frame(); }

// What the headless driver's `dump - PATH` and `locate PATH` answer, for the
// page's tests: JSON, or {"error": ...}.
EMSCRIPTEN_KEEPALIVE const char* pimko_query(const char* what, const char* path) {
    using namespace platform;
    static std::string answer;
    nlohmann::json out;
    if (!web::running) {
        out = {{"error", "the app has ended"}};
    } else {
        Context& ctx = web::running->ctx;
        std::string p = path ? path : "";
        std::shared_ptr<DisplayObject> o = p.empty() ? nullptr : web::find(ctx.stage(), p);
        if (!p.empty() && !o) {
            out = {{"error", "no object at " + p}};
        } else if (std::string(what) == "locate" && o) {
            Rect b = o->globalMatrix().apply(o->localBounds());
            out = {{"x", dumpNumber(b.x + b.w / 2)}, {"y", dumpNumber(b.y + b.h / 2)}};
        } else if (std::string(what) == "dump") {
            out = dumpState(ctx, web::running->app);
            if (o) out["tree"] = dumpTree(*o);
        } else {
            out = {{"error", std::string("cannot answer ") + what}};
        }
    }
    answer = out.dump();
    return answer.c_str();
}

}  // extern "C"

#endif
