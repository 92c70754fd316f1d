#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Scheduler;

// One request made to the sound library. action is "play", "loop", "stop",
// "stopAll" or "fade"; group-wide requests carry the id "*". Stops carry
// volume 0.
struct SoundLogEntry {
    std::int64_t t;
    std::string group, id, action;
    double volume;
    bool operator==(const SoundLogEntry&) const = default;
};

// One registered sound. A sound has at most one playback: starting it again
// while it plays starts it over, and the earlier playback never completes.
class Sound {
public:
    Sound(std::string group, std::string id) : group_(std::move(group)), id_(std::move(id)) {}
    virtual ~Sound() = default;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Once, from its start. Volumes are clamped to 0..1.
    virtual void play(double volume) = 0;
    // To volume over SoundLibrary::kDefaultFadeMs; the sound goes on playing.
    // Does nothing to a sound that is not playing.
    virtual void fade(double volume) = 0;
    // At once; the playback does not complete.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // During a fade, the value reached so far.
    virtual double volume() const = 0;
    // Called once when the current playback (or, while idle, the next one)
    // ends by itself. Dropped when the playback is stopped or started over.
    virtual void onceComplete(std::function<void()> fn) = 0;

    const std::string& id() const { return id_; }
    const std::string& group() const { return group_; }

private:
    std::string group_, id_;
};

class SoundGroup {
public:
    virtual ~SoundGroup() = default;
    // asset is a clip name, e.g. "loop_day". Registering an id again points
    // it at the new clip; the Sound stays the same object.
    virtual void registerSound(const std::string& id, const std::string& asset) = 0;
    // nullptr when not registered.
    virtual Sound* sound(const std::string& id) = 0;
    // Endless loop; nullptr when the id is not registered (still logged).
    virtual Sound* loop(const std::string& id, double volume) = 0;
    // Fades every playing sound of the group.
    virtual void fadeAll(double volume) = 0;
    virtual void stopAll() = 0;
};

// A linear volume move on the scheduler's clock.
class VolumeRamp {
public:
    void set(double volume);
    // From the value reached at `now` to `target` over `lengthMs`.
    void start(double target, std::int64_t now, std::int64_t lengthMs);
    double value(std::int64_t now) const;

private:
    double from_ = 1.0, to_ = 1.0;
    std::int64_t start_ = 0, end_ = 0;
};

class SoundLibrary {
public:
    static constexpr int kDefaultFadeMs = 500;

    SoundLibrary(Scheduler& scheduler, std::filesystem::path soundDir);
    virtual ~SoundLibrary() = default;
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    // Created on first use.
    virtual SoundGroup& group(const std::string& name) = 0;

    // The requests kept for the driver and the tests: a window of the most
    // recent ones, oldest first, so that a long run does not grow it.
    static constexpr std::size_t kDefaultLogWindow = 256;
    const std::deque<SoundLogEntry>& log() const { return log_; }
    // At most this many requests are kept; 0 keeps none (a real window,
    // where nothing reads them).
    void keepLog(std::size_t window);
    std::size_t logWindow() const { return logWindow_; }
    // The requests made but no longer (or never) in the log.
    std::uint64_t logDropped() const { return logDropped_; }

    struct Playing {
        std::string group, id;
        double volume;
        bool operator==(const Playing&) const = default;
    };
    // Groups in the order they were created, sounds in registration order.
    virtual std::vector<Playing> playing() const = 0;

    // Once per frame on the main thread.
    virtual void update() = 0;

    // The assets with no clip, each as "<asset> (tried <path>, <path>)", and
    // those whose clip cannot be decoded, as "<asset> (cannot decode <path>)".
    std::vector<std::string> missingAssets(const std::vector<std::string>& assets);
    // <soundDir>/<asset>.ogg, else .wav; nullopt when neither exists.
    std::optional<std::filesystem::path> findClip(const std::string& asset) const;
    // The paths findClip tries, as "<path>, <path>".
    std::string triedPaths(const std::string& asset) const;

    const std::filesystem::path& soundDir() const { return soundDir_; }
    Scheduler& scheduler() const { return scheduler_; }

    // 0..1; NaN counts as 0.
    static double clampVolume(double volume);

protected:
    // The group logic both backends share (GroupOf.h).
    template <typename S>
    class GroupOf;

    // Without a device only the file's header can be checked.
    virtual bool canDecode(const std::string& asset, const std::filesystem::path& clip);
    void record(const std::string& group, const std::string& id, const std::string& action, double volume);

private:
    std::vector<std::filesystem::path> clipCandidates(const std::string& asset) const;

    Scheduler& scheduler_;
    std::filesystem::path soundDir_;
    std::deque<SoundLogEntry> log_;
    std::size_t logWindow_ = kDefaultLogWindow;
    std::uint64_t logDropped_ = 0;
};

}  // namespace platform
