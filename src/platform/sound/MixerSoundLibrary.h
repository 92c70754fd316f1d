#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/SoundLibrary.h"

struct Mix_Chunk;

namespace platform {

// Plays through SDL_mixer. Fades are our own volume ramp on the scheduler's
// time, applied in update(); completions are noticed on the audio thread and
// delivered in update() on the main thread. Only one instance at a time,
// since SDL_mixer's channels and its finished callback are process-wide.
class MixerSoundLibrary final : public SoundLibrary {
public:
    static constexpr int kChannels = 32;
    // Channels 0..kLoopChannels-1 are kept for loops, so effects never take them.
    static constexpr int kLoopChannels = 4;

    // nullptr, with the reason in *error, when no audio device can be opened.
    // The scheduler must outlive the library.
    static std::unique_ptr<MixerSoundLibrary> create(Scheduler& scheduler, std::filesystem::path soundDir,
                                                     std::string* error);
    ~MixerSoundLibrary() override;

    SoundGroup& group(const std::string& name) override;
    std::vector<Playing> playing() const override;
    void update() override;

    // Clips that could not be loaded, each as "<asset>: <reason>". Their
    // sounds stay silent: a play completes at the next update().
    std::vector<std::string> loadFailures() const;

    // Decoded bytes held. A clip longer than kLongClipBytes is held only
    // while it plays.
    std::size_t heldBytes() const;
    static constexpr std::size_t kLongClipBytes = 1u << 20;

    // Closes the audio device once nothing has played for `afterMs` of the
    // scheduler's time, so that its thread stops waking to mix silence; the
    // next sound opens it again and plays from its first sample. Negative
    // (the default) keeps the device open.
    void closeWhenIdle(std::int64_t afterMs);
    bool deviceOpen() const { return open_; }

private:
    class MixerSound;
    class MixerGroup;

    MixerSoundLibrary(Scheduler& scheduler, std::filesystem::path soundDir);
    Mix_Chunk* chunkFor(const std::string& asset);
    bool canDecode(const std::string& asset, const std::filesystem::path& clip) override;
    static bool openDevice(std::string* error);
    bool ensureOpen();
    void closeIfIdle();
    int claimChannel(bool loop);
    void settle(int channel);
    void releaseSilentLongClips();

    std::vector<std::unique_ptr<MixerGroup>> groups_;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<std::string, std::string> failures_;
    std::array<MixerSound*, kChannels> owners_{};
    std::vector<std::vector<std::function<void()>>> due_;  // completions for the next update()
    bool open_ = true;
    // A sound stopped, ended or started since the last update(): a long
    // clip may have gone silent.
    bool silenced_ = false;
    std::int64_t closeAfterMs_ = -1;
    std::optional<std::int64_t> idleSince_;
    // The device's format, which the held clips are decoded into.
    int rate_ = 0, channels_ = 0;
    std::uint16_t format_ = 0;
};

}  // namespace platform
