#pragma once
#include <cstdint>
#include <string>

namespace platform {

class Stage;
class Scheduler;

// When a window draws: at most once per game frame, and only when the
// stage shows something other than the picture already on the screen.
class FramePacer {
public:
    // Asked once a game frame has run: true when the stage (or its quality)
    // changed since the last draw, or a redraw was asked for. Asked again in
    // the same frame it is false: what changes between frames (input, timers)
    // shows with the next frame.
    bool due(const Stage& stage, std::int64_t frameCount);
    // The stage was drawn and shown as it stands now.
    void drawn(const Stage& stage, std::int64_t frameCount);
    // The shown picture was lost (exposed, resized): draw at the next frame.
    void redraw() { forced_ = true; }
    // Whether the next draw must cover the whole picture (asked by redraw).
    bool wholeAsked() const { return forced_; }
    long drawCount() const { return draws_; }

    // Milliseconds of game time until the next frame event or timer.
    static std::int64_t untilNextEvent(const Scheduler& s);

private:
    std::int64_t checked_ = -1;
    std::uint64_t version_ = 0;
    std::uint64_t seen_ = 0;  // when due() was asked
    bool asked_ = false;
    std::string quality_;
    bool forced_ = true;
    long draws_ = 0;
};

}  // namespace platform
