/*
 * Lays a display object out again whenever the stage is resized. On being added, the object
 * records the stage size and its distances from the edges of the design stage; each resize event
 * then runs resizeHandler, which sets ratio and applies the steps that its options switch on. The
 * steps work from those recorded values, so the object has to be placed at its design position
 * before it is added. The first removal from the stage ends this for good.
 */
#include "pimko/toolkit/utils/Resizer.h"

#include <cmath>
#include <cstdio>

#include "pimko/Config.h"
#include "platform/Context.h"

namespace pimko {

using platform::Context;
using platform::Event;
namespace events = platform::events;

namespace {
int cut(double v) { return static_cast<int>(std::trunc(v)); }
}  // namespace

template <typename Base>
ResizerOf<Base>::ResizerOf() {
    addedListener_ = this->addEventListener(events::ADDED_TO_STAGE, [this](Event&) { onAdded(); });
    removedListener_ = this->addEventListener(events::REMOVED_FROM_STAGE, [this](Event&) { onRemoved(); });
}

template <typename Base>
ResizerOf<Base>::~ResizerOf() {
    // The resize listener sits on the stage, not on this object, so it would otherwise stay
    // registered there after the object is gone.
    stopListeningToResize();
}

template <typename Base>
int ResizerOf<Base>::stageWidth() const {
    // Off the stage, the width recorded in sw stands in.
    auto* s = this->stage();
    return s ? s->stageWidth() : sw;
}

template <typename Base>
int ResizerOf<Base>::stageHeight() const {
    auto* s = this->stage();
    return s ? s->stageHeight() : sh;
}

template <typename Base>
void ResizerOf<Base>::onAdded() {
    if (detached_) return;
    sw = stageWidth();
    sh = stageHeight();
    ox = cut(this->x());
    oy = cut(this->y());
    // Measured from the far edge to the object's origin, not to its right side: with a design
    // width of 800 and x = 700, orx is 100.
    orx = cut(Config::STAGE_WIDTH - this->x());
    oby = cut(Config::STAGE_HEIGHT - this->y());
    // An id of 0 means not listening, so a repeated call does not register a second listener.
    if (resizeListener_ == 0 && Context::exists()) {
        // Held weakly so that the stage's listener neither keeps the object alive nor touches it
        // after it is destroyed. This needs the object to be owned by a shared_ptr.
        std::weak_ptr<platform::DisplayObject> weak = this->weak_from_this();
        resizeListener_ = Context::current().stage().addEventListener(events::RESIZE, [weak](Event& e) {
            if (auto self = weak.lock()) static_cast<ResizerOf*>(self.get())->resizeHandler(&e);
        });
    }
}

template <typename Base>
void ResizerOf<Base>::onRemoved() {
    // Later additions neither remember new values nor lay out again.
    stopListeningToResize();
    this->removeEventListener(events::ADDED_TO_STAGE, addedListener_);
    this->removeEventListener(events::REMOVED_FROM_STAGE, removedListener_);
    detached_ = true;
}

template <typename Base>
void ResizerOf<Base>::stopListeningToResize() {
    if (resizeListener_ != 0 && Context::exists())
        Context::current().stage().removeEventListener(events::RESIZE, resizeListener_);
    // Cleared so that the destructor, onRemoved and the timer can each call this in any order;
    // later calls do nothing.
    resizeListener_ = 0;
}

template <typename Base>
void ResizerOf<Base>::trace(const char* op, double value) const {
    if (debug) std::fprintf(stderr, "%s %s: %g\n", this->name.c_str(), op, value);
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::scaleWidth(int value) {
    // A nonzero value is the scale itself, not a width in pixels. With 0 the scale comes from the
    // stage: sw 1200 over a design width of 800 gives 1.5.
    this->setScaleX(value != 0 ? value : static_cast<double>(sw) / Config::STAGE_WIDTH);
    trace("scaleWidth", this->scaleX());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::scaleHeight(int value) {
    this->setScaleY(value != 0 ? value : static_cast<double>(sh) / Config::STAGE_HEIGHT);
    trace("scaleHeight", this->scaleY());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::scaleProportionalFromOriginal(double additional) {
    // Above a ratio of 1 the object grows only when oversize is set; otherwise its present scale
    // stays and additional is not applied.
    if (ratio <= 1 || (oversize && ratio > 1)) {
        this->setScaleX(ratio + additional);
        this->setScaleY(ratio + additional);
    }
    trace("scaleProportionalFromOriginal", this->scaleX());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::scaleProportional() {
    this->setWidth(sw);
    this->setHeight(sh);
    // Stretching to the stage gives one scale per axis, and the larger is used for both, so the
    // object covers the stage and may overhang it. A 400 by 300 picture on 800 by 900 gets scales
    // 2 and 3, and ends up 1200 by 900.
    double s = std::max(this->scaleX(), this->scaleY());
    this->setScaleX(s);
    this->setScaleY(s);
    trace("scaleProportional", s);
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::scaleToFit() {
    scaleProportional();
    double h = this->height();
    // A height stretched to sh can read back a hair below it; that is not short.
    if (h > 0 && h < sh - 1e-6) {
        // The test above makes sh / h greater than 1, so cutting it to a whole number leaves at
        // least 1 and not a zero scale.
        double s = std::trunc(sh / h);
        this->setScaleX(s);
        this->setScaleY(s);
    }
    trace("scaleToFit", this->scaleX());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignLeft(int offset) {
    // The recorded distance grows with the stage, while the offset is added in unscaled pixels.
    this->setX(ratio * ox + offset);
    trace("alignLeft", this->x());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignTop(int offset) {
    this->setY(ratio * oy + offset);
    trace("alignTop", this->y());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignRight(int offset) {
    // Keeps the scaled distance from the right edge: sw 1200, ratio 1.5 and orx 100 give x = 1050.
    this->setX(sw - ratio * orx + offset);
    trace("alignRight", this->x());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignStickRight(int offset) {
    // Uses the object's present width, so any scaling has to come before it.
    this->setX(stageWidth() - this->width() + offset);
    trace("alignStickRight", this->x());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignExactRight(int offset) {
    // The distance is not scaled here: a stage 1200 wide and orx 100 give x = 1100.
    this->setX(stageWidth() - orx + offset);
    trace("alignExactRight", this->x());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignBottom(int offset) {
    this->setY(stageHeight() - ratio * oby + offset);
    trace("alignBottom", this->y());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignExactBottom(int offset) {
    this->setY(stageHeight() - oby + offset);
    trace("alignExactBottom", this->y());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignCenter(double offset) {
    double x;
    // A forced value of 0 means not forced. A forced size replaces the measured one: a forced
    // stage width of 1000 and a forced width of 200 give x = 400 before the offset.
    if (forced_width && forced_stage_width)
        x = forced_stage_width / 2.0 - forced_width / 2.0 + offset;
    else if (forced_width)
        x = Config::REAL_STAGE_WIDTH / 2.0 - forced_width / 2.0 + offset;
    else if (forced_stage_width)
        x = forced_stage_width / 2.0 - this->width() / 2 + offset;
    else
        x = stageWidth() / 2.0 - this->width() / 2 + offset;
    this->setX(x);
    trace("alignCenter", x);
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignMiddle(double offset_x, double offset_y) {
    // A measured size loses its fraction before it is halved: 101.7 becomes 101 and takes 50.5 off
    // the centre.
    double w = forced_width ? forced_width : cut(this->width());
    double h = forced_height ? forced_height : cut(this->height());
    this->setX(Config::REAL_STAGE_WIDTH / 2.0 - w / 2 + offset_x);
    this->setY(Config::REAL_STAGE_HEIGHT / 2.0 - h / 2 + offset_y);
    trace("alignMiddle", this->x());
    return *this;
}

template <typename Base>
ResizerOf<Base>& ResizerOf<Base>::alignVerticalMiddle(double offset_y) {
    double h = forced_height ? forced_height : cut(this->height());
    this->setY(Config::REAL_STAGE_HEIGHT / 2.0 - h / 2 + offset_y);
    trace("alignVerticalMiddle", this->y());
    return *this;
}

template <typename Base>
void ResizerOf<Base>::resizeHandler(Event*) {
    // Set first, because the steps below multiply by it.
    ratio = static_cast<double>(Config::REAL_STAGE_WIDTH) / Config::STAGE_WIDTH;
    const LayoutOptions& o = options;
    // Scaling runs before alignment, since several alignments measure the scaled size. Alignments
    // on the same axis overwrite each other, so the last one switched on wins: align_center
    // replaces the x from align_left.
    if (o.isTrue("proportional")) scaleProportional();
    if (o.isTrue("proportional_from_original"))
        scaleProportionalFromOriginal(o.number("proportional_from_original_additional"));
    if (o.isTrue("scale_to_fit")) scaleToFit();
    if (o.isTrue("width")) scaleWidth(0);
    if (o.isTrue("height")) scaleHeight(0);
    if (o.isTrue("align_right")) alignRight(o.whole("align_right_offset"));
    if (o.isTrue("align_stick_right")) alignStickRight(o.whole("align_stick_right_offset"));
    if (o.isTrue("align_exact_right")) alignExactRight(o.whole("align_exact_right_offset"));
    if (o.isTrue("align_left")) alignLeft(o.whole("align_left_offset"));
    if (o.isTrue("align_top")) alignTop(o.whole("align_top_offset"));
    if (o.isTrue("align_bottom")) alignBottom(o.whole("align_bottom_offset"));
    if (o.isTrue("align_exact_bottom")) alignExactBottom(o.whole("align_exact_bottom_offset"));
    if (o.isTrue("align_center")) alignCenter(o.number("align_center_offset_x"));
    if (o.isTrue("align_middle")) alignMiddle(o.number("align_middle_offset_x"), o.number("align_middle_offset_y"));
    // Reads the same vertical offset key as align_middle.
    if (o.isTrue("align_vertical_middle")) alignVerticalMiddle(o.number("align_middle_offset_y"));
    if (auto after = o.callback("afterResize")) after();
    // Repeated because the callback may have changed the width or position that the first pass
    // relied on.
    if (o.isTrue("align_stick_right")) alignStickRight(o.whole("align_stick_right_offset"));

    // Listening stops only after a delay, so further resizes arriving until then are still
    // handled. Each of them sets its own timer, and the later ones find the listener already
    // removed.
    if (stopsListening() && Context::exists()) {
        std::weak_ptr<platform::DisplayObject> weak = this->weak_from_this();
        Context::current().scheduler().setTimeout(
            500,
            [weak] {
                if (auto self = weak.lock()) static_cast<ResizerOf*>(self.get())->stopListeningToResize();
            },
            weak);
    }
}

// The member templates are defined in this source file, so another base class needs its own line
// here or its users will not link.
template class ResizerOf<platform::Clip>;
template class ResizerOf<platform::Container>;

}  // namespace pimko
