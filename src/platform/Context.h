#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/assets/SymbolLibrary.h"
#include "platform/display/Stage.h"
#include "platform/time/DeviceClock.h"
#include "platform/time/Scheduler.h"
#include "platform/tween/Tweener.h"

typedef struct _TTF_Font TTF_Font;

namespace platform {

class SoundLibrary;
class DisplayObject;

// The services of the platform that the game runs on: time, the stage,
// tweens, symbols, fonts, sound and the app's lifecycle. One per process
// (tests make one per test); game code reaches it as Context::current().
class Context {
public:
    struct Options {
        std::filesystem::path assetDir;
        std::filesystem::path dataDir;  // folder of the progress record
        int width = 1280, height = 720;
        std::uint32_t seed = 1;
    };
    explicit Context(const Options& o);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static Context& current();
    static bool exists();

    Scheduler& scheduler() { return scheduler_; }
    DeviceClock& clock() { return clock_; }
    Tweener& tweener() { return *tweener_; }
    SymbolLibrary& symbols() { return symbols_; }
    Stage& stage() { return *stage_; }
    const std::shared_ptr<Stage>& stagePtr() { return stage_; }
    std::mt19937& random() { return random_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // Never null: a recording fake until a device library is installed.
    SoundLibrary* sound() { return sound_.get(); }
    void setSound(std::unique_ptr<SoundLibrary> s);

    // A font at a pixel size, opened once; null when the file is missing.
    TTF_Font* font(const std::string& name, int px);

    // The window is being closed (or the platform asks the app to end); the
    // app answers by calling requestExit, at once or after its own steps.
    std::function<void()> onCloseRequest;
    // Lifecycle: the app asks to end; the backend or driver decides how.
    std::function<void()> onExitRequest;
    void requestExit();
    bool exitRequested() const { return exitRequested_; }

    // Display metrics for the phone rule (full-screen size and dots per inch).
    int screenWidth = 1280, screenHeight = 720;
    double screenDpi = 160;

private:
    static Context* current_;
    std::filesystem::path dataDir_;
    Scheduler scheduler_;
    DeviceClock clock_;
    std::unique_ptr<Tweener> tweener_;
    SymbolLibrary symbols_;
    std::shared_ptr<Stage> stage_;
    std::unique_ptr<SoundLibrary> sound_;
    std::mt19937 random_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    Scheduler::TimerId frameListener_ = 0;
    bool exitRequested_ = false;
};

// Tweens numeric display properties by name: {{"alpha", 1}, {"x", 200}}.
Tweener::TweenId tweenTo(DisplayObject& o, const std::vector<std::pair<std::string, double>>& props, double seconds,
                         const std::string& easing = "", std::function<void()> onComplete = nullptr,
                         std::function<void()> onUpdate = nullptr, double delay = 0);
void killTweensOf(DisplayObject& o);

}  // namespace platform
