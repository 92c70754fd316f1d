#pragma once
#include <cstdint>
#include <memory>

#include "platform/events/EventDispatcher.h"
#include "platform/time/Scheduler.h"

namespace platform {
class DeviceClock;
}

namespace pimko {

// Follows the device's local hour: keeps Config::CURRENT_DAYTIME up to date
// and sends "datetimeChanged" (Config::DATETIME_CHANGED) when it changes.
class HourChecker : public platform::EventDispatcher {
public:
    static constexpr std::int64_t POLL_INTERVAL = 10000;

    // Arms the poll on the current context's scheduler.
    HourChecker();
    HourChecker(const HourChecker&) = delete;
    HourChecker& operator=(const HourChecker&) = delete;

    // Sets CURRENT_DAYTIME without announcing it.
    void init();
    // Sets CURRENT_DAYTIME from the hour; with announce, sends
    // "datetimeChanged" even when it stays the same. Returns the hour (0..23).
    int setDaytime(bool announce = true);
    // DAY or NIGHT for the hour now; changes nothing.
    int checkDaytime() const;

    static int daytimeForHour(int hour);

private:
    void poll();

    platform::DeviceClock& clock_;
    // Guards the poll: a timer outliving this object is skipped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    platform::Scheduler::TimerId timer_ = 0;
};

}  // namespace pimko
