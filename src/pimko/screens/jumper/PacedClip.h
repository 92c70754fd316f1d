#pragma once
#include <string>

#include "platform/display/Clip.h"

namespace pimko::jumper {

// A clip over a layout symbol whose drawn frames are each held for a few
// frame events (the first, the resting one, for longer if asked), so a
// breath, a blink or a turn runs at the pace it was drawn for.
class PacedClip : public platform::Clip {
public:
    PacedClip(const std::string& symbol, int hold, int first = 0);
    std::string className() const override { return "Clip"; }

    // The drawn frame shown on a timeline frame.
    int keyOf(int frame) const;

protected:
    void frameEntered(int frame) override;

private:
    int keys_, hold_, first_;
};

}  // namespace pimko::jumper
