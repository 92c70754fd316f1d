#pragma once
// A small cartoon voice: a band-limited glottal buzz and breath noise through
// a cascade of four formant resonators (Klatt style), for the laughs.

#include <vector>

#include "Synth.h"

namespace synth {

struct Vowel {
    double f[4];   // formant centres, Hz
    double bw[4];  // their bandwidths, Hz
};

// A tiny voice's vowels: a child's formants, raised a little more.
namespace vowels {
constexpr Vowel kI{{480, 3100, 3900, 4900}, {70, 160, 220, 320}};    // "hee"
constexpr Vowel kE{{720, 2500, 3600, 4800}, {80, 150, 220, 320}};    // "heh"
constexpr Vowel kA{{1050, 1700, 3500, 4700}, {110, 130, 220, 320}};  // "ha"
constexpr Vowel kO{{760, 1250, 3300, 4600}, {100, 120, 220, 320}};   // "ho"
}  // namespace vowels

// One laugh syllable: an "h" of breath, then a voiced vowel whose pitch
// glides from f0From to f0To while it fades.
struct Syllable {
    double start;    // s
    double h;        // length of the breathy onset, s
    double voiced;   // length of the vowel, s
    Vowel vowel;
    double f0From, f0To;
    double amp = 1.0;
    double breathy = 0.15;  // breath mixed into the vowel
};

// A breath between bursts of laughter; a gasp in may squeak a little.
struct Breath {
    double start, length;
    double amp;
    Vowel shape;
    double squeakHz = 0.0;  // 0: unvoiced
};

void renderVoice(Track& t, const std::vector<Syllable>& syllables, const std::vector<Breath>& breaths,
                 std::uint64_t seed);

}  // namespace synth
