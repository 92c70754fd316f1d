#pragma once
#include <functional>
#include <memory>
#include <string>

namespace platform {
class SoundGroup;
class SoundLibrary;
}  // namespace platform

namespace pimko {

// The app's one sound facade: five groups, the daytime loops and the
// games' effects, honouring the two sound switches of Config.
class SfxMan {
public:
    using Complete = std::function<void()>;

    static constexpr double GAME_VOLUME = 0.7;
    static constexpr double BACKGROUND_VOLUME = 0.4;
    static constexpr int BG_STOP_DELAY = 1000;

    // Registers every sound id of the app with the current context's library.
    SfxMan();
    SfxMan(const SfxMan&) = delete;
    SfxMan& operator=(const SfxMan&) = delete;

    platform::SoundGroup& app;
    platform::SoundGroup& catcher;
    platform::SoundGroup& memory;
    platform::SoundGroup& jumper;
    platform::SoundGroup& tickler;

    int current_tickler_sound = 1;

    void playCurrentDaytimeLoop();
    void changeDaytime();
    void forceDayLoop();
    void stopBgSounds();

    void playAppSfx(const std::string& id, Complete complete = nullptr);
    void playCatcherSfx(const std::string& id, Complete complete = nullptr);
    void playMemorySfx(const std::string& id, Complete complete = nullptr);
    void playJumperSfx(const std::string& id, Complete complete = nullptr);
    void playTicklerSfx(int stage, Complete complete = nullptr);
    void stopTicklerSfx();

    // Deactivation: every group, in this order.
    void stopAll();

    // The clip of each sound id, as registered.
    struct Entry {
        const char* group;
        const char* id;
        const char* asset;
    };
    static const Entry SOUNDS[16];

private:
    void play(platform::SoundGroup& group, const std::string& id, double volume, Complete complete);
    // Fades `from` out and stops it, then starts `to` at 0 and fades it up.
    void crossTo(const char* from, const char* to);
    void startLoop(const char* id, double volume);

    platform::SoundLibrary& lib_;
    // A loop started after stopBgSounds outlives its pending stop.
    std::shared_ptr<unsigned> bg_generation_ = std::make_shared<unsigned>(0);
    // The app group is fading out towards a stop.
    bool bg_stop_pending_ = false;
};

}  // namespace pimko
