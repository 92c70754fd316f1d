/*
 * Holds the game's limits, scores and letter choices as static members of a type that cannot be
 * instantiated.
 */
#pragma once
#include <string_view>
#include <vector>

#include "pimko/Screen.h"

namespace pimko::jumper {

// The jumper game's fixed settings.
struct JumperConfig {
    JumperConfig() = delete;
    static constexpr int maxPoints = 32;
    static constexpr double pointOk = 1;
    static constexpr int pointWrong = 1;
    static constexpr int maxTime = 180;  // seconds of a game
    static constexpr std::string_view CLOUD_LETTER = "P";
    static constexpr std::string_view ROCKET_LETTER = "Z";
    static constexpr std::string_view KITE_LETTER = "M";
    // Each row starts one above the second number of the row before, running from 0 to 100 without
    // gaps.
    static inline const std::vector<PointScaleRow> pointScale = {
        {0, 15, 0.02}, {16, 30, 0.04}, {31, 45, 0.07}, {46, 60, 0.09}, {61, 75, 0.12}, {76, 100, 0.15}};
};

}  // namespace pimko::jumper
