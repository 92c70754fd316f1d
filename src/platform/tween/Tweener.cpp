/*
 * Moves properties along easing curves, one step per frame event, with delayed starts and calls on
 * scheduler timers. to() builds a tween, takes its named properties from older tweens of the same
 * target and starts it at once or by timer; update() then steps it until remove() drops it. A pass
 * works on a snapshot of the list, so callbacks may add or kill tweens. They may even destroy the
 * tweener, which is why the shared alive flag is checked after each one.
 */
#include "platform/tween/Tweener.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

std::int64_t toMs(double seconds) {
    constexpr double kMaxMs = 1e15;  // keeps the conversion defined for absurd inputs
    // Negated so that NaN, which fails every ordered comparison, gives 0 along with zero and
    // negative input.
    if (!(seconds > 0)) return 0;
    return std::llround(std::min(seconds * 1000, kMaxMs));
}

// An empty weak_ptr and an expired one look alike; only the second guards anything.
bool isGuard(const std::weak_ptr<const void>& w) {
    // An expired pointer still refers to its control block, so it orders before or after one that
    // never had an owner.
    const std::weak_ptr<const void> none;
    return w.owner_before(none) || none.owner_before(w);
}

}  // namespace

struct Tweener::Tween {
    struct Channel {
        std::string name;
        std::function<double()> get;
        std::function<void(double)> set;
        double from = 0;
        double to = 0;
        bool active = true;  // cleared on takeover; channels are never erased while the tween lives
    };

    TweenId id = 0;
    const void* target = nullptr;
    std::vector<Channel> channels;
    // Number of channels with `active` set; takeOver() lowers both together and drops the tween at
    // zero.
    std::size_t activeChannels = 0;
    EasingFn ease = nullptr;
    std::int64_t durationMs = 0;
    std::int64_t startMs = 0;
    bool started = false;
    bool done = false;
    // 0 means no start is pending, which works because scheduler ids begin at 1.
    Scheduler::TimerId startTimer = 0;
    std::function<void()> onUpdate;
    std::function<void()> onComplete;
    std::weak_ptr<const void> lifetime;
    bool guarded = false;

    bool expired() const { return guarded && lifetime.expired(); }
    bool live() const { return !done && !expired(); }
};

Tweener::Tweener(Scheduler& s) : scheduler_(s), alive_(std::make_shared<bool>(true)) {
    frameListener_ = scheduler_.onFrame([this] { update(); });
}

Tweener::~Tweener() {
    *alive_ = false;
    // The frame listener and the start timers hold a bare `this`, so they must be gone before the
    // object is.
    scheduler_.removeFrameListener(frameListener_);
    for (const auto& t : tweens_)
        if (t->startTimer) scheduler_.cancel(t->startTimer);
    for (auto id : calls_) scheduler_.cancel(id);
}

Tweener::TweenId Tweener::to(const void* target, std::vector<Property> props, Options opt) {
    auto t = std::make_shared<Tween>();
    t->id = nextId_++;
    t->target = target;
    for (auto& p : props) {
        if (!p.get || !p.set) continue;
        t->channels.push_back({std::move(p.name), std::move(p.get), std::move(p.set), 0, p.to, true});
    }
    t->activeChannels = t->channels.size();
    t->ease = findEasing(opt.easing);
    if (!t->ease) t->ease = findEasing("");
    t->durationMs = toMs(opt.seconds);
    t->onUpdate = std::move(opt.onUpdate);
    t->onComplete = std::move(opt.onComplete);
    t->guarded = isGuard(opt.lifetime);
    t->lifetime = std::move(opt.lifetime);

    // Must come before the push below, or the new tween would lose its own channels to itself.
    takeOver(target, *t);
    tweens_.push_back(t);
    const TweenId id = t->id;
    if (const std::int64_t delayMs = toMs(opt.delay); delayMs > 0) {
        // The weak pointer keeps the timer from prolonging the life of a tween that has been
        // dropped.
        t->startTimer = scheduler_.setTimeout(delayMs, [this, w = std::weak_ptr<Tween>(t)] {
            if (auto locked = w.lock()) start(locked);
        });
    } else {
        start(t);
    }
    return id;
}

void Tweener::start(const TweenPtr& t) {
    t->startTimer = 0;
    if (t->done) return;
    if (t->expired()) {
        remove(*t);
        return;
    }
    t->started = true;
    t->startMs = scheduler_.now();
    // Start values are read here and not in to(), so a delayed tween sets out from wherever the
    // property stands when the delay ends.
    for (auto& c : t->channels)
        if (c.active) c.from = c.get();
}

void Tweener::takeOver(const void* target, const Tween& incoming) {
    if (!target || incoming.channels.empty()) return;
    // Removal waits until the loop is over, since remove() erases from the list being walked.
    std::vector<Tween*> emptied;
    for (const auto& old : tweens_) {
        if (old->done || old->target != target || old->activeChannels == 0) continue;
        for (auto& c : old->channels) {
            if (!c.active) continue;
            const bool named = std::any_of(incoming.channels.begin(), incoming.channels.end(),
                                           [&](const Tween::Channel& n) { return n.name == c.name; });
            if (!named) continue;
            c.active = false;
            --old->activeChannels;
        }
        if (old->activeChannels == 0) emptied.push_back(old.get());
    }
    for (Tween* t : emptied) remove(*t);
}

void Tweener::remove(Tween& t) {
    if (t.done) return;
    t.done = true;
    if (t.startTimer) {
        scheduler_.cancel(t.startTimer);
        t.startTimer = 0;
    }
    // Only the list lets go; a pass in progress still holds the tween, so a
    // callback of it that is running stays valid.
    std::erase_if(tweens_, [&](const TweenPtr& p) { return p.get() == &t; });
}

void Tweener::killTweensOf(const void* target) {
    if (!target) return;
    std::vector<TweenPtr> doomed;
    for (const auto& t : tweens_)
        if (t->target == target) doomed.push_back(t);
    for (const auto& t : doomed) remove(*t);
}

void Tweener::kill(TweenId id) {
    auto it = std::find_if(tweens_.begin(), tweens_.end(), [&](const TweenPtr& t) { return t->id == id; });
    if (it != tweens_.end()) {
        // Keeps the tween alive while remove() erases the list's own pointer to it.
        TweenPtr keep = *it;
        remove(*keep);
    }
}

bool Tweener::isTweening(const void* target) const {
    if (!target) return false;
    return std::any_of(tweens_.begin(), tweens_.end(),
                       [&](const TweenPtr& t) { return t->target == target && t->live(); });
}

std::size_t Tweener::activeCount() const {
    return static_cast<std::size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const TweenPtr& t) { return t->live(); }));
}

void Tweener::delayedCall(double seconds, std::function<void()> fn, std::weak_ptr<const void> lifetime) {
    // Forgets calls that have fired, so the list does not grow with every call ever made.
    std::erase_if(calls_, [&](Scheduler::TimerId id) { return !scheduler_.pending(id); });
    calls_.push_back(scheduler_.setTimeout(toMs(seconds), std::move(fn), std::move(lifetime)));
}

void Tweener::update() {
    if (updating_) return;
    updating_ = true;
    const std::shared_ptr<bool> alive = alive_;
    struct Reset {
        const std::shared_ptr<bool>& alive;
        bool& flag;
        // The flag is a member of the tweener, so it may be written only while the tweener exists.
        // Doing it in a destructor covers the early return and exceptions too.
        ~Reset() {
            if (*alive) flag = false;
        }
    } reset{alive, updating_};

    // Tweens added by callbacks are not in this copy, and those dropped during the pass are still
    // in it but marked done.
    const std::vector<TweenPtr> snapshot = tweens_;
    const std::int64_t now = scheduler_.now();
    for (const auto& t : snapshot) {
        if (t->done || !t->started) continue;
        if (t->expired()) {
            remove(*t);
            continue;
        }
        if (!step(*t, now, alive)) return;
    }
}

bool Tweener::step(Tween& t, std::int64_t now, const std::shared_ptr<bool>& alive) {
    const std::int64_t elapsed = std::max<std::int64_t>(0, now - t.startMs);
    const bool last = elapsed >= t.durationMs;
    // Testing `last` first means a duration of 0 never reaches the division. Halfway through a
    // default tween the curve gives 0.5 * 1.5 = 0.75, so a move from 0 to 100 stands at 75.
    const double k = last ? 1.0 : t.ease(static_cast<double>(elapsed) / static_cast<double>(t.durationMs));
    for (auto& c : t.channels) {
        if (!c.active) continue;
        // The last step writes the target value itself, leaving no rounding error behind.
        c.set(last ? c.to : c.from + (c.to - c.from) * k);
        if (!*alive) return false;
        if (t.done) return true;
    }
    if (t.onUpdate) {
        t.onUpdate();
        if (!*alive) return false;
        if (t.done) return true;
    }
    if (last) {
        // Dropped before the completion callback runs, so that callback finds the tween gone and
        // can start a new one on the same target.
        remove(t);
        if (auto done = std::move(t.onComplete)) {
            done();
            if (!*alive) return false;
        }
    }
    return true;
}

}  // namespace platform
