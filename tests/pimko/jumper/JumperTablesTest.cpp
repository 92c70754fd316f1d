/*
 * Checks the jumper's constant tables without starting a game: the alphabet and its letter
 * records, then the score bands that turn points into a progress increment. The world tests lean
 * on the same order and values.
 */
#include <gtest/gtest.h>

#include <set>

#include "pimko/screens/jumper/JumperConfig.h"
#include "pimko/screens/jumper/LettersData.h"

namespace pimko::jumper {

TEST(LettersDataTest, PolishAlphabetWithObstacleLettersInPlace) {
    std::set<std::string_view> seen(LettersData::alphabet.begin(), LettersData::alphabet.end());
    // The set drops repeats, so a duplicated letter cannot make up for a missing one.
    EXPECT_EQ(seen.size(), 32u);
    for (auto foreign : {"Q", "V", "X"}) EXPECT_EQ(LettersData::indexOf(foreign), -1) << foreign;
    // Indices count from 0 and letter i stands on platform i + 1, so 16, 21 and 29 mean platforms
    // 17, 22 and 30.
    EXPECT_EQ(LettersData::indexOf(JumperConfig::KITE_LETTER), 16);
    EXPECT_EQ(LettersData::indexOf(JumperConfig::CLOUD_LETTER), 21);
    EXPECT_EQ(LettersData::indexOf(JumperConfig::ROCKET_LETTER), 29);
    EXPECT_EQ(LettersData::alphabet.front(), "A");
    EXPECT_EQ(LettersData::alphabet.back(), "Ż");
}

TEST(LettersDataTest, EveryLetterHasItsColour) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"A", 0x78A648}, {"Ą", 0x4697DB}, {"Ł", 0xBA6A3F}, {"Ó", 0x45AE1F}, {"Ź", 0xDD950A}, {"Ż", 0xC96E3A}};
    for (auto [letter, color] : cases) {
        const LetterRecord* r = LettersData::find(letter);
        // A fatal assert, because r is dereferenced next.
        ASSERT_NE(r, nullptr) << letter;
        EXPECT_EQ(r->color, color) << letter;
    }
    for (auto letter : LettersData::alphabet) {
        const LetterRecord* r = LettersData::find(letter);
        ASSERT_NE(r, nullptr) << letter;
        EXPECT_FALSE(r->name.empty()) << letter;
    }
    EXPECT_EQ(LettersData::find("Q"), nullptr);
}

TEST(JumperConfigTest, PointScaleCoversEveryPercentOnce) {
    for (int percent = 0; percent <= 100; ++percent) {
        int rows = 0;
        // Both bounds are inclusive: a percent in a gap counts 0 rows, one shared by two
        // neighbours counts 2.
        for (const auto& row : JumperConfig::pointScale) rows += row.min <= percent && percent <= row.max;
        EXPECT_EQ(rows, 1) << percent;
    }
    // 20 and 24 earn the same step; 31 is the score when the last letter ends the game.
    const std::pair<int, double> points[] = {{4, 0.02}, {5, 0.04}, {12, 0.07}, {20, 0.12}, {24, 0.12}, {31, 0.15}};
    for (auto [p, add] : points)
        EXPECT_DOUBLE_EQ(progressIncrement(p, JumperConfig::maxPoints, JumperConfig::pointScale), add) << p;
}

}  // namespace pimko::jumper
