#pragma once
#include <string>

namespace pimko {

// Clock text for the game timer wheel.
class Formatter {
public:
    Formatter() = delete;

    // "MM:SS"; hours are dropped, so 3725 seconds give "02:05".
    static std::string convertToMMSS(int seconds);
    // "HH:MM:SS", or "MM:SS" below one hour.
    static std::string convertToHHMMSS(int seconds);

private:
    // Pads below 10 with a zero; wider numbers keep all their digits.
    static std::string doubleDigitFormat(unsigned n);
};

}  // namespace pimko
