/*
 * Brings the platform's services up and down in a fixed order and publishes the latest Context
 * through a static pointer. The scheduler drives both the stage's frame tick and the tweens.
 * tweenTo and killTweensOf go through that pointer, so they need a live Context. The tweens they
 * start refer to display objects weakly and do not keep them alive.
 */
#include "platform/Context.h"

#include <SDL2/SDL_ttf.h>

#include <cstdio>

#include "platform/display/DisplayObject.h"
#include "platform/sound/FakeSoundLibrary.h"

namespace platform {

Context* Context::current_ = nullptr;

Context::Context(const Options& o)
    : dataDir_(o.dataDir), clock_(scheduler_), symbols_(o.assetDir), stage_(std::make_shared<Stage>(o.width, o.height)), random_(o.seed) {
    if (!TTF_WasInit() && TTF_Init() != 0) std::fprintf(stderr, "pimko: fonts unavailable: %s\n", TTF_GetError());
    // Timelines and enterFrame run before tweens in each frame.
    frameListener_ = scheduler_.onFrame([this] { stage_->frameTick(); });
    // Pictures rasterised for the old size are not needed at the new one.
    stage_->addEventListener(events::RESIZE, [this](Event&) { symbols_.stageResized(); });
    tweener_ = std::make_unique<Tweener>(scheduler_);
    // Silent until a real device is installed; requests are still logged.
    sound_ = std::make_unique<FakeSoundLibrary>(scheduler_, o.assetDir / "sounds");
    current_ = this;
}

Context::~Context() {
    // The listener's closure uses stage_, so it is unhooked before the stage goes.
    scheduler_.removeFrameListener(frameListener_);
    // The tree goes first: its objects may hold tweens and sounds.
    stage_->removeChildren();
    stage_.reset();
    tweener_.reset();
    sound_.reset();
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
    // A newer Context may have taken the pointer already; then it stays.
    if (current_ == this) current_ = nullptr;
}

Context& Context::current() { return *current_; }
bool Context::exists() { return current_ != nullptr; }

// Null is ignored, so the library already in place stays and sound() still has something to
// return.
void Context::setSound(std::unique_ptr<SoundLibrary> s) {
    if (s) sound_ = std::move(s);
}

TTF_Font* Context::font(const std::string& name, int px) {
    px = std::clamp(px, 1, 2000);
    auto key = std::make_pair(name, px);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(symbols_.fontPath(name).c_str(), px);
    // A failed open is stored as null too, so a missing file is tried once for each size.
    fonts_[key] = f;
    return f;
}

void Context::requestExit() {
    if (exitRequested_) return;
    // Set before the callback, so that a call made from inside it returns at once.
    exitRequested_ = true;
    if (onExitRequest) onExitRequest();
}

Tweener::TweenId tweenTo(DisplayObject& o, const std::vector<std::pair<std::string, double>>& props, double seconds,
                         const std::string& easing, std::function<void()> onComplete, std::function<void()> onUpdate,
                         double delay) {
    // The closures lock this on each call: once the object is gone, reads give 0 and writes do
    // nothing.
    std::weak_ptr<DisplayObject> weak = o.weak_from_this();
    std::vector<Tweener::Property> ps;
    for (auto& [name, to] : props) {
        ps.push_back(Tweener::Property{
            name, [weak, name = name] { auto s = weak.lock(); return s ? s->property(name) : 0.0; },
            [weak, name = name](double v) { if (auto s = weak.lock()) s->setProperty(name, v); }, to});
    }
    Tweener::Options opt;
    opt.seconds = seconds;
    opt.easing = easing;
    opt.delay = delay;
    opt.onComplete = std::move(onComplete);
    opt.onUpdate = std::move(onUpdate);
    opt.lifetime = weak;
    return Context::current().tweener().to(&o, std::move(ps), std::move(opt));
}

void killTweensOf(DisplayObject& o) { Context::current().tweener().killTweensOf(&o); }

}  // namespace platform
