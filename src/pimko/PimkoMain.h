#pragma once
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/display/Clip.h"

namespace pimko {

class Screen;
class HistoryManager;
class HourChecker;
class SfxMan;
class Background;
class Popup;
class Intro;

// The application object: the main timeline and root of the display tree.
// It brings the app up (construction, the preload step at frame 3, the stage
// step at frame 5), owns the shared services and switches screens.
class PimkoMain : public platform::Clip {
public:
    using Callback = std::function<void()>;
    // A transition operation: called with its continuation, calls it when done.
    using Transition = std::shared_ptr<std::function<void(Callback)>>;
    using Target = std::variant<std::string, std::shared_ptr<Screen>, Transition>;

    PimkoMain();
    ~PimkoMain() override;
    std::string className() const override { return "PimkoMain"; }

    // Construction steps; run once the object is on the stage.
    void init();

    void navigate(const Target& target, bool add_to_path = true);
    void exitHandler();
    // Starts the background loop of the screen on show.
    void playScreenLoop();
    // Stores the meter of a tickle game in progress; the game goes on.
    void storeTickle();
    void addPoints(const std::string& key, double amount);
    void changeQuality(bool on = true);
    bool isPhone() const;

    std::shared_ptr<HistoryManager> history;
    std::shared_ptr<HourChecker> hour_checker;
    std::shared_ptr<SfxMan> sfx;
    std::shared_ptr<Background> bg;
    std::shared_ptr<Popup> popup;
    std::shared_ptr<Intro> intro;

    bool animating = false;
    bool application_active = true;
    bool ended = false;

    // What is shown: a screen or a transition; empty before start-up.
    const std::shared_ptr<Screen>& currentScreen() const { return current_.screen; }
    bool currentIsTransition() const { return current_.op != nullptr; }
    std::shared_ptr<Screen> screen(const std::string& name) const;

    void dumpApp(nlohmann::json& j) const;

    // Frames of the main timeline.
    static constexpr int PRELOAD_FRAME = 3;
    static constexpr int STAGE_FRAME = 5;

protected:
    void frameEntered(int frame) override;

private:
    struct Shown {
        std::shared_ptr<Screen> screen;
        Transition op;
        bool empty() const { return !screen && !op; }
        bool operator==(const Shown& o) const { return screen == o.screen && op == o.op; }
    };
    void preload();
    void stageStep();
    void placeLayout();
    void deactivate();
    void activate();
    void relayDaytime();
    void coverBackground();

    Shown current_, next_;
    bool placed_ = false;
    std::uint64_t deactivateListener_ = 0, activateListener_ = 0;
    std::uint64_t earlyDeactivate_ = 0, earlyActivate_ = 0;
    std::uint64_t frameListener_ = 0;
    bool platform_active_ = true;
};

}  // namespace pimko
