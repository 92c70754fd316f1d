#include "platform/display/FramePacer.h"

#include <algorithm>

#include "platform/display/Stage.h"
#include "platform/time/Scheduler.h"

namespace platform {

bool FramePacer::due(const Stage& stage, std::int64_t frameCount) {
    if (frameCount == checked_) return false;
    checked_ = frameCount;
    return forced_ || stage.version() != version_ || stage.quality != quality_;
}

void FramePacer::drawn(const Stage& stage, std::int64_t frameCount) {
    checked_ = frameCount;
    version_ = stage.version();
    quality_ = stage.quality;
    forced_ = false;
    ++draws_;
}

std::int64_t FramePacer::untilNextEvent(const Scheduler& s) { return std::max<std::int64_t>(0, s.nextDue() - s.now()); }

}  // namespace platform
