/*
 * Turns a drag of the feather into tickles. show() arms the mouse-down listener, press() starts
 * the drag and listens on the stage, and each move() tests the tip against the tickle area to
 * start or stop the flutter, the character and the laugh. release() undoes what press() set up,
 * and hide() goes through it too. A listener id of 0 means that none is registered, which the
 * guards here rely on.
 */
#include "pimko/screens/home_screen/tickler/Feather.h"

#include <nlohmann/json.hpp>

#include "pimko/PimkoMain.h"
#include "pimko/screens/home_screen/Tickler.h"
#include "pimko/utils/SfxMan.h"
#include "platform/Context.h"

namespace pimko {

using platform::Context;
using platform::Event;
namespace events = platform::events;

Feather::Feather() : FlvClip("feather", HOLD) {
    name = "feather";
    buttonMode = true;
    touchTarget = true;
    mouseChildren = false;
    setVisible(false);
    addEventListener(events::ADDED_TO_STAGE, [this](Event&) { tickler = dynamic_cast<Tickler*>(parent()); });
}

// The stage listeners and the blink timer call back into this object, so they must go with it,
// provided the context still exists.
Feather::~Feather() {
    if (!Context::exists()) return;
    stopListeningToStage();
    Context::current().scheduler().cancel(blinkTimer_);
}

SfxMan* Feather::sfx() const {
    auto* m = dynamic_cast<PimkoMain*>(root());
    return m ? m->sfx.get() : nullptr;
}

void Feather::setupBounds(const platform::Rect& rect) { bounds = rect; }

Feather& Feather::show(int x, int y) {
    setPosition(x, y);
    setVisible(true);
    // The guard keeps a repeated show() from adding a second listener, which would run press()
    // twice.
    if (downListener_ == 0) downListener_ = addEventListener(events::MOUSE_DOWN, [this](Event&) { press(); });
    return *this;
}

Feather& Feather::hide() {
    removeEventListener(events::MOUSE_DOWN, downListener_);
    downListener_ = 0;
    // Ends a drag that is still going on and drops its stage listeners.
    release();
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    Context::current().scheduler().setTimeout(
        SFX_STOP_DELAY,
        [this] {
            if (SfxMan* s = sfx()) s->stopTicklerSfx();
        },
        weak);
    setVisible(false);
    stop_at_first = true;
    gotoAndStop(1);
    return *this;
}

Feather& Feather::blink() {
    stop_at_first = true;
    gotoAndStop(1);
    setAlpha(0);
    auto& scheduler = Context::current().scheduler();
    // A new blink starts over.
    scheduler.cancel(blinkTimer_);
    toggles_ = 0;
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    blinkTimer_ = scheduler.setInterval(
        BLINK_TIME,
        [this] {
            // Starting from alpha 0, ticks 1 to 4 give 1, 0, 1, 0; the fifth leaves the feather
            // shown and ends the timer.
            if (++toggles_ >= BLINK_TOGGLES) {
                setAlpha(1);
                Context::current().scheduler().cancel(blinkTimer_);
                blinkTimer_ = 0;
            } else {
                setAlpha(alpha() == 0 ? 1 : 0);
            }
        },
        weak);
    return *this;
}

void Feather::press() {
    startDrag(false, bounds);
    mouse_down = true;
    if (moveListener_ != 0) return;
    auto& stage = Context::current().stage();
    // Listens on the stage, not on the feather, so that a move or a button release away from the
    // feather still counts.
    moveListener_ = stage.addEventListener(events::MOUSE_MOVE, [this](Event&) { move(); });
    upListener_ = stage.addEventListener(events::MOUSE_UP, [this](Event&) { release(); });
}

void Feather::move() {
    if (!mouse_down || !tickler) return;
    platform::Point tip = localToGlobal(TIP);
    if (tickler->currentStageArea().hitTestPoint(tip.x, tip.y, true)) {
        stop_at_first = false;
        play();
        // Started before the gain, so it moves the character now in view; if the gain changes the
        // stage, the new one starts with the next move.
        tickler->initStagePimko();
        tickler->addStagePoints();
        // Read after the gain: a new stage plays its own laugh. No laugh once
        // that gain has filled the meter and ended the game.
        if (SfxMan* s = sfx(); s && tickler->visible()) s->playTicklerSfx(tickler->current_area);
    } else {
        stop_at_first = true;
        tickler->stopStagePimko();
        if (SfxMan* s = sfx()) s->stopTicklerSfx();
    }
}

void Feather::release() {
    stopDrag();
    mouse_down = false;
    // Halts the flutter at once, whereas leaving the area in move() lets it run on to the end of
    // its cycle.
    stop();
    stop_at_first = true;
    if (tickler) tickler->stopStagePimko();
    if (SfxMan* s = sfx()) s->stopTicklerSfx();
    stopListeningToStage();
}

void Feather::stopListeningToStage() {
    auto& stage = Context::current().stage();
    if (moveListener_ != 0) stage.removeEventListener(events::MOUSE_MOVE, moveListener_);
    if (upListener_ != 0) stage.removeEventListener(events::MOUSE_UP, upListener_);
    moveListener_ = upListener_ = 0;
}

void Feather::dumpExtra(nlohmann::json& j) const {
    FlvClip::dumpExtra(j);
    j["mouse_down"] = mouse_down;
}

}  // namespace pimko
