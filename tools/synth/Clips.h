#pragma once
// Every clip of the app, by asset name.

#include <vector>

#include "Synth.h"

namespace synth {

struct ClipSpec {
    const char* name;  // the file is <name>.wav
    bool loop;         // seamless at its end; otherwise a one-shot with soft ends
    Track (*make)();
    double fadeIn = 0.003, fadeOut = 0.03;  // one-shots only
};

const std::vector<ClipSpec>& allClips();

// Every clip is mastered to this loudness with peaks under the ceiling.
constexpr double kTargetLufs = -18.0;
constexpr double kCeilingDb = -1.5;

}  // namespace synth
