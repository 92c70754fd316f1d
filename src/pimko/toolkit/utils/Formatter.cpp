/*
 * Turns a count of seconds into clock text. Both forms share the minutes and seconds part, and the
 * longer one puts the hours in front when there are any.
 */
#include "pimko/toolkit/utils/Formatter.h"

namespace pimko {

std::string Formatter::doubleDigitFormat(unsigned n) {
    std::string digits = std::to_string(n);
    if (n < 10) digits.insert(digits.begin(), '0');
    return digits;
}

std::string Formatter::convertToMMSS(int seconds) {
    unsigned s = static_cast<unsigned>(seconds % 60);
    // Whole hours go first: 3725 % 3600 is 125, which gives 2 minutes.
    unsigned m = static_cast<unsigned>(seconds % 3600 / 60);
    std::string out = doubleDigitFormat(m);
    out += ':';
    out += doubleDigitFormat(s);
    return out;
}

std::string Formatter::convertToHHMMSS(int seconds) {
    unsigned h = static_cast<unsigned>(seconds / 3600);
    std::string mmss = convertToMMSS(seconds);
    if (h == 0) return mmss;
    std::string out = doubleDigitFormat(h);
    out += ':';
    out += mmss;
    return out;
}

}  // namespace pimko
