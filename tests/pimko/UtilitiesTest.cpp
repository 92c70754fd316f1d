// Clock text, random draws, array picks and debug dumps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pimko/toolkit/utils/Formatter.h"
#include "pimko/toolkit/utils/MathExtended.h"
#include "pimko/toolkit/utils/Trace.h"
#include "pimko/toolkit/utils/Utilities.h"
#include "platform/Context.h"

namespace {

using pimko::Formatter;
using pimko::MathExtended;
using pimko::Utilities;

// One input with the text expected from each formatter; the two texts are the same below one hour.
struct ClockCase {
    int seconds;
    const char* mmss;
    const char* hhmmss;
};

// The formatters part at 3600 seconds. The MMSS form drops whole hours, while the HHMMSS form adds
// an hour field only once there is an hour to show: 3725 is 1 * 3600 + 2 * 60 + 5, so it gives
// "02:05" and "01:02:05".
TEST(Formatter, ClockText) {
    const ClockCase cases[] = {
        {0, "00:00", "00:00"},
        {5, "00:05", "00:05"},
        {59, "00:59", "00:59"},
        {60, "01:00", "01:00"},
        {180, "03:00", "03:00"},
        {3599, "59:59", "59:59"},
        {3600, "00:00", "01:00:00"},
        {3725, "02:05", "01:02:05"},
        // Hours past two digits keep all their digits.
        {100 * 3600 + 1, "00:01", "100:00:01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Formatter::convertToMMSS(c.seconds), c.mmss);
        EXPECT_EQ(Formatter::convertToHHMMSS(c.seconds), c.hhmmss);
    }
}

// The value comes first and the whole second, in both directions. Results are not capped at 100:
// 30 of 20 is 150.
TEST(MathExtended, Percentages) {
    EXPECT_DOUBLE_EQ(MathExtended::numberToPercent(5, 20), 25);
    EXPECT_DOUBLE_EQ(MathExtended::numberToPercent(20, 20), 100);
    EXPECT_DOUBLE_EQ(MathExtended::numberToPercent(30, 20), 150);
    EXPECT_DOUBLE_EQ(MathExtended::percentToNumber(25, 20), 5);
    EXPECT_DOUBLE_EQ(MathExtended::percentToNumber(0, 20), 0);
    // 7 / 60 has no exact binary form, so the round trip is compared with the few-ulp tolerance of
    // EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(MathExtended::percentToNumber(MathExtended::numberToPercent(7, 60), 60), 7);
}

// The draws take no generator argument; their sequence follows the seed of the live context. The
// fixture is rebuilt for each test, so each one starts from seed 1234 whatever ran before it.
class RandomDraws : public ::testing::Test {
protected:
    static platform::Context::Options options(std::uint32_t seed) {
        return platform::Context::Options{PIMKO_ASSET_DIR, "", 1280, 720, seed};
    }
    std::unique_ptr<platform::Context> ctx = std::make_unique<platform::Context>(options(1234));
};

TEST_F(RandomDraws, DieRollIsUniformOverItsBounds) {
    constexpr int kDraws = 6000;
    std::map<double, int> counts;
    for (int i = 0; i < kDraws; ++i) counts[MathExtended::randRange(1, 6)]++;

    // Must hold before the sum below, which visits only values that were drawn: a missing face
    // would add nothing to it. The map is ordered, so its first and last keys are the extremes.
    ASSERT_EQ(counts.size(), 6u) << "a value outside 1..6 or a missing face";
    EXPECT_EQ(counts.begin()->first, 1);
    EXPECT_EQ(counts.rbegin()->first, 6);
    double chi2 = 0;
    const double expected = kDraws / 6.0;
    for (auto [value, n] : counts) {
        EXPECT_EQ(value, std::floor(value));
        // With 1000 expected per face, a face drawn 1050 times adds 50 * 50 / 1000 = 2.5.
        chi2 += (n - expected) * (n - expected) / expected;
    }
    // Five degrees of freedom: 20.5 is the 0.1% tail.
    EXPECT_LT(chi2, 20.5);
}

TEST_F(RandomDraws, EqualBoundsAlwaysGiveThatBound) {
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(MathExtended::randRange(0, 0), 0);
        EXPECT_EQ(MathExtended::randRange(-3, -3), -3);
    }
}

TEST_F(RandomDraws, FractionalBoundsAddWholeNumbersToMin) {
    // 0.5 + {0, 1, 2}: the last one lies past max by less than 1.
    std::map<double, int> counts;
    for (int i = 0; i < 600; ++i) counts[MathExtended::randRange(0.5, 2)]++;
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts.begin()->first, 0.5);
    EXPECT_EQ(counts.rbegin()->first, 2.5);
}

TEST_F(RandomDraws, SameSeedGivesSameSequence) {
    std::vector<double> first, second;
    for (int i = 0; i < 50; ++i) first.push_back(MathExtended::randRange(0, 1000));
    // Destroys the old context before the next is built; assignment alone would construct the new
    // one while the old still lived.
    ctx.reset();
    ctx = std::make_unique<platform::Context>(options(1234));
    for (int i = 0; i < 50; ++i) second.push_back(MathExtended::randRange(0, 1000));
    EXPECT_EQ(first, second);

    ctx.reset();
    ctx = std::make_unique<platform::Context>(options(99));
    std::vector<double> other;
    for (int i = 0; i < 50; ++i) other.push_back(MathExtended::randRange(0, 1000));
    EXPECT_NE(first, other);
}

TEST_F(RandomDraws, DrawFromArray) {
    const std::vector<std::string> one{"only"};
    // An empty optional never equals a value, so this also proves that something was drawn.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Utilities::drawFromArray(one), "only");

    EXPECT_FALSE(Utilities::drawFromArray(std::vector<int>{}).has_value());

    const std::vector<int> three{10, 20, 30};
    std::map<int, int> seen;
    for (int i = 0; i < 300; ++i) {
        auto v = Utilities::drawFromArray(three);
        ASSERT_TRUE(v.has_value());
        seen[*v]++;
    }
    EXPECT_EQ(seen.size(), 3u);
    for (auto [v, n] : seen) {
        // The standard deviation is about 8, so a margin of 40 is nearly five of them.
        EXPECT_GT(n, 60) << v;  // expected 100 each
        EXPECT_LT(n, 140) << v;
    }
    EXPECT_EQ(three, (std::vector<int>{10, 20, 30}));
}

TEST(Utilities, CopyArrayIsShallowAndIndependent) {
    std::vector<std::shared_ptr<int>> original{std::make_shared<int>(1), std::make_shared<int>(2)};
    auto copy = Utilities::copyArray(original);
    // Comparing shared_ptr elements compares addresses, so this shows the same objects and not
    // just equal numbers.
    ASSERT_EQ(copy, original);  // same elements, same order

    *copy[0] = 5;  // elements are shared
    EXPECT_EQ(*original[0], 5);
    copy.pop_back();  // the arrays are not
    EXPECT_EQ(original.size(), 2u);

    EXPECT_TRUE(Utilities::copyArray(std::vector<int>{}).empty());
}

// The lines are joined with no separator, so the adjacent literals form one string. Each nesting
// level adds a tab, and array elements are listed by index. In the initializer, pairs led by a
// string become object members, while {true, nullptr} stays an array.
TEST(Trace, LinesFollowNestingAndLevel) {
    const nlohmann::json value = {{"a", 1}, {"b", {{"c", "x"}, {"d", {true, nullptr}}}}};
    EXPECT_EQ(pimko::Trace::traceObjectToString(value),
              "a: 1"
              "b: [object]"
              "\tc: x"
              "\td: [array]"
              "\t\t0: true"
              "\t\t1: null");
    // The second argument is the starting depth, here two tabs.
    EXPECT_EQ(pimko::Trace::traceObjectToString({{"k", 2.5}}, 2), "\t\tk: 2.5");
    // A plain value has no properties to list.
    EXPECT_EQ(pimko::Trace::traceObjectToString(42), "");
    EXPECT_EQ(pimko::Trace::traceObjectToString(nlohmann::json::object()), "");
}

// Unlike the string form, each line written to stderr ends in a newline. Capture has to start
// before the call, and reading the text ends it.
TEST(Trace, ObjectWritesOneLinePerProperty) {
    const nlohmann::json value = {{"a", 1}, {"b", {{"c", "x"}}}};
    testing::internal::CaptureStderr();
    pimko::Trace::object(value, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\ta: 1\n\tb: [object]\n\t\tc: x\n");
}

}  // namespace
