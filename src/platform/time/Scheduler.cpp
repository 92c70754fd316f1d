/*
 * Merges two streams of events on one virtual clock: frames, whose times follow from their number,
 * and timers, queued by due time and then by order of setting. The timers' callbacks live in a map
 * beside the queue, so a cancel erases only the map entry, and advance() discards the orphaned
 * queue entry when it comes up.
 */
#include "platform/time/Scheduler.h"

#include <algorithm>

namespace platform {

Scheduler::Scheduler() = default;

Scheduler::TimerId Scheduler::add(std::int64_t ms, std::int64_t interval, Callback fn,
                                  std::weak_ptr<const void> lifetime) {
    TimerId id = nextId_++;
    Timer t;
    t.fn = std::move(fn);
    // An empty weak_ptr and an expired one look alike; remember which it was.
    const std::weak_ptr<const void> none;
    t.guarded = lifetime.owner_before(none) || none.owner_before(lifetime);
    t.lifetime = std::move(lifetime);
    t.interval = interval;
    timers_.emplace(id, std::move(t));
    queue_.push(Entry{now_ + std::max<std::int64_t>(0, ms), seq_++, id});
    return id;
}

Scheduler::TimerId Scheduler::setTimeout(std::int64_t ms, Callback fn, std::weak_ptr<const void> lifetime) {
    return add(ms, 0, std::move(fn), std::move(lifetime));
}

Scheduler::TimerId Scheduler::setInterval(std::int64_t ms, Callback fn, std::weak_ptr<const void> lifetime) {
    // The floor of 1 keeps a repeating timer from passing for a one-shot, which is what interval 0
    // means. With `ms` 0 it fires first at the current time, then every millisecond.
    return add(ms, std::max<std::int64_t>(1, ms), std::move(fn), std::move(lifetime));
}

void Scheduler::cancel(TimerId id) { timers_.erase(id); }

bool Scheduler::pending(TimerId id) const { return timers_.count(id) != 0; }

Scheduler::TimerId Scheduler::onFrame(Callback fn) {
    TimerId id = nextId_++;
    frameListeners_.emplace_back(id, std::move(fn));
    return id;
}

void Scheduler::removeFrameListener(TimerId id) {
    // Only blanks the callback. Erasing here would shift the entries that runFrame() is walking by
    // index; it sweeps out the blanks after its pass.
    for (auto& [lid, fn] : frameListeners_)
        if (lid == id) fn = nullptr;
}

void Scheduler::runFrame() {
    ++frames_;
    // Listeners added during the pass wait for the next frame.
    std::size_t n = frameListeners_.size();
    for (std::size_t i = 0; i < n && i < frameListeners_.size(); ++i) {
        auto fn = frameListeners_[i].second;  // copy: the listener may remove itself
        if (fn) fn();
    }
    std::erase_if(frameListeners_, [](const auto& l) { return !l.second; });
}

std::int64_t Scheduler::nextTimerDue() const { return queue_.empty() ? INT64_MAX : queue_.top().due; }

void Scheduler::advance(std::int64_t ms) {
    const std::int64_t target = now_ + std::max<std::int64_t>(0, ms);
    for (;;) {
        // Worked out from the frame number, so rounding never adds up: frames 1, 2 and 3 fall at
        // 33, 66 and 100 ms.
        std::int64_t frameDue = frameTime(frames_ + 1);
        std::int64_t timerDue = nextTimerDue();
        std::int64_t due = std::min(frameDue, timerDue);
        if (due > target) break;
        now_ = std::max(now_, due);
        if (frameDue <= timerDue) {
            runFrame();
            continue;
        }
        Entry e = queue_.top();
        queue_.pop();
        auto it = timers_.find(e.id);
        if (it == timers_.end()) continue;  // cancelled
        Timer& t = it->second;
        if (t.guarded && t.lifetime.expired()) {
            timers_.erase(it);
            continue;
        }
        // Copied because the callback may cancel its own timer, which would destroy the stored
        // function while it runs.
        Callback fn = t.fn;
        if (t.interval > 0) {
            // Counts from the due time, so the rhythm does not drift.
            queue_.push(Entry{e.due + t.interval, seq_++, e.id});
        } else {
            timers_.erase(it);
        }
        fn();
    }
    now_ = target;
}

std::int64_t Scheduler::advanceFrame() {
    std::int64_t before = now_;
    advance(frameTime(frames_ + 1) - now_);
    return now_ - before;
}

}  // namespace platform
