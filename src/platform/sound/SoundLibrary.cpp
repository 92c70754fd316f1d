#include "platform/sound/SoundLibrary.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/time/Scheduler.h"

namespace platform {

void VolumeRamp::set(double volume) {
    from_ = to_ = volume;
    start_ = end_ = 0;
}

void VolumeRamp::start(double target, std::int64_t now, std::int64_t lengthMs) {
    from_ = value(now);
    to_ = target;
    start_ = now;
    end_ = now + std::max<std::int64_t>(0, lengthMs);
}

double VolumeRamp::value(std::int64_t now) const {
    if (now >= end_) return to_;
    if (now <= start_) return from_;
    double f = static_cast<double>(now - start_) / static_cast<double>(end_ - start_);
    return from_ + (to_ - from_) * f;
}

SoundLibrary::SoundLibrary(Scheduler& scheduler, std::filesystem::path soundDir)
    : scheduler_(scheduler), soundDir_(std::move(soundDir)) {}

void SoundLibrary::record(const std::string& group, const std::string& id, const std::string& action,
                          double volume) {
    log_.push_back(SoundLogEntry{scheduler_.now(), group, id, action, volume});
}

double SoundLibrary::clampVolume(double volume) {
    if (std::isnan(volume)) return 0.0;
    return std::clamp(volume, 0.0, 1.0);
}

std::vector<std::filesystem::path> SoundLibrary::clipCandidates(const std::string& asset) const {
    return {soundDir_ / (asset + ".ogg"), soundDir_ / (asset + ".wav")};
}

std::optional<std::filesystem::path> SoundLibrary::findClip(const std::string& asset) const {
    for (auto& p : clipCandidates(asset)) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

std::string SoundLibrary::triedPaths(const std::string& asset) const {
    std::string s;
    for (auto& p : clipCandidates(asset)) {
        if (!s.empty()) s += ", ";
        s += p.string();
    }
    return s;
}

std::vector<std::string> SoundLibrary::missingAssets(const std::vector<std::string>& assets) const {
    std::vector<std::string> missing;
    for (auto& a : assets)
        if (!findClip(a)) missing.push_back(a + " (tried " + triedPaths(a) + ")");
    return missing;
}

}  // namespace platform
