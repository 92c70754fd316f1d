/*
 * Keeps one table of letters with their words and colours, and derives the plain alphabet and both
 * lookups from it. A lookup scans the table in order, so a letter's position in the table is also
 * its index in the alphabet.
 */
#include "pimko/screens/jumper/LettersData.h"

namespace pimko::jumper {

const std::array<LetterRecord, LettersData::COUNT> LettersData::data = {{
    {"A", "arbuz", 0x78A648},   {"Ą", "wąż", 0x4697DB},      {"B", "banan", 0xC2282C},
    {"C", "cytryna", 0xC07051}, {"Ć", "ćma", 0xAB50C5},      {"D", "dom", 0xAB6E45},
    {"E", "ekran", 0xE58C38},   {"Ę", "gęś", 0xD17A87},      {"F", "foka", 0xE22D62},
    {"G", "gruszka", 0xD7993D}, {"H", "herbata", 0xBF3729},  {"I", "igła", 0x7BAB11},
    {"J", "jabłko", 0xD47F20},  {"K", "kot", 0xDFAD15},      {"L", "lew", 0x8882B6},
    {"Ł", "łódka", 0xBA6A3F},   {"M", "małpa", 0x996F34},    {"N", "nos", 0x1440BA},
    {"Ń", "słoń", 0xB35D29},    {"O", "okno", 0x964C1A},     {"Ó", "ósemka", 0x45AE1F},
    {"P", "pies", 0x128A9F},    {"R", "rakieta", 0xE3B417},  {"S", "słońce", 0x619904},
    {"Ś", "ślimak", 0xB95C19},  {"T", "tort", 0x1EC287},     {"U", "ucho", 0xD18717},
    {"W", "woda", 0x8D4BA5},    {"Y", "rybka", 0xB78176},    {"Z", "zebra", 0xBA51F9},
    {"Ź", "źrebię", 0xDD950A},  {"Ż", "żaba", 0xC96E3A},
}};

const std::array<std::string_view, LettersData::COUNT> LettersData::alphabet = [] {
    std::array<std::string_view, COUNT> a{};
    for (int i = 0; i < COUNT; ++i) a[i] = data[i].letter;
    return a;
}();

// Compares the whole string byte for byte, so case matters: "B" gives 2, while "b" or an empty
// string gives -1.
int LettersData::indexOf(std::string_view letter) {
    for (int i = 0; i < COUNT; ++i)
        if (data[i].letter == letter) return i;
    return -1;
}

const LetterRecord* LettersData::find(std::string_view letter) {
    int i = indexOf(letter);
    // Points into the static table, so the caller must not free it.
    return i < 0 ? nullptr : &data[i];
}

}  // namespace pimko::jumper
