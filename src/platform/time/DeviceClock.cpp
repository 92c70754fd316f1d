/*
 * Derives wall-clock time from the scheduler by adding one stored offset, so setting or moving the
 * clock only rewrites that offset and time goes on running with the scheduler. Text becomes
 * milliseconds through mktime and goes back through localtime_r, both in the process's time zone.
 */
#include "platform/time/DeviceClock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/time/Scheduler.h"

namespace platform {

DeviceClock::DeviceClock(const Scheduler& scheduler) : scheduler_(scheduler) {
    offset_ = realEpochMs() - scheduler_.now();
}

std::int64_t DeviceClock::realEpochMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t DeviceClock::epochMs() const { return scheduler_.now() + offset_; }

static std::tm localTm(std::int64_t epochMs) {
    // Rounds down before 1970 as well: -1 ms gives (-1 - 999) / 1000 = -1, where plain division
    // would give second 0.
    std::time_t secs = static_cast<std::time_t>(epochMs >= 0 ? epochMs / 1000 : (epochMs - 999) / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return tm;
}

int DeviceClock::localHour() const { return localTm(epochMs()).tm_hour; }

std::string DeviceClock::localIso() const {
    std::tm tm = localTm(epochMs());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

void DeviceClock::setEpochMs(std::int64_t ms) { offset_ = ms - scheduler_.now(); }

void DeviceClock::moveBy(std::int64_t ms) { offset_ += ms; }

std::optional<std::int64_t> DeviceClock::parseLocalIso(const std::string& iso) {
    int y, mo, d, h, mi, s;
    char tail;
    // A seventh conversion means text is left after the seconds: "2026-1-01T00:00:00x" has 19
    // characters but is refused because %c matches the x.
    if (iso.size() != 19 ||
        std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return std::nullopt;
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
        mi < 0 || s < 0)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // mktime carries impossible days into the next month, so a changed day of the month gives them
    // away.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != d) return std::nullopt;  // 31 February
    return static_cast<std::int64_t>(t) * 1000;
}

bool DeviceClock::setLocalIso(const std::string& iso) {
    auto ms = parseLocalIso(iso);
    if (!ms) return false;
    setEpochMs(*ms);
    return true;
}

}  // namespace platform
