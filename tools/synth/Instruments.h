#pragma once
// Our instruments, each a sum of decaying partials or a filtered source, and
// a small score notation for the loops.

#include <string_view>
#include <vector>

#include "Synth.h"

namespace synth {

// Steel tines: a long fundamental with a faint beat and quick bright modes.
void musicBox(Track& t, double start, double midi, double velocity);
// Wooden bars: a warm fundamental, a tuned fourth partial and a soft mallet.
void marimba(Track& t, double start, double midi, double velocity);
// Glockenspiel bar: bright, inharmonic, ringing. `ring` scales the decay.
void glock(Track& t, double start, double midi, double velocity, double ring = 1.0);
// Two-operator FM bell: starts bright and settles to a near-pure tone.
void fmBell(Track& t, double start, double hz, double amp, double decay, double ratio, double index);
// A warm sustained chord of sines with a slow swell, for a lullaby's bed.
void pad(Track& t, double start, double length, const std::vector<double>& midis, double amp);
// Low-passed noise with an envelope: air, breath, brushes.
void noiseBurst(Track& t, double start, Swell env, double lowHz, double highHz, double amp, Rng& rng);

struct Note {
    double beat;   // from the start of the score
    double beats;  // length
    double midi;
    double velocity;
};

// "E5:1 G5:0.5 r:0.5 C5+E5:2@0.6" -> notes from `startBeat`: a pitch (or
// "+"-joined pitches, or "r" for a rest), ":" its length in beats, and an
// optional "@" velocity (default 1). Returns the beat after the last token.
double parseScore(std::string_view text, double startBeat, std::vector<Note>& out);

// MIDI note of a pitch name such as "C#5" or "Bb3".
double noteNumber(std::string_view name);

}  // namespace synth
