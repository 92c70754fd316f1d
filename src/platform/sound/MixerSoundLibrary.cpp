#include "platform/sound/MixerSoundLibrary.h"
#include "platform/sound/GroupOf.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/time/Scheduler.h"

namespace platform {

namespace {

static_assert(MixerSoundLibrary::kChannels <= 32, "one bit per channel");

// Channels that reported an end since the last update(), one bit each. The
// audio thread sets bits; the main thread takes them all at once.
std::atomic<std::uint32_t> gFinished{0};
std::atomic<bool> gOpen{false};

void SDLCALL onChannelFinished(int channel) {
    if (channel >= 0 && channel < MixerSoundLibrary::kChannels) gFinished.fetch_or(std::uint32_t(1) << channel);
}

int toMixVolume(double volume) { return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)); }

}  // namespace

// A sound owns at most one channel; owners_[channel_] == this whenever
// channel_ >= 0. A sound with no clip or no free channel plays silently.
class MixerSoundLibrary::MixerSound final : public Sound {
public:
    MixerSound(MixerSoundLibrary& lib, std::string group, std::string id, std::string asset)
        : Sound(std::move(group), std::move(id)), lib_(lib), asset_(std::move(asset)) {}

    void play(double volume) override {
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
    bool isPlaying() const override { return active_; }
    double volume() const override { return ramp_.value(lib_.scheduler().now()); }
    void onceComplete(std::function<void()> fn) override {
        if (fn) listeners_.push_back(std::move(fn));
    }

    void start(double volume, bool loop) {
        if (active_) listeners_.clear();
        ramp_.set(volume);
        active_ = true;
        looping_ = loop;
        lib_.silenced_ = true;  // what the channel played before may be silent now
        // A device that cannot open again leaves the sound silent.
        if (!lib_.ensureOpen()) return;
        // Found anew each time: a long clip is let go while it is silent.
        Mix_Chunk* chunk = lib_.chunkFor(asset_);
        if (!chunk) return;
        // Starting over keeps the channel; Mix_PlayChannel replaces what it plays.
        int ch = channel_ >= 0 ? channel_ : lib_.claimChannel(loop);
        if (ch < 0) return;
        applied_ = toMixVolume(volume);
        Mix_Volume(ch, applied_);
        if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) < 0) {
            release();
            return;
        }
        channel_ = ch;
        lib_.owners_[ch] = this;
    }
    void fadeTo(double volume) {
        if (active_) ramp_.start(volume, lib_.scheduler().now(), kDefaultFadeMs);
    }
    void halt() {
        listeners_.clear();
        active_ = false;
        lib_.silenced_ = true;
        if (channel_ >= 0) {
            int ch = channel_;
            release();
            // Reports the channel as finished; with no owner that report is ignored.
            Mix_HaltChannel(ch);
        }
    }
    // The playback ended by itself.
    void ended() {
        active_ = false;
        lib_.silenced_ = true;
        release();
        if (!looping_ && !listeners_.empty()) lib_.due_.push_back(std::move(listeners_));
        listeners_.clear();
    }
    void tick(std::int64_t now) {
        if (!active_) return;
        if (channel_ < 0) {
            if (!looping_) ended();  // silent one-shot: over at the first update
            return;
        }
        int v = toMixVolume(ramp_.value(now));
        if (v != applied_) {
            applied_ = v;
            Mix_Volume(channel_, v);
        }
    }
    void setAsset(std::string asset) { asset_ = std::move(asset); }

private:
    void release() {
        if (channel_ >= 0 && lib_.owners_[channel_] == this) lib_.owners_[channel_] = nullptr;
        channel_ = -1;
    }

    MixerSoundLibrary& lib_;
    std::string asset_;
    VolumeRamp ramp_;
    bool active_ = false;
    bool looping_ = false;
    int channel_ = -1;
    int applied_ = -1;
    std::vector<std::function<void()>> listeners_;
};

class MixerSoundLibrary::MixerGroup final : public GroupOf<MixerSound> {
public:
    MixerGroup(MixerSoundLibrary& lib, std::string name) : GroupOf(lib, std::move(name)), mixer_(lib) {}

    void registerSound(const std::string& id, const std::string& asset) override {
        mixer_.chunkFor(asset);  // loaded now, so a clip that fails is named at once
        if (MixerSound* s = find(id)) {
            s->halt();
            s->setAsset(asset);
            return;
        }
        sounds_.push_back(std::make_unique<MixerSound>(mixer_, name_, id, asset));
    }

private:
    MixerSoundLibrary& mixer_;
};

std::unique_ptr<MixerSoundLibrary> MixerSoundLibrary::create(Scheduler& scheduler, std::filesystem::path soundDir,
                                                             std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<MixerSoundLibrary> {
        if (error) *error = what;
        return nullptr;
    };
    if (gOpen.exchange(true)) return fail("the mixer is already in use by another sound library");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        gOpen = false;
        return fail(std::string("SDL audio: ") + SDL_GetError());
    }
    std::string why;
    if (!openDevice(&why)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        gOpen = false;
        return fail(why);
    }
    return std::unique_ptr<MixerSoundLibrary>(new MixerSoundLibrary(scheduler, std::move(soundDir)));
}

bool MixerSoundLibrary::openDevice(std::string* error) {
    // Mono, as every clip is: each is decoded into the device's format and
    // held whole, so stereo would double the memory for nothing.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024) < 0) {
        if (error) *error = std::string("Mix_OpenAudio: ") + Mix_GetError();
        return false;
    }
    Mix_AllocateChannels(kChannels);
    Mix_ReserveChannels(kLoopChannels);
    gFinished = 0;
    Mix_ChannelFinished(onChannelFinished);
    return true;
}

MixerSoundLibrary::MixerSoundLibrary(Scheduler& scheduler, std::filesystem::path soundDir)
    : SoundLibrary(scheduler, std::move(soundDir)) {
    Mix_QuerySpec(&rate_, &format_, &channels_);
}

MixerSoundLibrary::~MixerSoundLibrary() {
    if (open_) {
        // Unhook first: once Mix_ChannelFinished returns, no callback is running.
        Mix_ChannelFinished(nullptr);
        Mix_HaltChannel(-1);
    }
    for (auto& [asset, chunk] : chunks_) Mix_FreeChunk(chunk);
    if (open_) Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gFinished = 0;
    gOpen = false;
}

void MixerSoundLibrary::closeWhenIdle(std::int64_t afterMs) {
    closeAfterMs_ = afterMs;
    idleSince_.reset();
}

bool MixerSoundLibrary::ensureOpen() {
    if (open_) return true;
    if (!openDevice(nullptr)) return false;  // tried again at the next sound
    open_ = true;
    idleSince_.reset();
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    if (rate != rate_ || format != format_ || channels != channels_) {
        // Another device (headphones plugged in, say): the clips held were
        // decoded for the old one and are decoded again as they play.
        for (auto& [asset, chunk] : chunks_) Mix_FreeChunk(chunk);
        chunks_.clear();
        rate_ = rate, format_ = format, channels_ = channels;
    }
    return true;
}

// Only silence is closed on: nothing is cut, and the next sound starts on a
// fresh device from its first sample.
void MixerSoundLibrary::closeIfIdle() {
    if (!open_ || closeAfterMs_ < 0) return;
    bool idle = std::none_of(owners_.begin(), owners_.end(), [](MixerSound* o) { return o; }) && !Mix_Playing(-1);
    const std::int64_t now = scheduler().now();
    if (!idle) {
        idleSince_.reset();
        return;
    }
    if (!idleSince_) idleSince_ = now;
    if (now - *idleSince_ < closeAfterMs_) return;
    Mix_ChannelFinished(nullptr);
    Mix_CloseAudio();
    gFinished = 0;
    open_ = false;
    idleSince_.reset();
}

SoundGroup& MixerSoundLibrary::group(const std::string& name) {
    for (auto& g : groups_)
        if (g->name() == name) return *g;
    groups_.push_back(std::make_unique<MixerGroup>(*this, name));
    return *groups_.back();
}

std::vector<SoundLibrary::Playing> MixerSoundLibrary::playing() const {
    std::vector<Playing> out;
    for (auto& g : groups_) g->collectPlaying(out);
    return out;
}

std::vector<std::string> MixerSoundLibrary::loadFailures() const {
    std::vector<std::string> out;
    for (auto& [asset, why] : failures_) out.push_back(asset + ": " + why);
    return out;
}

bool MixerSoundLibrary::canDecode(const std::string& asset, const std::filesystem::path&) {
    return chunkFor(asset) != nullptr;
}

Mix_Chunk* MixerSoundLibrary::chunkFor(const std::string& asset) {
    if (auto it = chunks_.find(asset); it != chunks_.end()) return it->second;
    if (failures_.count(asset)) return nullptr;
    auto clip = findClip(asset);
    if (!clip) {
        failures_[asset] = "no clip (tried " + triedPaths(asset) + ")";
        return nullptr;
    }
    // Clips are decoded into the device's format: there must be one.
    if (!ensureOpen()) return nullptr;
    SDL_RWops* rw = SDL_RWFromFile(clip->string().c_str(), "rb");
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        failures_[asset] = clip->string() + ": " + Mix_GetError();
        return nullptr;
    }
    chunks_[asset] = chunk;
    silenced_ = true;  // a long clip loaded and not played is let go
    return chunk;
}

void MixerSoundLibrary::releaseSilentLongClips() {
    // The background loops are most of the sound in memory, and one at a
    // time plays: the others are decoded again (a few ms) when they start.
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        Mix_Chunk* chunk = it->second;
        bool playing = false;
        for (int c = 0; open_ && c < kChannels && !playing && chunk->alen > kLongClipBytes; ++c)
            playing = Mix_Playing(c) && Mix_GetChunk(c) == chunk;
        if (chunk->alen > kLongClipBytes && !playing) {
            Mix_FreeChunk(chunk);
            it = chunks_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t MixerSoundLibrary::heldBytes() const {
    std::size_t n = 0;
    for (auto& [asset, chunk] : chunks_) n += chunk->alen;
    return n;
}

int MixerSoundLibrary::claimChannel(bool loop) {
    auto firstFree = [this](int from, int to) {
        for (int c = from; c < to; ++c) {
            settle(c);
            if (!owners_[c] && !Mix_Playing(c)) return c;
        }
        return -1;
    };
    int ch = -1;
    if (loop) ch = firstFree(0, kLoopChannels);
    if (ch < 0) ch = firstFree(kLoopChannels, kChannels);
    return ch;
}

// A channel that has stopped while its owner still plays on it has ended by
// itself: halts and restarts are ours and clear or keep the owner first.
void MixerSoundLibrary::settle(int channel) {
    MixerSound* s = owners_[channel];
    if (s && !Mix_Playing(channel)) s->ended();
}

void MixerSoundLibrary::update() {
    const std::uint32_t finished = gFinished.exchange(0);
    for (int c = 0; c < kChannels; ++c)
        if (finished & (std::uint32_t(1) << c)) settle(c);
    const std::int64_t now = scheduler().now();
    for (auto& g : groups_)
        for (auto& s : g->sounds()) s->tick(now);
    if (silenced_) {
        silenced_ = false;
        releaseSilentLongClips();
    }
    closeIfIdle();
    // Listeners may start sounds again; what they cause waits for the next update.
    auto due = std::move(due_);
    due_.clear();
    for (auto& fns : due)
        for (auto& fn : fns) fn();
}

}  // namespace platform
