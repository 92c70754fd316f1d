#pragma once
#include <string>
#include <vector>

#include "pimko/Screen.h"

namespace pimko::catcher {

// One thing that can fall: its picture and outline share the name; `ok`
// tells a right ingredient from a wrong one. The size is the picture's, in
// design pixels.
struct IngredientEntry {
    int id;
    std::string name;
    bool ok;
    int width, height;
};

// The catcher game's fixed settings.
struct CookConfig {
    CookConfig() = delete;
    static constexpr double maxPoints = 20;
    static constexpr double pointOk = 0.5;
    static constexpr double pointWrong = 0.2;
    static constexpr int maxTime = 60;  // seconds of a game
    static inline const std::vector<PointScaleRow> pointScale = {
        {0, 15, 0.02}, {16, 30, 0.04}, {31, 45, 0.07}, {46, 60, 0.09}, {61, 75, 0.12}, {76, 100, 0.15}};
    static inline const std::vector<IngredientEntry> ingredients = {
        {1, "banana", true, 132, 88},     {2, "butter", true, 96, 80},    {3, "cucumber", true, 140, 56},
        {4, "egg", true, 70, 62},         {5, "eggplant", true, 134, 50}, {6, "grapefruit", true, 78, 76},
        {7, "ham", true, 110, 80},        {8, "icecream", true, 62, 128}, {9, "kiwi", true, 74, 58},
        {10, "onion", true, 88, 62},      {11, "orange", true, 76, 76},   {12, "salt", false, 32, 84},
        {13, "shoe", false, 92, 145},     {14, "spoon", false, 80, 118},  {15, "tomato", true, 80, 74},
    };
};

}  // namespace pimko::catcher
