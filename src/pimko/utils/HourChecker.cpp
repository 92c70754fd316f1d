/*
 * Polls the local hour on a repeating timer and, when the daytime it maps to differs from the
 * shared Config value, stores the new one and announces it.
 */
#include "pimko/utils/HourChecker.h"

#include "pimko/Config.h"
#include "platform/Context.h"
#include "platform/time/DeviceClock.h"

namespace pimko {

HourChecker::HourChecker() : clock_(platform::Context::current().clock()) {
    timer_ = platform::Context::current().scheduler().setInterval(
        POLL_INTERVAL, [this] { poll(); }, std::weak_ptr<const void>(alive_));
}

int HourChecker::daytimeForHour(int hour) {
    // Half-open range: DAY_HOUR itself is day, NIGHT_HOUR itself is already night.
    return hour >= Config::DAY_HOUR && hour < Config::NIGHT_HOUR ? Config::DAY : Config::NIGHT;
}

void HourChecker::init() { setDaytime(false); }

int HourChecker::setDaytime(bool announce) {
    const int hour = clock_.localHour();
    Config::CURRENT_DAYTIME = daytimeForHour(hour);
    // Sent after the assignment, so listeners reading CURRENT_DAYTIME see the new value.
    if (announce) dispatchSimple(Config::DATETIME_CHANGED);
    return hour;
}

int HourChecker::checkDaytime() const { return daytimeForHour(clock_.localHour()); }

void HourChecker::poll() {
    if (checkDaytime() != Config::CURRENT_DAYTIME) setDaytime();
}

}  // namespace pimko
