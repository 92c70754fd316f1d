/*
 * Holds what the sound backends share: the linear volume ramp, the bounded log of requests and the
 * search for clip files. Callers clamp a volume before passing it to record(), which stores it as
 * given with the scheduler's time. One candidate list serves both the look-up and the text naming
 * the tried paths, so the two can't disagree. A ramp keeps no clock of its own; each call is
 * handed the time.
 */
#include "platform/sound/SoundLibrary.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include "platform/sound/WavInfo.h"

#include "platform/time/Scheduler.h"

namespace platform {

void VolumeRamp::set(double volume) {
    from_ = to_ = volume;
    start_ = end_ = 0;
}

void VolumeRamp::start(double target, std::int64_t now, std::int64_t lengthMs) {
    // Read before the other fields change, since value() depends on them: a fade begun halfway
    // through one from 0 to 1 sets off from 0.5, without a jump.
    from_ = value(now);
    to_ = target;
    start_ = now;
    end_ = now + std::max<std::int64_t>(0, lengthMs);
}

double VolumeRamp::value(std::int64_t now) const {
    // Tested first, so a ramp of zero length gives its target at once and the division below never
    // meets a zero span. From 1.0 to 0.2 over 500 ms, 125 ms in: f = 0.25, volume 0.8.
    if (now >= end_) return to_;
    if (now <= start_) return from_;
    double f = static_cast<double>(now - start_) / static_cast<double>(end_ - start_);
    return from_ + (to_ - from_) * f;
}

SoundLibrary::SoundLibrary(Scheduler& scheduler, std::filesystem::path soundDir)
    : scheduler_(scheduler), soundDir_(std::move(soundDir)) {}

void SoundLibrary::record(const std::string& group, const std::string& id, const std::string& action,
                          double volume) {
    // Handled apart: with a window of 0 the test below would pop from an empty deque.
    if (logWindow_ == 0) {
        ++logDropped_;
        return;
    }
    // Dropping one entry is enough, as keepLog() trims the log whenever the window shrinks.
    if (log_.size() >= logWindow_) {
        log_.pop_front();
        ++logDropped_;
    }
    log_.push_back(SoundLogEntry{scheduler_.now(), group, id, action, volume});
}

void SoundLibrary::keepLog(std::size_t window) {
    logWindow_ = window;
    while (log_.size() > logWindow_) {
        log_.pop_front();
        ++logDropped_;
    }
}

double SoundLibrary::clampVolume(double volume) {
    // std::clamp would hand NaN back unchanged, because every comparison with it is false.
    if (std::isnan(volume)) return 0.0;
    return std::clamp(volume, 0.0, 1.0);
}

std::vector<std::filesystem::path> SoundLibrary::clipCandidates(const std::string& asset) const {
    return {soundDir_ / (asset + ".ogg"), soundDir_ / (asset + ".wav")};
}

std::optional<std::filesystem::path> SoundLibrary::findClip(const std::string& asset) const {
    for (auto& p : clipCandidates(asset)) {
        std::error_code ec;
        // With the error code this overload doesn't throw; a path that can't be examined counts as
        // absent.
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

std::vector<std::string> SoundLibrary::missingAssets(const std::vector<std::string>& assets) {
    std::vector<std::string> missing;
    for (auto& a : assets) {
        auto clip = findClip(a);
        if (!clip)
            missing.push_back(a + " (tried " + triedPaths(a) + ")");
        else if (!canDecode(a, *clip))
            missing.push_back(a + " (cannot decode " + clip->string() + ")");
    }
    return missing;
}

bool SoundLibrary::canDecode(const std::string&, const std::filesystem::path& clip) {
    if (clip.extension() == ".wav") {
        auto info = readWavInfo(clip);
        return info && info->channels > 0 && info->sampleRate > 0 && info->dataBytes > 0;
    }
    std::ifstream in(clip, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    // A file shorter than four bytes leaves the stream failed, so it is refused before the
    // compare.
    return in && std::string(magic, 4) == "OggS";
}

}  // namespace platform
