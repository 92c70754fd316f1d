/*
 * Stands in for real playback: sounds make no noise but keep their playing state, volume and
 * completion on the scheduler's clock. A group is created when first asked for, and registerSound
 * gives it sounds whose length is read from the clip file. On a sound, play, fade and stop each
 * record the request and then change the state through start, fadeTo and halt, which record
 * nothing themselves.
 */
#include "platform/sound/FakeSoundLibrary.h"
#include "platform/sound/GroupOf.h"

#include <algorithm>

#include "platform/sound/OggInfo.h"
#include "platform/sound/WavInfo.h"
#include "platform/time/Scheduler.h"

namespace platform {

class FakeSoundLibrary::FakeSound final : public Sound {
public:
    FakeSound(FakeSoundLibrary& lib, std::string group, std::string id, std::int64_t lengthMs)
        : Sound(std::move(group), std::move(id)), lib_(lib), lengthMs_(lengthMs) {}

    void play(double volume) override {
        // Clamped before recording, so the record and the ramp hold the same volume.
        volume = clampVolume(volume);
        lib_.record(group(), id(), "play", volume);
        start(volume, false);
    }
    void fade(double volume) override {
        volume = clampVolume(volume);
        lib_.record(group(), id(), "fade", volume);
        fadeTo(volume);
    }
    void stop() override {
        lib_.record(group(), id(), "stop", 0.0);
        halt();
    }
    bool isPlaying() const override { return playing_; }
    // Worked out from the current time on each call, so a fade needs no timer of its own.
    double volume() const override { return ramp_.value(lib_.scheduler().now()); }
    void onceComplete(std::function<void()> fn) override {
        // Empty functions are dropped here because ended() calls each entry without a test.
        if (fn) listeners_.push_back(std::move(fn));
    }

    // A restart cancels the earlier run's timer and drops its completion listeners uncalled. A
    // 1000 ms clip played at 0 and again at 400 therefore completes once, at 1400. Listeners added
    // while the sound is stopped are kept for the coming run. A looping sound gets no timer and
    // plays until it is halted or started again.
    void start(double volume, bool loop) {
        if (playing_) {
            lib_.scheduler().cancel(timer_);
            listeners_.clear();
        }
        ramp_.set(volume);
        playing_ = true;
        if (!loop) timer_ = lib_.scheduler().setTimeout(lengthMs_, [this] { ended(); }, alive_);
    }
    void fadeTo(double volume) {
        // On a stopped sound the ramp stays as it is, although fade() has already recorded the
        // request.
        if (playing_) ramp_.start(volume, lib_.scheduler().now(), kDefaultFadeMs);
    }
    void halt() {
        if (playing_) lib_.scheduler().cancel(timer_);
        playing_ = false;
        // Being stopped is not completion, so the waiting listeners are discarded without a call.
        listeners_.clear();
    }
    // Takes effect at the next start; a timer already running keeps the old length.
    void setLength(std::int64_t ms) { lengthMs_ = ms; }

private:
    // The state is reset and the list moved out before any call, so a listener can play the sound
    // again or add a new listener without disturbing this loop.
    void ended() {
        playing_ = false;
        auto fns = std::move(listeners_);
        listeners_.clear();
        for (auto& fn : fns) fn();
    }

    FakeSoundLibrary& lib_;
    std::int64_t lengthMs_;
    VolumeRamp ramp_;
    bool playing_ = false;
    Scheduler::TimerId timer_ = 0;
    std::vector<std::function<void()>> listeners_;
    // The content is never read; only its lifetime matters. It goes along with the timer, whose
    // callback captures this.
    std::shared_ptr<const void> alive_ = std::make_shared<char>();
};

class FakeSoundLibrary::FakeGroup final : public GroupOf<FakeSound> {
public:
    FakeGroup(FakeSoundLibrary& lib, std::string name) : GroupOf(lib, std::move(name)), fake_(lib) {}

    void registerSound(const std::string& id, const std::string& asset) override {
        std::int64_t length = fake_.clipLengthMs(asset);
        // A known id keeps its object, so pointers to the sound stay valid; it is halted first
        // because the old timer was set for the old length.
        if (FakeSound* s = find(id)) {
            s->halt();
            s->setLength(length);
            return;
        }
        sounds_.push_back(std::make_unique<FakeSound>(fake_, name_, id, length));
    }

private:
    FakeSoundLibrary& fake_;
};

FakeSoundLibrary::FakeSoundLibrary(Scheduler& scheduler, std::filesystem::path soundDir)
    : SoundLibrary(scheduler, std::move(soundDir)) {}

// Defined here, where FakeGroup is a complete type, as destroying the groups requires.
FakeSoundLibrary::~FakeSoundLibrary() = default;

SoundGroup& FakeSoundLibrary::group(const std::string& name) {
    for (auto& g : groups_)
        if (g->name() == name) return *g;
    // Each group is a separate heap object, so references returned earlier survive the growth of
    // groups_.
    groups_.push_back(std::make_unique<FakeGroup>(*this, name));
    return *groups_.back();
}

std::vector<SoundLibrary::Playing> FakeSoundLibrary::playing() const {
    std::vector<Playing> out;
    for (auto& g : groups_) g->collectPlaying(out);
    return out;
}

// A missing clip, another extension or a header that cannot be read all end in kUnknownLengthMs,
// so a sound always has a length for its timer.
std::int64_t FakeSoundLibrary::clipLengthMs(const std::string& asset) const {
    auto clip = findClip(asset);
    if (clip && clip->extension() == ".wav")
        if (auto info = readWavInfo(*clip)) return info->durationMs();
    if (clip && clip->extension() == ".ogg")
        if (auto info = readOggInfo(*clip)) return info->durationMs();
    return kUnknownLengthMs;
}

}  // namespace platform
