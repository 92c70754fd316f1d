#pragma once
// What the two sound backends' groups share: look-up by id, loops, group-wide
// fades and stops, each request logged. A backend adds registerSound.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/SoundLibrary.h"

namespace platform {

// S is the backend's sound: id(), isPlaying(), volume(), start(volume, loop),
// fadeTo(volume), halt().
template <typename S>
class SoundLibrary::GroupOf : public SoundGroup {
public:
    GroupOf(SoundLibrary& lib, std::string name) : lib_(lib), name_(std::move(name)) {}

    Sound* sound(const std::string& id) override { return find(id); }
    Sound* loop(const std::string& id, double volume) override {
        volume = clampVolume(volume);
        lib_.record(name_, id, "loop", volume);
        S* s = find(id);
        if (s) s->start(volume, true);
        return s;
    }
    void fadeAll(double volume) override {
        volume = clampVolume(volume);
        lib_.record(name_, "*", "fade", volume);
        for (auto& s : sounds_) s->fadeTo(volume);
    }
    void stopAll() override {
        lib_.record(name_, "*", "stopAll", 0.0);
        for (auto& s : sounds_) s->halt();
    }

    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<S>>& sounds() const { return sounds_; }
    void collectPlaying(std::vector<Playing>& out) const {
        for (auto& s : sounds_)
            if (s->isPlaying()) out.push_back(Playing{name_, s->id(), s->volume()});
    }

protected:
    S* find(const std::string& id) const {
        auto it = std::find_if(sounds_.begin(), sounds_.end(), [&](auto& s) { return s->id() == id; });
        return it == sounds_.end() ? nullptr : it->get();
    }

    SoundLibrary& lib_;
    std::string name_;
    std::vector<std::unique_ptr<S>> sounds_;
};

}  // namespace platform
