#include "platform/display/FramePacer.h"

#include <algorithm>

#include "platform/display/Stage.h"
#include "platform/time/Scheduler.h"

namespace platform {

bool FramePacer::due(const Stage& stage, std::int64_t frameCount) {
    if (frameCount == checked_) return false;
    checked_ = frameCount;
    seen_ = stage.version();
    asked_ = true;
    return forced_ || stage.version() != version_ || stage.quality != quality_;
}

void FramePacer::drawn(const Stage& stage, std::int64_t frameCount) {
    checked_ = frameCount;
    // A change made while drawing (a picture to be made again) is drawn next frame.
    version_ = asked_ ? seen_ : stage.version();
    asked_ = false;
    quality_ = stage.quality;
    forced_ = false;
    ++draws_;
}

std::int64_t FramePacer::untilNextEvent(const Scheduler& s) { return std::max<std::int64_t>(0, s.nextDue() - s.now()); }

}  // namespace platform
