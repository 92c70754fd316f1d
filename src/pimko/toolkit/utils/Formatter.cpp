#include "pimko/toolkit/utils/Formatter.h"

namespace pimko {

std::string Formatter::doubleDigitFormat(unsigned n) {
    return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

std::string Formatter::convertToMMSS(int seconds) {
    unsigned s = static_cast<unsigned>(seconds % 60);
    unsigned m = static_cast<unsigned>(seconds % 3600 / 60);
    return doubleDigitFormat(m) + ":" + doubleDigitFormat(s);
}

std::string Formatter::convertToHHMMSS(int seconds) {
    unsigned h = static_cast<unsigned>(seconds / 3600);
    std::string mmss = convertToMMSS(seconds);
    return h != 0 ? doubleDigitFormat(h) + ":" + mmss : mmss;
}

}  // namespace pimko
