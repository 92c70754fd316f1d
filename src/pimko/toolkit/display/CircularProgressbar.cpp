/*
 * Draws a fraction as a ring, either by stroking an arc or by shaping a wedge that masks a
 * finished picture. Settings go into circle_options first; prepare then fills in the missing ones
 * when the component reaches the stage. Both animateToPercent and setPercent write to pos, and the
 * drawing is rebuilt from it, by an animation on each update and by setPercent at once.
 */
#include "pimko/toolkit/display/CircularProgressbar.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "pimko/toolkit/utils/MathExtended.h"
#include "platform/Context.h"
#include "platform/display/Shape.h"
#include "platform/driver/Dump.h"

namespace pimko {

using platform::Context;
namespace events = platform::events;

namespace {
constexpr int PIE_SIDES = 6;
}  // namespace

CircularProgressbar::CircularProgressbar() : canvas(std::make_shared<platform::Shape>()) {
    canvas->name = "canvas";
    // Registered after the layout's own listener, so its values are remembered first.
    addEventListener(events::ADDED_TO_STAGE, [this](platform::Event&) { prepare(); });
}

// The tweens are keyed by the address of pos, which is about to disappear. The check covers a
// component that outlives the context.
CircularProgressbar::~CircularProgressbar() {
    if (Context::exists()) Context::current().tweener().killTweensOf(&pos);
}

void CircularProgressbar::prepare() {
    // Runs once, so a return to the stage does not measure again or replace the values already
    // chosen.
    if (prepared_) return;
    prepared_ = true;
    CircleOptions& o = circle_options;
    const double w = width(), h = height();
    // Whole pixels: a width of 201 gives 100.
    cx = o.cx ? *o.cx : static_cast<int>(std::trunc(w / 2));
    cy = o.cy ? *o.cy : static_cast<int>(std::trunc(h / 2));
    // Half the line is taken off so that its outer edge stays inside: width 200 with a line of 10
    // gives 95.
    if (!o.radius) o.radius = w / 2 - o.width / 2;
    if (!o.max) o.max = 120;
    // The wedge is drawn round its own origin, so the canvas moves to the centre. It must reach
    // the picture's edge, so the radius becomes half the width even if one was set.
    if (maskMode()) {
        o.radius = w / 2;
        canvas->setPosition(cx, cy);
        o.to_mask->setCacheAsBitmap(true);
        canvas->setCacheAsBitmap(true);
        o.to_mask->setMask(canvas);
    }
    addChild(canvas);
}

void CircularProgressbar::animateToPercent(double fraction) {
    // Outside 0 .. 1 there is nothing more to draw, only more work.
    fraction = MathExtended::clampFraction(fraction);
    const CircleOptions& o = circle_options;
    // Arc mode counts whole steps: 0.33 of 120 is 39.6, so it stops at 39, or 117 degrees.
    const double target = std::trunc(o.max.value_or(120) * fraction);
    if (o.before) o.before();

    // The tween's functions look the component up through a weak reference, so a running animation
    // does not keep it alive. The pointer to the field is used only after that lookup succeeds.
    std::weak_ptr<platform::DisplayObject> weak = weak_from_this();
    auto self = [weak]() { return std::static_pointer_cast<CircularProgressbar>(weak.lock()); };
    const bool mask = maskMode();
    platform::Tweener::Property prop;
    prop.name = mask ? "percent" : "value";
    double* field = mask ? &pos.percent : &pos.value;
    prop.get = [self, field] { return self() ? *field : 0.0; };
    prop.set = [self, field](double v) {
        if (self()) *field = v;
    };
    prop.to = mask ? fraction : target;

    platform::Tweener::Options opt;
    opt.seconds = o.tween_time;
    opt.easing = o.tween_type;
    opt.lifetime = weak;
    opt.onUpdate = [self, mask] {
        auto s = self();
        if (!s) return;
        if (mask)
            s->drawPie(s->pos.percent);
        else
            s->drawArc();
    };
    opt.onComplete = [self] {
        // The callback is copied first, so it may replace circle_options.callback while it runs.
        if (auto s = self())
            if (auto done = s->circle_options.callback) done();
    };
    Context::current().tweener().to(&pos, {std::move(prop)}, std::move(opt));
}

CircularProgressbar& CircularProgressbar::removeTweens() {
    Context::current().tweener().killTweensOf(&pos);
    return *this;
}

// Drops the running tween first, since its next update would overwrite the value. Both fields are
// set, whichever mode is drawn.
void CircularProgressbar::setPercent(double fraction) {
    removeTweens();
    pos.percent = MathExtended::clampFraction(fraction);
    pos.value = std::trunc(circle_options.max.value_or(120) * pos.percent);
    if (maskMode())
        drawPie(pos.percent);
    else
        drawArc();
}

// With the value at 0 the arc has no segments, so nothing is stroked.
void CircularProgressbar::clear() {
    canvas->graphics.clear();
    pos.value = 0;
    pos.percent = 0;
    drawArc();
}

// Builds the wedge from the corners of a hexagon passed so far plus one point at the exact angle.
// At 0.25, steps is 1.5: corners at 0 and 60 degrees, then the end at 90, all counted from
// rotation. At 0 there is one line and no area.
void CircularProgressbar::drawPie(double fraction) {
    auto& g = canvas->graphics;
    g.clear();
    g.beginFill(0);  // only the shape counts for a mask
    const int n = std::max(PIE_SIDES, 3);
    // The sides just touch the circle, so the wedge covers the whole ring.
    const double radius = circle_options.radius.value_or(0);
    // Pushes the corners out so the middles of the sides lie on the circle; for six sides R is
    // about 1.155 times the radius.
    const double R = radius / std::cos(std::numbers::pi / n);
    const double rotation = circle_options.rotation;
    g.moveTo(0, 0);
    fraction = MathExtended::clampFraction(fraction);
    const double steps = fraction * n;
    const int k = static_cast<int>(std::floor(steps));
    for (int i = 0; i <= k; ++i) {
        const double a = rotation + 2 * std::numbers::pi * i / n;
        g.lineTo(R * std::cos(a), R * std::sin(a));
    }
    if (steps != k) {
        const double a = rotation + 2 * std::numbers::pi * fraction;
        g.lineTo(R * std::cos(a), R * std::sin(a));
    }
    g.endFill();
}

// Strokes the arc in lines of about one degree. A value of 40 from 270 ends at 390, which makes
// 120 segments.
void CircularProgressbar::drawArc() {
    const CircleOptions& o = circle_options;
    auto& g = canvas->graphics;
    g.clear();
    g.lineStyle(o.width, o.color, o.alpha, o.caps == "square");
    const double max = o.max.value_or(120);
    // A value that is not finite counts as 0, and the clamp keeps the arc from running past its
    // maximum.
    const double value = std::isfinite(pos.value) ? std::clamp(pos.value, 0.0, max) : 0.0;
    const int endAngle = static_cast<int>(std::trunc(o.start_angle + 3 * value));
    const double arc = endAngle - o.start_angle;
    const int segments = static_cast<int>(std::trunc(arc));
    const int r = static_cast<int>(std::trunc(o.radius.value_or(0)));
    g.moveTo(cx + r * std::cos(o.start_angle * deg_to_rad), cy + r * std::sin(o.start_angle * deg_to_rad));
    for (int i = 1; i <= segments; ++i) {
        // One degree further each time.
        const int angle = static_cast<int>(std::trunc(o.start_angle + arc / segments * i));
        g.lineTo(cx + r * std::cos(angle * deg_to_rad), cy + r * std::sin(angle * deg_to_rad));
    }
}

void CircularProgressbar::dumpExtra(nlohmann::json& j) const {
    Resizer::dumpExtra(j);
    j["percent"] = platform::dumpNumber(getPercent());
}

}  // namespace pimko
