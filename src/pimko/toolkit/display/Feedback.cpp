/*
 * Gives short visual answers to an action: a burst of pictures that flies out and fades, and a
 * sideways shake. A Burst is built with its pieces, may be given a core picture, and is then
 * handed to play, which adds it to a parent and runs its progress from 0 to 1. Each step of that
 * tween calls pose, which works out every piece from the progress alone, and at the end the burst
 * removes itself. The shake moves an existing object and puts it back where it was.
 */
#include "pimko/toolkit/display/Feedback.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "pimko/Config.h"
#include "platform/Context.h"
#include "platform/display/Bitmap.h"

namespace pimko {

namespace {
constexpr double kDeg = std::numbers::pi / 180;

// Fast at first, then slowing: halfway through the time, 0.875 of the way is done.
double easeOut(double t) { return 1 - (1 - t) * (1 - t) * (1 - t); }
// Stars come up at once, hold, then dwindle.
double starSize(double t) { return t < 0.2 ? t / 0.2 : 1 - 0.8 * (t - 0.2) / 0.8; }
// Opaque for most of the way, gone at the end.
double fadeFrom(double t, double from) { return t < from ? 1 : std::max(0.0, (1 - t) / (1 - from)); }
}  // namespace

Burst::Burst(std::string n, Kind kind) : kind_(kind) {
    name = std::move(n);
    // Never in the way of the next move.
    mouseEnabled = false;
    mouseChildren = false;
    // Angles are in degrees with -90 pointing up, as y grows downwards. The sparkle fan runs from
    // -168 to -12 in steps of 26; even stars are larger and stop at 96, odd ones smaller and reach
    // 126.
    switch (kind_) {
        case Kind::sparkle:
            // A fan of stars up and out of the place of the catch, a big one in the middle.
            for (int k = 0; k < 7; ++k)
                addPiece("sparkle_star", -90 + (k - 3) * 26, 96 + 30 * (k % 2), 1.0 + 0.3 * ((k + 1) % 2), 120);
            addPiece("sparkle_star", -90, 16, 1.8, 45);
            break;
        case Kind::puff:
            // One puff swelling up where it happened, two small ones blown aside.
            addPiece("puff_cloud", -165, 84, 0.5, -20);
            addPiece("puff_cloud", -15, 84, 0.5, 20);
            addPiece("puff_cloud", -90, 26, 1.15, 0);
            break;
        case Kind::ring:
            // Eight stars 45 degrees apart, the first at 22.5 so that none lies straight along an
            // axis, with reaches of 62 and 76 in turn.
            for (int k = 0; k < 8; ++k) addPiece("sparkle_star", 22.5 + k * 45, 62 + 14 * (k % 2), 0.8, 140);
            break;
    }
    pose(0);
}

// Angle and reach give the direction and final distance from the burst's centre, size the full
// scale, and spin the degrees turned by the end.
void Burst::addPiece(const std::string& symbol, double angle, double reach, double size, double spin) {
    auto holder = std::make_shared<platform::Container>();
    holder->name = symbol;
    auto pic = platform::Bitmap::fromSymbol(symbol);
    // Turned and scaled about its own middle.
    const platform::Rect r = pic->localBounds();
    pic->setPosition(-r.x - r.w / 2, -r.y - r.h / 2);
    holder->addChild(pic);
    addChild(holder);
    pieces_.push_back({holder, angle, reach, size, spin});
}

// Replaces any earlier core; a null one only removes it. The core sits in a holder, so pose can
// scale and fade it without losing the core's own scale.
void Burst::setCore(std::shared_ptr<platform::DisplayObject> core) {
    if (core_ && core_->parent() == this) removeChild(core_.get());
    core_.reset();
    if (!core) return;
    auto holder = std::make_shared<platform::Container>();
    holder->name = "core";
    const platform::Rect r = core->localBounds();
    // The offset is in the holder's units, so it includes the core's scale: bounds from 0 to 100
    // at scale 0.5 give -25.
    core->setPosition(-(r.x + r.w / 2) * core->scaleX(), -(r.y + r.h / 2) * core->scaleY());
    holder->addChild(core);
    // Below the stars.
    addChildAt(holder, 0);
    core_ = holder;
    // Brings the new core to the current progress, in case the burst is already under way.
    pose(t_);
}

void Burst::pose(double t) {
    t_ = std::clamp(t, 0.0, 1.0);
    const double e = easeOut(t_);
    for (const auto& p : pieces_) {
        const double a = p.angle * kDeg;
        p.holder->setPosition(std::cos(a) * p.reach * e, std::sin(a) * p.reach * e);
        if (kind_ == Kind::puff) {
            p.holder->setScale(p.size * (0.6 + 0.5 * e));
            p.holder->setAlpha(fadeFrom(t_, 0.45));
        } else {
            p.holder->setScale(std::max(0.01, p.size * starSize(t_)));
            p.holder->setAlpha(fadeFrom(t_, 0.6));
        }
        p.holder->setRotation(p.spin * t_);
    }
    if (core_) {
        // The core swells to 1.9 times its starting size and fades slowly at first: at half time
        // it is still 0.75 opaque.
        core_->setScale(coreBase_ * (1 + 0.9 * e));
        core_->setAlpha(1 - t_ * t_);
    }
}

void Burst::play(platform::Container& parent, std::shared_ptr<Burst> burst, double x, double y) {
    if (!burst) return;
    // Goes through a copy because removeChild changes the parent's list. Only an earlier burst
    // with the same name is replaced, so different effects can overlap.
    for (const auto& c : std::vector<platform::DisplayObjectPtr>(parent.children()))
        if (c != burst && c->name == burst->name && dynamic_cast<Burst*>(c.get())) {
            platform::killTweensOf(*c);
            parent.removeChild(c);
        }
    burst->setPosition(x, y);
    parent.addChild(burst);
    // Cancels the parent's scale so the pieces come out at SCALE_RATIO whatever they are added to:
    // a parent at 2 with a ratio of 1 gives 0.5. coreBase_ is then 2, which keeps the core at the
    // size it has in the parent's own units.
    const platform::Matrix m = parent.globalMatrix();
    const double parentScale = std::hypot(m.a, m.b);
    const double scale = parentScale > 0 ? Config::SCALE_RATIO / parentScale : Config::SCALE_RATIO;
    burst->setScale(scale);
    burst->coreBase_ = scale > 0 ? 1 / scale : 1;
    burst->pose(0);
    std::weak_ptr<platform::DisplayObject> weak = burst->weak_from_this();
    Burst* self = burst.get();
    platform::Tweener::Options opt;
    opt.seconds = SECONDS;
    opt.easing = "linear";
    // The property functions below use a plain pointer, so the tween is tied to the burst's
    // lifetime.
    opt.lifetime = weak;
    opt.onComplete = [weak] {
        if (auto b = std::static_pointer_cast<Burst>(weak.lock())) b->finish();
    };
    platform::Context::current().tweener().to(
        static_cast<platform::DisplayObject*>(self),
        {platform::Tweener::Property{"progress", [self] { return self->t_; }, [self](double v) { self->pose(v); }, 1}},
        std::move(opt));
}

// The parent may hold the last lasting reference; the completion handler's locked pointer keeps
// the burst alive until this returns.
void Burst::finish() {
    pose(1);
    if (parent()) parent()->removeChild(this);
}

void Burst::dumpExtra(nlohmann::json& j) const { j["progress"] = t_; }

void shake(platform::DisplayObject& o, double amplitude, double seconds, std::function<void()> done) {
    std::weak_ptr<platform::DisplayObject> weak = o.weak_from_this();
    // The x at the call is taken as the resting place, so the object should be at rest when a
    // shake begins.
    const double home = o.x();
    auto at = std::make_shared<double>(0);
    platform::Tweener::Options opt;
    opt.seconds = seconds;
    opt.easing = "linear";
    opt.lifetime = weak;
    opt.onComplete = [weak, home, done = std::move(done)] {
        // Sets the exact resting place, free of any rounding in the last step.
        if (auto s = weak.lock()) s->setX(home);
        if (done) done();
    };
    // Three swings, each smaller than the last.
    auto set = [weak, at, home, amplitude](double v) {
        *at = v;
        // The sine makes three full swings as v goes from 0 to 1, and 1 - v shrinks them: with an
        // amplitude of 12 the first peak, near v = 1/12, is about 11.
        if (auto s = weak.lock()) s->setX(home + amplitude * std::sin(v * 6 * std::numbers::pi) * (1 - v));
    };
    platform::Context::current().tweener().to(
        &o, {platform::Tweener::Property{"shake", [at] { return *at; }, set, 1}}, std::move(opt));
}

}  // namespace pimko
