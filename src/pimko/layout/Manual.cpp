#include "pimko/layout/Manual.h"

namespace pimko {

Manual::Manual(std::shared_ptr<platform::Clip> clip) : manual(std::move(clip)) {
    name = "manual_panel";
    mouseChildren = false;
    manual->name = "manual";
    addChild(manual);
    platform::Clip* c = manual.get();
    c->addFrameScript(1, [c] { c->stop(); });
    c->gotoAndStop(1);
}

void Manual::init() {
    // A one-frame instruction is over as soon as it is shown.
    if (manual->totalFrames() <= 1) {
        if (finished) finished();
        return;
    }
    // Set here, once the panel is owned: the clip may outlive the panel.
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    platform::Clip* c = manual.get();
    c->addFrameScript(c->totalFrames(), [weak, c] {
        c->stop();
        if (auto self = std::static_pointer_cast<Manual>(weak.lock()); self && self->finished) self->finished();
    });
    manual->gotoAndPlay(1);
}

void Manual::reset() { manual->gotoAndStop(1); }

}  // namespace pimko
