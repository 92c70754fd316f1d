#include "pimko/layout/Manual.h"

namespace pimko {

Manual::Manual(std::shared_ptr<platform::Clip> clip) : manual(std::move(clip)) {
    name = "manual_panel";
    mouseChildren = false;
    manual->name = "manual";
    addChild(manual);
    platform::Clip* c = manual.get();
    c->addFrameScript(1, [c] { c->stop(); });
    c->addFrameScript(c->totalFrames(), [this, c] {
        c->stop();
        if (finished) finished();
    });
    c->gotoAndStop(1);
}

void Manual::init() { manual->gotoAndPlay(1); }

void Manual::reset() { manual->gotoAndStop(1); }

}  // namespace pimko
