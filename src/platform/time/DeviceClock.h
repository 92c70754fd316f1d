#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class Scheduler;

// The device's local clock. It runs with the scheduler's time, so virtual
// runs see the clock move exactly as the app's time does.
class DeviceClock {
public:
    // Starts at the real clock.
    explicit DeviceClock(const Scheduler& scheduler);

    std::int64_t epochMs() const;   // milliseconds since the Unix epoch
    int localHour() const;          // 0..23
    std::string localIso() const;   // YYYY-MM-DDTHH:MM:SS, local time

    void setEpochMs(std::int64_t ms);
    void moveBy(std::int64_t ms);
    // Sets the local time from YYYY-MM-DDTHH:MM:SS; false when it does not parse.
    bool setLocalIso(const std::string& iso);

    static std::optional<std::int64_t> parseLocalIso(const std::string& iso);
    static std::int64_t realEpochMs();

private:
    const Scheduler& scheduler_;
    std::int64_t offset_;  // epochMs = scheduler.now() + offset_
};

}  // namespace platform
