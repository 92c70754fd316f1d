#include "platform/Runner.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <unistd.h>

#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "platform/Application.h"
#include "platform/Context.h"
#include "platform/backend/GlProbe.h"
#include "platform/backend/WebPage.h"
#include "platform/backend/Window.h"
#include "platform/driver/Canvas.h"
#include "platform/driver/Gallery.h"
#include "platform/driver/Options.h"
#include "platform/driver/Script.h"
#include "platform/sound/FakeSoundLibrary.h"
#include "platform/sound/MixerSoundLibrary.h"
#include "platform/store/KeyValueStore.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

#ifndef __EMSCRIPTEN__
// Silence after which the audio device is closed (and its thread stops).
constexpr std::int64_t kAudioIdleCloseMs = 10000;
#endif

// The places the assets may be, beside the program: a build keeps them in
// assets/ next to the binary, an install in share/pimko/ beside games/.
std::vector<fs::path> assetPlaces() {
    std::vector<fs::path> places;
    if (char* base = SDL_GetBasePath()) {
        fs::path dir = base;
        SDL_free(base);
        dir = dir.lexically_normal();
        if (!dir.has_filename()) dir = dir.parent_path();
        places.push_back(dir / "assets");
        places.push_back((dir.parent_path() / "share" / "pimko"));
    }
    return places;
}

// The asset folder: --assets, else the first place beside the program that
// holds the symbols. Empty, with every place looked in, when there is none.
fs::path findAssets(const Options& o, std::vector<fs::path>& looked) {
    if (!o.assets.empty()) return o.assets;
    looked = assetPlaces();
    for (const fs::path& p : looked) {
        std::error_code ec;
        if (fs::is_directory(p / "symbols", ec)) return p;
    }
    return {};
}

// Reads and checks the whole script before anything runs.
std::optional<std::vector<Command>> loadScript(const std::string& name, std::string& error) {
    if (name == "-") return readScript(std::cin, &error);
    std::error_code ec;
    if (fs::is_directory(name, ec)) {
        error = "cannot read script " + name + ": it is a folder";
        return std::nullopt;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        error = "cannot read script " + name;
        return std::nullopt;
    }
    auto cmds = readScript(in, &error);
    if (!cmds) error = name + ": " + error;
    return cmds;
}

// Interactive answers get standard output to themselves: anything else that
// writes there (the app, SDL, a library) goes to standard error instead.
std::FILE* takeStdout() {
    std::fflush(stdout);
    int answers = dup(STDOUT_FILENO);
    if (answers < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return nullptr;
    return fdopen(answers, "w");
}

struct SdlSession {
    explicit SdlSession(Uint32 flags) { ok = SDL_Init(flags) == 0; }
    ~SdlSession() {
        TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }
    bool ok;
};

// What a run holds lives on the heap, not in runMain's frame, so that a
// caller owning the frame loop (a browser) can step it after runMain has
// returned. Members go in reverse order: the app, the context (its pictures
// hold textures of the screenshots' renderers), the canvases, the window, SDL,
// and last the claim on the progress record.
struct Session {
    InstanceClaim claim;
    GlProbe glProbe;
    std::optional<SdlSession> sdl;
    std::unique_ptr<Window> window;
    CanvasPool canvases;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<Application> app;
};

}  // namespace

int runMain(int argc, const char* const* argv, const std::function<std::unique_ptr<Application>()>& makeApp) {
    const std::string program = "pimko";
#ifdef __GLIBC__
    // Pictures are large blocks made and freed as the stage changes size:
    // keep them mapped on their own so that a freed one goes back to the
    // system (by default the threshold grows after each such free).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    ParseResult parsed = parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s%s: %s\n", usage(program).c_str(), program.c_str(), parsed.error.c_str());
        return 2;
    }
    const Options& o = parsed.options;
    if (o.help) {
        std::fputs(usage(program).c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("pimko %s\n", PIMKO_VERSION);
        return 0;
    }

    std::vector<Command> commands;
    if (o.headless && !o.script.empty()) {
        std::string error;
        auto cmds = loadScript(o.script, error);
        if (!cmds) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return 2;
        }
        commands = std::move(*cmds);
    }
    std::FILE* answers = nullptr;
    if (o.interactive && !(answers = takeStdout())) {
        std::fprintf(stderr, "%s: cannot set up standard output for answers\n", program.c_str());
        return 1;
    }

    std::vector<fs::path> looked;
    fs::path assetDir = findAssets(o, looked);
    if (assetDir.empty()) {
        std::string places;
        for (auto& p : looked) places += (places.empty() ? "" : ", ") + p.string();
        if (looked.empty()) places = std::string("nowhere: the program's own folder is unknown: ") + SDL_GetError();
        std::fprintf(stderr, "%s: no asset folder with symbols/ found (looked in %s); give one with --assets DIR\n",
                     program.c_str(), places.c_str());
        return 1;
    }

    bool windowed = !o.headless && o.gallery.empty();
#ifdef __EMSCRIPTEN__
    // The folder the page keeps in the browser's storage (web/pre.js).
    const fs::path dataDir = o.dataDir.empty() ? fs::path("/pimko") : fs::path(o.dataDir);
#else
    const fs::path dataDir = o.dataDir.empty() ? KeyValueStore::defaultDir("Pimko", "pimko") : fs::path(o.dataDir);
#endif
    auto session = std::make_unique<Session>();
    // One window per record: a second copy would play against the first's
    // progress. Checked before anything shows, so a second start (a double
    // click on the menu entry) leaves the first game alone and brings up
    // nothing. Headless runs share the record through its merging writes.
    if (windowed) {
        InstanceClaim& claim = session->claim;
        // The app is cheap to make; the one that runs is made with the context.
        const std::string record = makeApp()->storeName();
        if (!record.empty()) claim = KeyValueStore::claim(dataDir, record);
        if (claim.state() == InstanceClaim::State::Taken) {
            std::fprintf(stderr, "%s: the game is already running on the progress in %s (%s); not starting a second copy\n",
                         program.c_str(), dataDir.c_str(), claim.detail().c_str());
            return 4;
        }
        if (claim.state() == InstanceClaim::State::Unavailable && !record.empty())
            std::fprintf(stderr, "%s: cannot make sure no other copy runs on %s (%s)\n", program.c_str(),
                         dataDir.c_str(), claim.detail().c_str());
    }
    GlProbe& glProbe = session->glProbe;
    if (windowed && o.renderer == "auto") glProbe.start();
    SdlSession& sdl = session->sdl.emplace(windowed ? SDL_INIT_VIDEO | SDL_INIT_EVENTS : 0);
    if (!sdl.ok) {
        std::fprintf(stderr, "%s: cannot start SDL: %s\n", program.c_str(), SDL_GetError());
        return 1;
    }
    std::unique_ptr<Window>& window = session->window;
    Context::Options co;
    co.width = o.width;
    co.height = o.height;
    if (windowed) {
        std::string error;
        window = Window::open(o, &error, &glProbe);
        if (!window) {
            std::fprintf(stderr, "%s: cannot open a window: %s\n", program.c_str(), error.c_str());
            return 1;
        }
        std::fprintf(stderr, "%s: renderer: %s (%s)\n", program.c_str(), window->rendererName().c_str(),
                     window->rendererReason().c_str());
        if (!window->setIcon(assetDir / "icon" / "pimko.svg", &error))
            std::fprintf(stderr, "%s: no window icon: %s\n", program.c_str(), error.c_str());
        co.width = window->drawableWidth();
        co.height = window->drawableHeight();
    }
    co.assetDir = assetDir;
    co.dataDir = dataDir;
#ifdef __EMSCRIPTEN__
    if (windowed) web::prepare();
#endif
    co.seed = o.seed ? *o.seed : (o.headless ? 1u : static_cast<std::uint32_t>(SDL_GetPerformanceCounter()));
    CanvasPool& canvases = session->canvases;
    session->ctx = std::make_unique<Context>(co);
    Context& ctx = *session->ctx;
    if (window) {
        ctx.screenWidth = window->screenWidth();
        ctx.screenHeight = window->screenHeight();
        ctx.screenDpi = window->dpi();
    } else {
        ctx.screenWidth = co.width;
        ctx.screenHeight = co.height;
    }
    if (o.dpi > 0) ctx.screenDpi = o.dpi;
    if (!o.clock.empty()) ctx.clock().setLocalIso(o.clock);

    fs::path soundDir = co.assetDir / "sounds";
    if (windowed) {
        std::string error;
        bool opened = false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            auto mixer = MixerSoundLibrary::create(ctx.scheduler(), soundDir, &error);
            opened = mixer != nullptr;
            if (mixer) {
#ifndef __EMSCRIPTEN__
                // Kept open through short pauses between sounds, where
                // opening again could be heard late. A page's audio has no
                // thread, and may be opened again only from a tap.
                mixer->closeWhenIdle(kAudioIdleCloseMs);
#endif
                ctx.setSound(std::move(mixer));
            } else {
                // Let go of the driver too: ALSA's keeps a thread polling
                // for devices.
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        } else {
            error = SDL_GetError();
        }
        if (!opened) {
            std::fprintf(stderr, "%s: no audio device (%s); playing silent\n", program.c_str(), error.c_str());
            ctx.setSound(std::make_unique<FakeSoundLibrary>(ctx.scheduler(), soundDir));
        }
    } else {
        ctx.setSound(std::make_unique<FakeSoundLibrary>(ctx.scheduler(), soundDir));
    }
    // Only the driver reads the sound log.
    if (windowed) ctx.sound()->keepLog(0);

    std::unique_ptr<Application>& app = session->app;
    app = makeApp();
    std::vector<std::string> missing = ctx.symbols().missing(app->requiredSymbols());
    for (auto& m : ctx.sound()->missingAssets(app->requiredSounds())) missing.push_back("sound " + m);
    for (auto& f : app->requiredFonts()) {
        std::error_code ec;
        fs::path p = ctx.symbols().fontPath(f);
        if (!fs::is_regular_file(p, ec)) {
            missing.push_back("font " + f + " (looked for " + p.string() + ")");
            continue;
        }
        // A font that does not open draws every text as nothing.
        if (TTF_Font* font = TTF_OpenFont(p.c_str(), 16))
            TTF_CloseFont(font);
        else
            missing.push_back("font " + f + " (cannot read " + p.string() + ": " + TTF_GetError() + ")");
    }
    if (!missing.empty()) {
        for (auto& m : missing) std::fprintf(stderr, "%s: missing asset: %s\n", program.c_str(), m.c_str());
        std::fprintf(stderr, "%s: assets are looked for in %s (see --assets)\n", program.c_str(), co.assetDir.c_str());
        return 1;
    }

    if (!o.gallery.empty()) return runGallery(ctx, *app, o.gallery);

    app->start(ctx);
    if (o.headless) {
        ScriptRunner runner(ctx, *app, canvases);
        return answers ? runner.interact(std::cin, answers) : runner.run(commands);
    }
#ifdef __EMSCRIPTEN__
    // The browser owns the frame loop: runMain returns and the run goes on.
    window->begin(ctx, o.quitAfterMs);
    Session* run = session.release();
    web::runFrames(ctx, *app, [run] { return run->window->step(); }, [run] { delete run; });
    return 0;
#else
    return window->run(ctx, o.quitAfterMs);
#endif
}

}  // namespace platform
