#pragma once
#include <string>

#include "pimko/screens/home_screen/tickler/TicklerPimko.h"
#include "platform/display/Geometry.h"
#include "platform/events/EventDispatcher.h"
#include "platform/time/Scheduler.h"

namespace pimko {

class Tickler;
class SfxMan;

// The feather of the tickle game: dragged over the character, it flutters
// and tickles while its tip lies on the tickle area.
class Feather : public FlvClip {
public:
    static constexpr int HOLD = 2;
    // Its tip, in its own coordinates (the art's origin is its top left).
    static constexpr platform::Point TIP{32, 17};
    static constexpr int BLINK_TIME = 200;
    static constexpr int BLINK_TOGGLES = 5;
    static constexpr int SFX_STOP_DELAY = 200;

    Feather();
    ~Feather() override;
    std::string className() const override { return "Feather"; }

    Tickler* tickler = nullptr;
    // Where the feather's origin may be dragged, in the tickler's coordinates.
    platform::Rect bounds;
    bool mouse_down = false;

    void setupBounds(const platform::Rect& rect);
    Feather& show(int x = 0, int y = 0);
    Feather& hide();
    Feather& blink();

    void dumpExtra(nlohmann::json& j) const override;

private:
    void press();
    void move();
    void release();
    void stopListeningToStage();
    SfxMan* sfx() const;

    platform::EventDispatcher::ListenerId downListener_ = 0, moveListener_ = 0, upListener_ = 0;
    platform::Scheduler::TimerId blinkTimer_ = 0;
    int toggles_ = 0;
};

}  // namespace pimko
