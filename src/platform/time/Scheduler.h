#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_map>
#include <vector>

namespace platform {

// Owns the app's time. Everything happens on one thread: the SDL loop feeds
// real elapsed milliseconds, tests and the headless driver feed virtual time.
// Frame events and timers are delivered in due order; ties go in the order
// they were set, and frames go before timers set for the same instant.
class Scheduler {
public:
    using TimerId = std::uint64_t;
    using Callback = std::function<void()>;

    static constexpr int kFrameRate = 30;

    Scheduler();

    // Virtual milliseconds since the scheduler started.
    std::int64_t now() const { return now_; }
    // Frame events delivered so far.
    std::int64_t frameCount() const { return frames_; }

    // One-shot timer, `ms` from now. A callback guarded by `lifetime` is
    // skipped once the guarded object is gone.
    TimerId setTimeout(std::int64_t ms, Callback fn, std::weak_ptr<const void> lifetime = {});
    // Repeating timer, first firing `ms` from now, then every `ms`.
    TimerId setInterval(std::int64_t ms, Callback fn, std::weak_ptr<const void> lifetime = {});
    void cancel(TimerId id);
    bool pending(TimerId id) const;

    // Called once per frame event, in the order added.
    TimerId onFrame(Callback fn);
    void removeFrameListener(TimerId id);

    // Delivers everything due up to now() + ms, in order, then sets now().
    void advance(std::int64_t ms);
    // Runs until the next frame event has been delivered; returns the time advanced.
    std::int64_t advanceFrame();

    // When the next frame event or timer is due.
    std::int64_t nextDue() const { return std::min(frameTime(frames_ + 1), nextTimerDue()); }

    // Virtual time of frame event n (n from 1).
    static std::int64_t frameTime(std::int64_t n) { return n * 1000 / kFrameRate; }

private:
    struct Entry {
        std::int64_t due;
        std::uint64_t seq;
        TimerId id;
        bool operator>(const Entry& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    struct Timer {
        Callback fn;
        std::weak_ptr<const void> lifetime;
        bool guarded = false;
        std::int64_t interval = 0;  // 0: one-shot
    };
    TimerId add(std::int64_t ms, std::int64_t interval, Callback fn, std::weak_ptr<const void> lifetime);
    void runFrame();
    std::int64_t nextTimerDue() const;

    std::int64_t now_ = 0;
    std::int64_t frames_ = 0;
    std::uint64_t seq_ = 0;
    TimerId nextId_ = 1;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue_;
    std::unordered_map<TimerId, Timer> timers_;
    std::vector<std::pair<TimerId, Callback>> frameListeners_;
};

}  // namespace platform
