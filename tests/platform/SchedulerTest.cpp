/*
 * Drives the virtual-time scheduler, and the clock built on it, through advance(), so no test
 * waits for real time. Callbacks record what ran and often the now() they saw, which pins both the
 * order of firing and its moment. The last test shows the device clock moving along with the
 * scheduler it was given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/time/DeviceClock.h"
#include "platform/time/Scheduler.h"

using platform::Scheduler;

TEST(Scheduler, TimersFireAtDueTimeTiesInOrderSet) {
    Scheduler s;
    std::vector<std::string> log;
    // Reads now() inside the callback: one advance(99) must still log a@50, so time has to stand
    // at a timer's due time while it runs.
    auto at = [&](const char* what) { return [&log, &s, what] { log.push_back(std::string(what) + "@" + std::to_string(s.now())); }; };
    s.setTimeout(100, at("b"));
    s.setTimeout(50, at("a"));
    s.setTimeout(100, at("c"));
    s.setTimeout(0, at("z"));
    s.advance(99);
    EXPECT_EQ(log, (std::vector<std::string>{"z@0", "a@50"}));
    s.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"z@0", "a@50", "b@100", "c@100"}));
    EXPECT_EQ(s.now(), 100);
}

TEST(Scheduler, TimerSetInsideCallbackFiresOnlyWhenDue) {
    Scheduler s;
    std::vector<std::int64_t> fired;
    s.setTimeout(10, [&] {
        s.setTimeout(5, [&] { fired.push_back(s.now()); });
        // A zero delay set at 10 is due at 10 and runs within the same advance; the 5 ms one waits
        // for 15.
        s.setTimeout(0, [&] { fired.push_back(s.now()); });
    });
    s.advance(12);
    EXPECT_EQ(fired, (std::vector<std::int64_t>{10}));
    s.advance(3);
    EXPECT_EQ(fired, (std::vector<std::int64_t>{10, 15}));
}

TEST(Scheduler, RepeatingCancelAndLifetime) {
    Scheduler s;
    int ticks = 0, guarded = 0;
    auto id = s.setInterval(1000, [&] { ++ticks; });
    auto owner = std::make_shared<int>(0);
    s.setTimeout(500, [&] { ++guarded; }, owner);
    // With its owner gone before 500 ms the callback is skipped, so the scheduler must not keep
    // the owner alive itself.
    owner.reset();
    s.advance(3500);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(guarded, 0);
    s.cancel(id);
    EXPECT_FALSE(s.pending(id));
    s.advance(5000);
    EXPECT_EQ(ticks, 3);
}

TEST(Scheduler, FramesAtThirtyPerSecondBeforeTimersOfTheSameInstant) {
    Scheduler s;
    std::vector<std::string> log;
    s.onFrame([&] { log.push_back("f" + std::to_string(s.frameCount())); });
    s.setTimeout(100, [&] { log.push_back("t"); });
    s.advance(100);
    // Frames at 33, 66 and 100 ms; the frame at 100 comes first.
    EXPECT_EQ(log, (std::vector<std::string>{"f1", "f2", "f3", "t"}));
    s.advance(900);
    EXPECT_EQ(s.frameCount(), 30);
}

TEST(DeviceClock, FollowsSchedulerAndCanBeSetAndMoved) {
    Scheduler s;
    platform::DeviceClock c(s);
    ASSERT_TRUE(c.setLocalIso("2026-12-23T18:59:50"));
    EXPECT_EQ(c.localHour(), 18);
    s.advance(10000);
    EXPECT_EQ(c.localIso(), "2026-12-23T19:00:00");
    EXPECT_EQ(c.localHour(), 19);
    c.moveBy(-3600 * 1000);
    EXPECT_EQ(c.localIso(), "2026-12-23T18:00:00");
    // Refused in turn: no T separator, a day February lacks, hour 24, no date at all.
    for (const char* bad : {"2026-12-23 18:00:00", "2026-02-31T10:00:00", "2026-12-23T24:00:00", "x"})
        EXPECT_FALSE(c.setLocalIso(bad)) << bad;
}
