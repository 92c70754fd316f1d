#pragma once
// Shared by the tests that run the real mixer on SDL's disk audio driver.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace disk_audio {

// Puts an environment variable back as it was when the test ends.
class SavedEnv {
public:
    explicit SavedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~SavedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline int peakOf(const std::vector<std::int16_t>& s) {
    int peak = 0;
    for (std::int16_t x : s) peak = std::max(peak, std::abs(int(x)));
    return peak;
}

// Starts SDL audio on the disk driver, writing to `out` faster than real
// time. False with the reason when this machine cannot.
inline bool start(const std::filesystem::path& out, std::string* why) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        *why = std::string("disk audio driver unavailable: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "disk") != 0) {
        *why = std::string("audio already runs on driver ") + (driver ? driver : "(none)");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

}  // namespace disk_audio
