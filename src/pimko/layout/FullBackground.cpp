#include "pimko/layout/FullBackground.h"

#include "platform/Context.h"
#include "platform/display/Shape.h"

namespace pimko {

using platform::Context;
using platform::Event;
namespace events = platform::events;

FullBackground::FullBackground(unsigned color) : color_(color) {
    stop();
    fill = std::make_shared<platform::Shape>();
    fill->name = "fill";
    addChild(fill);
    // Its own listener: a Resizer stops listening after its first layout,
    // and this layer has to follow every resize for the life of the app.
    if (Context::exists()) {
        resizeSource_ = Context::current().stagePtr();
        stageResize_ = Context::current().stage().addEventListener(events::RESIZE, [this](Event& e) { resize(&e); });
    }
    addEventListener(events::ADDED_TO_STAGE, [this](Event& e) { resize(&e); });
    resize();
}

FullBackground::~FullBackground() {
    if (auto stage = resizeSource_.lock()) stage->removeEventListener(events::RESIZE, stageResize_);
}

void FullBackground::resize(Event*) {
    if (!Context::exists()) return;
    auto& stage = Context::current().stage();
    const double w = stage.stageWidth(), h = stage.stageHeight();
    platform::Rect r{0, 0, w, h};
    // On the stage, cover the stage's rectangle whatever the parents' placing.
    if (onStage()) {
        platform::Matrix g = globalMatrix();
        if (g.det() != 0) r = g.inverted().apply(r);
    }
    fill->graphics.clear();
    fill->graphics.beginFill(color_, 1);
    fill->graphics.drawRect(r.x, r.y, r.w, r.h);
    fill->graphics.endFill();
}

}  // namespace pimko
