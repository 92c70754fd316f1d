/*
 * Drives an HourChecker over a real clock and scheduler on virtual time and checks how it turns
 * the local hour into day or night. Tests set the clock, let init() take the first daytime, then
 * either call setDaytime() directly or advance the scheduler so that polling does the work.
 * Announcements land in `heard` through listen(), stamped with virtual time, and
 * Config::CURRENT_DAYTIME is the shared result. That value is static, so TearDown resets it, and a
 * checker must be destroyed before the clock moves on for another case.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pimko/Config.h"
#include "pimko/utils/HourChecker.h"
#include "pimko/utils/Storage.h"
#include "platform/Context.h"
#include "platform/time/DeviceClock.h"

namespace fs = std::filesystem;
using pimko::Config;
using pimko::HourChecker;

namespace {

// The process id and the counter give each call its own path, and remove_all clears what an
// earlier process with the same id may have left. The directory itself is not created here.
fs::path freshDir() {
    static int n = 0;
    fs::path d = fs::temp_directory_path() / ("pimko-hour-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(d);
    return d;
}

// A date without a daylight-saving change in the usual time zones.
std::string at(const std::string& time) { return "2024-03-05T" + time; }

// A time that cannot be parsed fails the test but still returns 0, so the caller runs on.
std::int64_t epochOf(const std::string& time) {
    auto ms = platform::DeviceClock::parseLocalIso(at(time));
    EXPECT_TRUE(ms.has_value()) << time;
    return ms.value_or(0);
}

class HourCheckerTest : public ::testing::Test {
protected:
    ~HourCheckerTest() override { fs::remove_all(dir); }
    void TearDown() override {
        pimko::Storage::release();
        Config::reset();
    }

    // ASSERT leaves only this helper; the calling test goes on after a failure.
    void setClock(const std::string& time) { ASSERT_TRUE(ctx.clock().setLocalIso(at(time))) << time; }

    // Records the virtual time and the daytime of each announcement.
    struct Heard {
        std::int64_t when;
        int daytime;
    };
    std::vector<Heard> heard;
    // The listener sits on the checker itself, so it goes away with it and a new checker starts
    // with none.
    void listen(HourChecker& c) {
        c.addEventListener(Config::DATETIME_CHANGED, [this](platform::Event& e) {
            EXPECT_EQ(e.type, "datetimeChanged");
            heard.push_back({ctx.scheduler().now(), Config::CURRENT_DAYTIME});
        });
    }

    // Must stay above ctx: members are initialised in order of declaration, and the context
    // options take this path.
    fs::path dir = freshDir();
    platform::Context ctx{platform::Context::Options{PIMKO_ASSET_DIR, dir, 1280, 720, 1}};
};

// The rows sit on both sides of each edge: 06:59:59 is night and 07:00:00 day, 18:59:59 is day and
// 19:00:00 night. Hours 7 to 18 are day.
const struct HourRow {
    const char* time;
    int hour;
    int daytime;
} kHours[] = {
    {"00:00:00", 0, Config::NIGHT},  {"06:59:00", 6, Config::NIGHT}, {"06:59:59", 6, Config::NIGHT},
    {"07:00:00", 7, Config::DAY},    {"12:00:00", 12, Config::DAY},  {"18:59:00", 18, Config::DAY},
    {"18:59:59", 18, Config::DAY},   {"19:00:00", 19, Config::NIGHT}, {"23:59:59", 23, Config::NIGHT},
};

TEST_F(HourCheckerTest, DaytimeFollowsTheLocalHour) {
    HourChecker checker;
    listen(checker);
    for (const HourRow& r : kHours) {
        SCOPED_TRACE(r.time);
        setClock(r.time);
        // Starting from the opposite value makes a call that sets nothing fail.
        const int other = r.daytime == Config::DAY ? Config::NIGHT : Config::DAY;

        Config::CURRENT_DAYTIME = other;
        EXPECT_EQ(checker.checkDaytime(), r.daytime);
        EXPECT_EQ(Config::CURRENT_DAYTIME, other);  // checking changes nothing

        heard.clear();
        checker.init();
        EXPECT_EQ(Config::CURRENT_DAYTIME, r.daytime);
        EXPECT_TRUE(heard.empty());  // init is silent

        Config::CURRENT_DAYTIME = other;
        EXPECT_EQ(checker.setDaytime(false), r.hour);
        EXPECT_EQ(Config::CURRENT_DAYTIME, r.daytime);
        EXPECT_TRUE(heard.empty());

        Config::CURRENT_DAYTIME = other;
        EXPECT_EQ(checker.setDaytime(), r.hour);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].daytime, r.daytime);  // set before listeners hear it
    }
}

// A direct call announces each time, unlike a poll, which speaks only when the daytime differs.
// init() adds nothing, so two calls give exactly two events.
TEST_F(HourCheckerTest, SetDaytimeAnnouncesEvenWithoutAChange) {
    setClock("12:00:00");
    HourChecker checker;
    listen(checker);
    checker.init();
    checker.setDaytime();
    checker.setDaytime();
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(Config::CURRENT_DAYTIME, Config::DAY);
}

// The clock is `before` ms short of the hour when the checker starts; the
// change is heard at the first poll at or after the turn.
TEST_F(HourCheckerTest, TheTurnIsHeardAtTheFirstPollAfterIt) {
    const std::int64_t befores[] = {1, 4000, 9999, 10000, 10001, 25000, 59999};
    const struct {
        const char* turn;
        int after;
    } turns[] = {{"07:00:00", Config::DAY}, {"19:00:00", Config::NIGHT}};
    for (const auto& t : turns) {
        for (std::int64_t before : befores) {
            SCOPED_TRACE(std::string(t.turn) + " minus " + std::to_string(before) + " ms");
            ctx.clock().setEpochMs(epochOf(t.turn) - before);
            // Virtual time runs on through all the rounds, so times are measured from here.
            const std::int64_t start = ctx.scheduler().now();
            heard.clear();
            {
                // The inner block destroys the checker before the next round sets the clock back;
                // otherwise its polls would add to `heard`.
                HourChecker checker;
                listen(checker);
                checker.init();
                EXPECT_NE(Config::CURRENT_DAYTIME, t.after);
                // Running two intervals past the turn leaves room for at least one further poll,
                // which must stay silent.
                ctx.scheduler().advance(before + 2 * HourChecker::POLL_INTERVAL);
            }
            // Rounds `before` up to a whole number of intervals. With an interval of 10000, 10000
            // gives 10000 and 10001 gives 20000.
            const std::int64_t poll = (before + HourChecker::POLL_INTERVAL - 1) / HourChecker::POLL_INTERVAL *
                                      HourChecker::POLL_INTERVAL;
            ASSERT_EQ(heard.size(), 1u);  // later polls find no difference
            EXPECT_EQ(heard[0].when - start, poll);
            EXPECT_LT(heard[0].when - start - before, HourChecker::POLL_INTERVAL);
            EXPECT_EQ(heard[0].daytime, t.after);
            EXPECT_EQ(Config::CURRENT_DAYTIME, t.after);
        }
    }
}

TEST_F(HourCheckerTest, AClockSetAcrossTheHourIsHeardAtTheNextPoll) {
    const struct {
        const char* from;
        const char* to;
        int after;  // -1: nothing to hear
    } rows[] = {
        {"12:00:00", "19:00:30", Config::NIGHT},  // forward into the night
        {"05:00:00", "07:30:00", Config::DAY},    // forward into the day
        {"20:00:00", "18:00:00", Config::DAY},    // set back into the day
        {"20:00:00", "06:00:00", -1},             // still night, next morning
        {"08:00:00", "18:58:00", -1},             // still day
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
        setClock(r.from);
        heard.clear();
        HourChecker checker;
        listen(checker);
        checker.init();
        const int initial = Config::CURRENT_DAYTIME;
        const std::int64_t start = ctx.scheduler().now();
        // Puts the clock change between two polls, so the first poll after it is still one full
        // interval from the start.
        ctx.scheduler().advance(3000);
        setClock(r.to);
        ctx.scheduler().advance(HourChecker::POLL_INTERVAL * 3);
        if (r.after < 0) {
            EXPECT_TRUE(heard.empty());
            EXPECT_EQ(Config::CURRENT_DAYTIME, initial);
        } else {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].when - start, HourChecker::POLL_INTERVAL);
            EXPECT_EQ(Config::CURRENT_DAYTIME, r.after);
        }
    }
}

TEST_F(HourCheckerTest, PollsInEveryStateUntilDestroyed) {
    setClock("18:00:00");
    // Held by pointer so that the test can destroy it while the scheduler lives on.
    auto checker = std::make_unique<HourChecker>();
    listen(*checker);
    checker->init();
    ctx.scheduler().advance(3600000);  // 19:00 turns during this hour of polls
    ASSERT_EQ(heard.size(), 1u);
    // Virtual time began at 0, so the poll exactly one hour in reads 19:00:00 and already counts
    // as night.
    EXPECT_EQ(heard[0].when, 3600000);
    checker.reset();
    // A daytime hour while the flag says night: a poll still running would flip the flag and be
    // heard.
    setClock("10:00:00");
    ctx.scheduler().advance(5 * HourChecker::POLL_INTERVAL);  // no poll reaches the freed object
    EXPECT_EQ(Config::CURRENT_DAYTIME, Config::NIGHT);
    EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
