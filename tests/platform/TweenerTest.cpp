/*
 * Checks easing curves and tween playback on a clock that moves when a test calls advance or
 * advanceFrame, so expected values can be worked out exactly. A Tweener is built on a Scheduler
 * and given getter/setter pairs bound to plain doubles; advancing the scheduler runs frames, which
 * write those doubles and fire the callbacks. Frames fall at 33, 66 and 100 ms and so on, which is
 * why many expectations use 0.033 or 66. The later tests share a fixture whose callbacks append to
 * one log, so the order of steps inside a frame is checked as well as the end values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/time/Scheduler.h"
#include "platform/tween/Easing.h"
#include "platform/tween/Tweener.h"

using platform::Scheduler;
using platform::Tweener;

namespace {

// Reference curves, written out from their textbook definitions (start 0, change 1, duration 1).
double refLinear(double t) { return t; }
double refOutQuad(double t) { return 1 - (1 - t) * (1 - t); }
double refInQuart(double t) { return std::pow(t, 4); }
double refOutQuart(double t) { return 1 - std::pow(1 - t, 4); }
// The formula alone gives 2^-10, about 0.00098, at t = 0, so the start is pinned to 0. refOutExpo
// has the mirrored case at t = 1.
double refInExpo(double t) { return t == 0 ? 0 : std::pow(2, 10 * (t - 1)); }
double refOutExpo(double t) { return t == 1 ? 1 : 1 - std::pow(2, -10 * t); }
// Without the guard, t = 0 would give about -0.0005 instead of 0. At t = 0.5 the power is 1/32 and
// the sine is 0.5, so the result is -1/64: the curve dips below its start before it rises.
double refInElastic(double t) {
    if (t == 0 || t == 1) return t;
    const double p = 0.3, s = p / 4;
    return -(std::pow(2, 10 * (t - 1)) * std::sin((t - 1 - s) * 2 * std::numbers::pi / p));
}

struct NamedCurve {
    const char* name;
    double (*ref)(double);
};

// The empty name and "default" both stand for the quadratic ease-out. The curve test walks this
// table and refFor searches it, so an easing used in the frame-time cases needs a row here.
const NamedCurve kCurves[] = {
    {"linear", refLinear},         {"", refOutQuad},           {"default", refOutQuad},
    {"easeInQuart", refInQuart},   {"easeOutQuart", refOutQuart}, {"easeInExpo", refInExpo},
    {"easeOutExpo", refOutExpo},   {"easeInElastic", refInElastic},
};

// Gives null for a name missing from the table; the caller in the frame-time test calls the result
// unchecked.
double (*refFor(const std::string& name))(double) {
    for (const auto& c : kCurves)
        if (name == c.name) return c.ref;
    return nullptr;
}

struct Box {
    double x = 0;
    double y = 0;
};

// Both lambdas hold a reference to v, so v must outlive any frame that can still run the tween.
// Writing v directly between frames is visible to the getter, which the delayed start test relies
// on.
Tweener::Property prop(std::string name, double& v, double to) {
    return {std::move(name), [&v] { return v; }, [&v](double nv) { v = nv; }, to};
}

// A property of `v` that counts how often the tween reads and writes it.
Tweener::Property counted(double& v, double to, int& gets, int& sets) {
    return {"x", [&v, &gets] { ++gets; return v; }, [&v, &sets](double nv) { ++sets; v = nv; }, to};
}

// Linear is the default so that a mid-tween value is simply from + change * elapsed / duration.
Tweener::Options opts(double seconds, std::string easing = "linear", double delay = 0) {
    Tweener::Options o;
    o.seconds = seconds;
    o.easing = std::move(easing);
    o.delay = delay;
    return o;
}

}  // namespace

TEST(Easing, NamedCurvesMatchTheirReferences) {
    const double ts[] = {0, 0.01, 0.05, 0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9, 0.95, 0.99, 1};
    for (const auto& c : kCurves) {
        platform::EasingFn f = platform::findEasing(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        // The ends are compared exactly, not within a tolerance, since a tween has to land on its
        // precise target.
        EXPECT_EQ(f(0), 0.0) << c.name;
        EXPECT_EQ(f(1), 1.0) << c.name;
        for (double t : ts) EXPECT_NEAR(f(t), c.ref(t), 1e-12) << c.name << " at " << t;
    }
    // Worked by hand, as a check on the references themselves.
    struct Point {
        const char* name;
        double t, value;
    };
    const Point points[] = {
        {"easeOutQuart", 0.5, 0.9375}, {"easeInQuart", 0.5, 0.0625}, {"easeInExpo", 0.5, 1.0 / 32},
        {"easeOutExpo", 0.5, 31.0 / 32}, {"easeInElastic", 0.5, -1.0 / 64}, {"default", 0.5, 0.75},
    };
    for (const auto& p : points) EXPECT_NEAR(platform::findEasing(p.name)(p.t), p.value, 1e-12) << p.name;
}

TEST(Easing, UnknownNamesGiveNull) {
    // Lookup is case-sensitive and does not trim spaces.
    for (const char* name : {"EaseOutQuart", "easeoutquart", " linear", "bounce", "easeOutElastic"})
        EXPECT_EQ(platform::findEasing(name), nullptr) << name;
}

TEST(Tweener, FollowsTheCurveAtFrameTimesAndCompletesOnceWithTheExactValue) {
    struct Case {
        std::int64_t createdAt;
        double seconds;
        const char* easing;
        double from, to;
        std::int64_t completesAt;  // first frame at or past the end
    };
    // Completion falls on the first frame at or after creation plus duration: created at 10 with
    // 400 ms ends at 410, so the frame at 433 completes it. The zero-length case still waits for a
    // frame, going from 40 to 66.
    const Case cases[] = {
        {0, 0.4, "linear", 0, 100, 400},          {10, 0.4, "easeOutQuart", 20, 120, 433},
        {50, 1.0, "easeInExpo", -2, 0.3, 1066},    {20, 0.5, "easeInElastic", 0, 1, 533},
        {0, 0.3, "", 0, 10, 300},                 {40, 0, "linear", 3, 7, 66},
    };
    struct Sample {
        std::int64_t at;
        double x;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.easing) + " created at " + std::to_string(c.createdAt));
        Scheduler s;
        Tweener tw(s);
        s.advance(c.createdAt);
        Box b{c.from};
        std::vector<Sample> updates, completions;
        auto o = opts(c.seconds, c.easing);
        o.onUpdate = [&] { updates.push_back({s.now(), b.x}); };
        o.onComplete = [&] { completions.push_back({s.now(), b.x}); };
        tw.to(&b, {prop("x", b.x, c.to)}, o);
        EXPECT_TRUE(tw.isTweening(&b));
        s.advance(2000);

        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].at, c.completesAt);
        EXPECT_EQ(completions[0].x, c.to);
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.back().at, c.completesAt);
        EXPECT_EQ(updates.back().x, c.to);
        EXPECT_EQ(b.x, c.to);

        // Integer division finds the last frame at or before creation, and adding 1 makes the
        // first step strictly later. Creation at 50 gives 1 + 1 = 2, the frame at 66; creation at
        // 0 gives frame 1, not frame 0.
        const std::int64_t firstFrame = c.createdAt * Scheduler::kFrameRate / 1000 + 1;
        const double durationMs = c.seconds * 1000;
        auto ref = refFor(c.easing);
        // The last update is left out because its raw progress can pass 1, as in 423 / 400 for the
        // tween created at 10; its exact value is checked above. This also keeps the zero-length
        // case, whose single update is the last, from dividing by zero.
        for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
            EXPECT_EQ(updates[i].at, Scheduler::frameTime(firstFrame + static_cast<std::int64_t>(i)));
            const double t = static_cast<double>(updates[i].at - c.createdAt) / durationMs;
            EXPECT_NEAR(updates[i].x, c.from + (c.to - c.from) * ref(t), 1e-9) << "at " << updates[i].at;
        }
        EXPECT_FALSE(tw.isTweening(&b));
        EXPECT_EQ(tw.activeCount(), 0u);
    }
}

TEST(Tweener, UnknownEasingUsesTheDefaultAndIncompletePropertiesAreSkipped) {
    Scheduler s;
    Tweener tw(s);
    Box a, b;
    tw.to(&a, {prop("x", a.x, 100)}, opts(1, "noSuchCurve"));
    // The x property has an empty setter. It has to be passed over without stopping y, which
    // belongs to the same tween.
    tw.to(&b, {Tweener::Property{"x", [] { return 0.0; }, {}, 5}, prop("y", b.y, 10)}, opts(0.1));
    s.advanceFrame();
    // At 33 ms the quadratic ease-out gives about 6.49, where linear would give 3.3, so this tells
    // the fallback curve apart.
    EXPECT_NEAR(a.x, 100 * refOutQuad(0.033), 1e-9);
    s.advance(100);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 10);
}

TEST(Tweener, StartValuesAreReadWhenTheDelayEnds) {
    Scheduler s;
    Tweener tw(s);
    Box b;
    int gets = 0, sets = 0, completes = 0;
    auto o = opts(1, "linear", 0.5);
    o.onComplete = [&] { ++completes; };
    tw.to(&b, {counted(b.x, 100, gets, sets)}, o);
    EXPECT_TRUE(tw.isTweening(&b));
    EXPECT_EQ(tw.activeCount(), 1u);

    s.advance(300);
    // Changed during the delay, so a start value captured at creation would be 0 and the later
    // expectations would fail.
    b.x = 50;
    s.advance(200);  // the frame at 500 comes before the start
    // At 500 the delay has ended and the start value has been read once, but nothing is written
    // until the frame at 533. Progress counts from 500, hence 33 ms there and completion at
    // exactly 1500.
    EXPECT_EQ(gets, 1);
    EXPECT_EQ(sets, 0);
    EXPECT_EQ(b.x, 50);
    s.advanceFrame();
    EXPECT_NEAR(b.x, 50 + 50 * 0.033, 1e-9);
    s.advance(966);
    EXPECT_EQ(completes, 0);
    s.advance(1);
    EXPECT_EQ(b.x, 100);
    EXPECT_EQ(completes, 1);
}

TEST(Tweener, TakeoverMovesOnePropertyAndTheRestRunsOn) {
    Scheduler s;
    Tweener tw(s);
    Box a, other;
    int aWritesX = 0, ignored = 0, completeA = 0, completeB = 0, completeOther = 0;
    auto oa = opts(1);
    oa.onComplete = [&] { ++completeA; };
    tw.to(&a, {counted(a.x, 100, ignored, aWritesX), prop("y", a.y, 100)}, oa);
    auto oo = opts(1);
    oo.onComplete = [&] { ++completeOther; };
    tw.to(&other, {prop("x", other.x, 100)}, oo);

    s.advance(300);
    EXPECT_NEAR(a.x, 30, 1e-9);
    const int writesBefore = aWritesX;
    auto ob = opts(1);
    ob.onComplete = [&] { ++completeB; };
    tw.to(&a, {prop("x", a.x, -100)}, ob);
    EXPECT_EQ(tw.activeCount(), 3u);

    // Now at 1000. The older tween still completes once through y although it lost x, while the
    // newer one, started from 30 at 300, is 0.7 of the way to -100, at -61.
    s.advance(700);
    EXPECT_EQ(aWritesX, writesBefore);
    EXPECT_EQ(completeA, 1);
    EXPECT_EQ(a.y, 100);
    EXPECT_NEAR(a.x, 30 - 130 * 0.7, 1e-9);
    EXPECT_EQ(completeOther, 1);
    EXPECT_EQ(other.x, 100);
    EXPECT_EQ(completeB, 0);
    s.advance(300);
    EXPECT_EQ(completeB, 1);
    EXPECT_EQ(a.x, -100);
    EXPECT_EQ(completeA, 1);
}

TEST(Tweener, TakeoverAtCreationDropsATweenLeftEmptyWithoutCompleting) {
    struct Case {
        double olderDelay, newerDelay;
    };
    // Covers both tweens running, either one waiting, and both waiting. The older tween has x as
    // its sole property, so losing it leaves nothing to run.
    for (const Case c : {Case{0, 0}, Case{0.5, 0}, Case{0, 0.5}, Case{0.5, 0.5}}) {
        SCOPED_TRACE("delays " + std::to_string(c.olderDelay) + " / " + std::to_string(c.newerDelay));
        Scheduler s;
        Tweener tw(s);
        Box a;
        int gets = 0, olderWrites = 0, completeOlder = 0, completeNewer = 0;
        auto older = opts(1, "linear", c.olderDelay);
        older.onComplete = [&] { ++completeOlder; };
        tw.to(&a, {counted(a.x, 100, gets, olderWrites)}, older);
        s.advance(200);
        const int writesBefore = olderWrites;
        const double x0 = a.x;

        auto newer = opts(1, "linear", c.newerDelay);
        newer.onComplete = [&] { ++completeNewer; };
        tw.to(&a, {prop("x", a.x, -100)}, newer);
        // The count is already 1 before any time passes, even when the newer tween is delayed: the
        // takeover happens at creation, not when the delay ends.
        EXPECT_EQ(tw.activeCount(), 1u);
        // Nothing moves x while the newer one waits.
        s.advance(static_cast<std::int64_t>(c.newerDelay * 1000));
        EXPECT_EQ(a.x, x0);

        s.advance(1100);
        EXPECT_EQ(a.x, -100);
        EXPECT_EQ(completeNewer, 1);
        EXPECT_EQ(completeOlder, 0);
        EXPECT_EQ(olderWrites, writesBefore);
        EXPECT_EQ(tw.activeCount(), 0u);
    }
}

TEST(Tweener, AnonymousTweensTakeNothingOver) {
    Scheduler s;
    Tweener tw(s);
    Box p, q;
    int completes = 0;
    auto o = opts(0.2);
    o.onComplete = [&] { ++completes; };
    tw.to(nullptr, {prop("x", p.x, 1)}, o);
    tw.to(nullptr, {prop("x", q.x, 2)}, o);
    // A null target is not an identity: two tweens on it with the same property name coexist, and
    // killing by null leaves both running.
    EXPECT_FALSE(tw.isTweening(nullptr));
    tw.killTweensOf(nullptr);
    s.advance(200);
    EXPECT_EQ(completes, 2);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(q.x, 2);
}

TEST(Tweener, KillTweensOfAndKillStopWithoutNotices) {
    Scheduler s;
    Tweener tw(s);
    Box a, b;
    std::vector<std::string> completed;
    auto named = [&](const char* tag, double delay = 0) {
        auto o = opts(1, "linear", delay);
        o.onComplete = [&completed, tag] { completed.push_back(tag); };
        return o;
    };
    tw.to(&a, {prop("x", a.x, 100)}, named("ax"));
    tw.to(&a, {prop("y", a.y, 100)}, named("ay", 0.5));
    const auto bx = tw.to(&b, {prop("x", b.x, 100)}, named("bx"));
    tw.to(&b, {prop("y", b.y, 100)}, named("by"));
    s.advance(300);

    tw.killTweensOf(&a);
    EXPECT_FALSE(tw.isTweening(&a));
    EXPECT_EQ(tw.activeCount(), 2u);
    // Killing the same id twice, or an id that was never handed out, must be harmless and leave
    // "by" running.
    tw.kill(bx);
    tw.kill(bx);
    tw.kill(12345);
    EXPECT_TRUE(tw.isTweening(&b));
    EXPECT_EQ(tw.activeCount(), 1u);

    s.advance(2000);
    EXPECT_EQ(completed, std::vector<std::string>{"by"});
    EXPECT_NEAR(a.x, 30, 1e-9);
    EXPECT_EQ(a.y, 0);
    EXPECT_NEAR(b.x, 30, 1e-9);
    EXPECT_EQ(b.y, 100);
}

TEST(Tweener, ExpiredLifetimeDropsTheTweenSilently) {
    for (double delay : {0.0, 0.5}) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        Scheduler s;
        Tweener tw(s);
        Box a, kept;
        auto owner = std::make_shared<int>(0);
        auto keeper = std::make_shared<int>(0);
        int gets = 0, sets = 0, completes = 0;
        auto o = opts(1, "linear", delay);
        o.onComplete = [&] { ++completes; };
        o.lifetime = owner;
        tw.to(&a, {counted(a.x, 100, gets, sets)}, o);
        o.lifetime = keeper;
        tw.to(&kept, {prop("x", kept.x, 100)}, o);

        s.advance(300);
        const int setsBefore = sets;
        const double x0 = a.x;
        owner.reset();
        // Expiry shows in the queries at once, with no frame needed in between.
        EXPECT_FALSE(tw.isTweening(&a));
        EXPECT_EQ(tw.activeCount(), 1u);
        s.advance(2000);
        EXPECT_EQ(sets, setsBefore);
        EXPECT_EQ(a.x, x0);
        // With the delay, the owner goes at 300, before the start at 500, so the getter is never
        // called. Without it, the start value was read once.
        EXPECT_EQ(gets, delay > 0 ? 0 : 1);
        EXPECT_EQ(completes, 1);  // only the kept one
        EXPECT_EQ(kept.x, 100);
    }
}

TEST(Tweener, DelayedCallFiresOnTimeUnlessItsLifetimeEnded) {
    Scheduler s;
    Tweener tw(s);
    s.advance(10);
    std::vector<std::int64_t> fired;
    tw.delayedCall(0.25, [&] { fired.push_back(s.now()); });
    auto owner = std::make_shared<int>(0);
    tw.delayedCall(0.1, [&] { fired.push_back(-1); }, owner);
    owner.reset();
    tw.delayedCall(0, [&] {
        fired.push_back(s.now());
        tw.delayedCall(0.005, [&] { fired.push_back(s.now()); });
    });
    s.advance(1000);
    // Delayed calls keep their own times and are not rounded up to a frame: 10 + 0, then 10 + 5
    // for the nested call, then 10 + 250. The -1 is absent because its owner was released before
    // it came due.
    EXPECT_EQ(fired, (std::vector<std::int64_t>{10, 15, 260}));
}

// Gathers callbacks from several tweens in one log, "u" plus a tag for an update and "c" plus a
// tag for a completion. The scheduler is declared before the tweener because the tweener is
// constructed from it.
class TweenerReentry : public ::testing::Test {
protected:
    Tweener::Options logged(double seconds, const std::string& tag) {
        auto o = opts(seconds);
        o.onUpdate = [this, tag] { log.push_back("u" + tag); };
        o.onComplete = [this, tag] { log.push_back("c" + tag); };
        return o;
    }
    using Log = std::vector<std::string>;

    Scheduler s;
    Tweener tw{s};
    Box a, b, c;
    Log log;
};

TEST_F(TweenerReentry, CompletionKillsItsTargetAndLaterTweensAndChainsANewOne) {
    // Captured by reference and filled in after the callback is written, so the callback sees the
    // real id when it runs.
    Tweener::TweenId later = 0;
    auto oa = logged(0.1, "A");
    oa.onComplete = [&] {
        log.push_back("cA");
        tw.killTweensOf(&a);  // includes the one completing and the one on a.y
        tw.kill(later);
        tw.to(&a, {prop("x", a.x, 0)}, logged(0.1, "C"));
    };
    tw.to(&a, {prop("x", a.x, 100)}, oa);
    tw.to(&a, {prop("y", a.y, 100)}, logged(1, "Y"));
    later = tw.to(&b, {prop("x", b.x, 100)}, logged(0.1, "B"));

    s.advance(100);
    // Tweens step in creation order. In the frame at 100, A completes first and kills Y and B
    // before their turn, so those two keep their values from 66 ms. C, created in that frame,
    // waits for the next one.
    EXPECT_EQ(log, (Log{"uA", "uY", "uB", "uA", "uY", "uB", "uA", "cA"}));
    EXPECT_EQ(a.x, 100);
    EXPECT_NEAR(b.x, 66, 1e-9);
    EXPECT_NEAR(a.y, 6.6, 1e-9);
    EXPECT_EQ(tw.activeCount(), 1u);

    log.clear();
    s.advance(1000);
    EXPECT_EQ(log, (Log{"uC", "uC", "uC", "cC"}));
    EXPECT_EQ(a.x, 0);
    EXPECT_NEAR(a.y, 6.6, 1e-9);
}

TEST_F(TweenerReentry, UpdateKillsALaterTweenAndThenItselfOnItsFinalStep) {
    Tweener::TweenId self = 0, later = 0;
    auto oa = logged(0.1, "A");
    oa.onUpdate = [&] {
        log.push_back("uA");
        tw.kill(later);
        // The value is written before onUpdate runs, so the final step already shows 100 here.
        // Killing itself at this point suppresses the completion, which is why the log has no
        // "cA".
        if (a.x == 100) tw.kill(self);
    };
    self = tw.to(&a, {prop("x", a.x, 100)}, oa);
    later = tw.to(&b, {prop("x", b.x, 100)}, logged(0.1, "B"));
    tw.to(&c, {prop("x", c.x, 100)}, logged(0.1, "D"));

    s.advance(1000);
    EXPECT_EQ(log, (Log{"uA", "uD", "uA", "uD", "uA", "uD", "cD"}));
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(c.x, 100);
    EXPECT_EQ(tw.activeCount(), 0u);
}

TEST_F(TweenerReentry, UpdateTakesOverItsOwnPropertyAndStartsTweensThatWaitForTheNextFrame) {
    bool first = true;
    auto oa = logged(1, "A");
    oa.onUpdate = [&] {
        log.push_back("uA");
        if (!first) return;
        first = false;
        tw.to(&a, {prop("x", a.x, -100)}, logged(0.1, "N"));
        tw.to(&b, {prop("x", b.x, 50)}, logged(0.1, "M"));
        // If this call were honoured, N and M would step inside the current frame, and the log
        // would hold more than one "uA".
        tw.update();  // nested: ignored
    };
    tw.to(&a, {prop("x", a.x, 100)}, oa);

    s.advanceFrame();
    EXPECT_EQ(log, (Log{"uA"}));
    EXPECT_NEAR(a.x, 3.3, 1e-9);
    EXPECT_EQ(b.x, 0);
    // N and M remain; A lost its sole property to N and is gone without a "cA".
    EXPECT_EQ(tw.activeCount(), 2u);

    s.advance(1000);
    // Both start at 33 and end at 133, so they step at 66, 100 and 133. A completion directly
    // follows its own tween's last update, ahead of the next tween's step.
    EXPECT_EQ(log, (Log{"uA", "uN", "uM", "uN", "uM", "uN", "cN", "uM", "cM"}));
    EXPECT_EQ(a.x, -100);
    EXPECT_EQ(b.x, 50);
}

TEST_F(TweenerReentry, DestroyingTheTweenerFromACallbackStopsEverything) {
    auto own = std::make_unique<Tweener>(s);
    auto oa = logged(0.1, "A");
    oa.onComplete = [&] {
        log.push_back("cA");
        // Destroys the tweener while it is still stepping its tweens, so the rest of that frame
        // must not go on to B.
        own.reset();
    };
    own->to(&a, {prop("x", a.x, 100)}, oa);
    own->to(&b, {prop("x", b.x, 100)}, logged(0.1, "B"));
    auto delayed = logged(0.1, "C");
    delayed.delay = 0.5;
    own->to(&c, {prop("x", c.x, 100)}, delayed);
    own->delayedCall(0.3, [&] { log.push_back("call"); });

    // The scheduler outlives the tweener and keeps running well past 300 and 500, when the delayed
    // call and C's start would have come due. Neither may happen.
    s.advance(2000);
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(log, (Log{"uA", "uB", "uA", "uB", "uA", "cA"}));
    EXPECT_NEAR(b.x, 66, 1e-9);
    EXPECT_EQ(c.x, 0);
}
