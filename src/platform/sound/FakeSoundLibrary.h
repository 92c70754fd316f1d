#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/SoundLibrary.h"

namespace platform {

// Plays nothing; keeps every sound's state on the scheduler's virtual time.
// A clip lasts what its WAV header says, 1000 ms for any other clip. Used by
// tests, by headless runs and when no audio device can be opened.
class FakeSoundLibrary final : public SoundLibrary {
public:
    static constexpr std::int64_t kUnknownLengthMs = 1000;

    // The scheduler must outlive the library.
    FakeSoundLibrary(Scheduler& scheduler, std::filesystem::path soundDir);
    ~FakeSoundLibrary() override;

    SoundGroup& group(const std::string& name) override;
    std::vector<Playing> playing() const override;
    // Completions arrive on scheduler timers, so there is nothing to pump.
    void update() override {}

    std::int64_t clipLengthMs(const std::string& asset) const;

private:
    class FakeSound;
    class FakeGroup;
    std::vector<std::unique_ptr<FakeGroup>> groups_;
};

}  // namespace platform
