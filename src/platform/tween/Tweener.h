#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/time/Scheduler.h"
#include "platform/tween/Easing.h"

namespace platform {

// Animates numeric properties over the scheduler's time, one step per frame
// event. Single-threaded like the scheduler, which must outlive the tweener.
class Tweener {
public:
    using TweenId = std::uint64_t;

    struct Property {
        std::string name;
        std::function<double()> get;
        std::function<void(double)> set;
        double to = 0;
    };

    struct Options {
        double seconds = 0;
        std::string easing;  // a name known to findEasing; unknown names get the default curve
        double delay = 0;    // seconds before it starts and reads its start values
        std::function<void()> onUpdate;    // after each update, all properties set
        std::function<void()> onComplete;  // once, after the final update
        std::weak_ptr<const void> lifetime;  // once expired, the tween is dropped silently
    };

    // Updates once per frame event of `s`.
    explicit Tweener(Scheduler& s);
    // Stops updating and cancels pending starts and delayed calls.
    ~Tweener();
    Tweener(const Tweener&) = delete;
    Tweener& operator=(const Tweener&) = delete;

    // Tweens `props` of `target` (an identity, usually the object's address)
    // to their `to` values. Properties of the same target named here are taken
    // from older tweens at once, even while this one waits for its delay; an
    // older tween left with nothing to animate is dropped without completing.
    // A null target is anonymous: it takes nothing over and no target matches it.
    // A property missing its getter or setter is ignored.
    TweenId to(const void* target, std::vector<Property> props, Options opt);

    // Drop tweens without completion notices. Unknown ids are ignored.
    void killTweensOf(const void* target);
    void kill(TweenId id);

    // Running or waiting for its delay.
    bool isTweening(const void* target) const;
    std::size_t activeCount() const;

    // Calls `fn` `seconds` from now, unless `lifetime` has expired by then.
    void delayedCall(double seconds, std::function<void()> fn, std::weak_ptr<const void> lifetime = {});

    // One step of every started tween at the scheduler's now(). Tweens created
    // during the step wait for the next one; nested calls do nothing.
    void update();

private:
    struct Tween;
    using TweenPtr = std::shared_ptr<Tween>;

    void start(const TweenPtr& t);
    void takeOver(const void* target, const Tween& incoming);
    void remove(Tween& t);
    // False when a callback destroyed the tweener.
    bool step(Tween& t, std::int64_t now, const std::shared_ptr<bool>& alive);

    Scheduler& scheduler_;
    Scheduler::TimerId frameListener_ = 0;
    TweenId nextId_ = 1;
    std::vector<TweenPtr> tweens_;                // in creation order
    std::vector<Scheduler::TimerId> calls_;       // delayed calls, possibly already fired
    bool updating_ = false;
    std::shared_ptr<bool> alive_;                 // false once destroyed; a pass checks it after callbacks
};

}  // namespace platform
