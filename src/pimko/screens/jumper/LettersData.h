#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace pimko::jumper {

// One letter of the alphabet: a word for it and the colour it is drawn in.
struct LetterRecord {
    std::string_view letter;
    std::string_view name;
    std::uint32_t color;  // 0xRRGGBB
};

// The Polish alphabet in its order, each letter with its colour.
struct LettersData {
    LettersData() = delete;
    static constexpr int COUNT = 32;
    static const std::array<std::string_view, COUNT> alphabet;
    static const std::array<LetterRecord, COUNT> data;

    // Position of a letter in the alphabet, or -1.
    static int indexOf(std::string_view letter);
    // The record of a letter, or nullptr for one outside the alphabet.
    static const LetterRecord* find(std::string_view letter);
};

}  // namespace pimko::jumper
