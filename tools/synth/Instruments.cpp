/*
 * Turns pitches and velocities into sound added onto a Track, and score text into the notes that
 * drive it. Music box, marimba and glockenspiel notes go through strike, which renders each
 * distinct note once into a cache and mixes scaled copies in. The FM bell, pad and noise burst
 * compute their samples straight into the Track on every call. parseScore reads pitches through
 * noteNumber, and both abort the program on notation they reject.
 */
#include "Instruments.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

namespace synth {

namespace {

constexpr double kTop = 16000.0;  // partials above this only add fizz

// Upper partials go through this check, while fundamentals are added directly. The 17.55 mode of a
// music box sounds on C5 (523.25 Hz, so 9183 Hz) but drops out on C6 (18366 Hz).
void partialIfAudible(Track& t, double hz, double amp, double decay, double attack) {
    if (hz < kTop) addPartial(t, 0.0, hz, amp, decay, attack);
}

// Long enough for a partial of `amp` ringing `decay` seconds to fade out.
double lifeOf(double amp, double decay) { return decay * std::log(amp / kFloor) + 0.01; }

Samples musicBoxNote(double midi, double) {
    const double f = midiHz(midi);
    // Higher notes ring shorter: 1.1 s at C5, about 0.73 s an octave up, held within 0.3 to 1.8 s.
    const double ring = std::clamp(1.1 * std::pow(523.25 / f, 0.6), 0.3, 1.8);
    Track t(lifeOf(0.55, ring), false);
    addPartial(t, 0.0, f, 0.55, ring, 0.0015);
    // A second tine a hair off tune: the slow shimmer of a real comb.
    addPartial(t, 0.0, f * 1.0021, 0.12, ring * 0.8, 0.0015);
    partialIfAudible(t, f * 2.0, 0.05, ring * 0.3, 0.0012);
    partialIfAudible(t, f * 6.27, 0.10, std::min(0.12, ring * 0.08), 0.0008);
    partialIfAudible(t, f * 17.55, 0.03, 0.02, 0.0006);
    return {t.samples().begin(), t.samples().end()};
}

Samples marimbaNote(double midi, double) {
    const double f = midiHz(midi);
    const double ring = std::clamp(0.8 * std::pow(261.63 / f, 0.55), 0.22, 1.5);
    // The tube partial starts quieter but decays 1.3 times slower, so either one may be the last
    // to fade; the longer life sets the length.
    Track t(std::max(lifeOf(0.65, ring), lifeOf(0.12, ring * 1.3)), false);
    addPartial(t, 0.0, f, 0.65, ring, 0.0035);
    partialIfAudible(t, f * 3.93, 0.16, ring * 0.2, 0.0025);
    partialIfAudible(t, f * 9.2, 0.04, ring * 0.07, 0.0018);
    // The resonator tube under the bar: a softer, longer fundamental.
    addPartial(t, 0.0, f * 0.9995, 0.12, ring * 1.3, 0.02);
    return {t.samples().begin(), t.samples().end()};
}

Samples glockNote(double midi, double ring) {
    const double f = midiHz(midi);
    // The clamp comes before the scaling, so `ring` can take the decay outside 0.3 to 2.0 s: C8
    // with a ring of 0.45 gives 0.55 * 0.45, about 0.25 s.
    const double d = std::clamp(1.1 * std::pow(1046.5 / f, 0.5), 0.3, 2.0) * ring;
    Track t(lifeOf(0.5, d), false);
    addPartial(t, 0.0, f, 0.5, d, 0.0012);
    partialIfAudible(t, f * 2.76, 0.16, d * 0.35, 0.001);
    partialIfAudible(t, f * 5.40, 0.06, d * 0.15, 0.0008);
    partialIfAudible(t, f * 8.93, 0.02, d * 0.08, 0.0006);
    return {t.samples().begin(), t.samples().end()};
}

using NoteFn = Samples (*)(double midi, double variant);

// A struck note only scales with how hard it is struck, so each pitch is
// rendered once at full strength and mixed in at its velocity.
void strike(Track& t, double start, NoteFn render, double midi, double variant, double velocity) {
    // The render function is part of the key, so two instruments at one pitch stay apart. The
    // glockenspiel's ring is the variant, since it changes the rendered sound; the other two pass
    // 0. The map is shared without a lock, so strikes must stay on one thread.
    static std::map<std::tuple<NoteFn, double, double>, Samples> cache;
    auto [it, fresh] = cache.try_emplace({render, midi, variant});
    if (fresh) it->second = render(midi, variant);
    const Samples& note = it->second;
    std::int64_t got = 0;
    double* out = t.stretch(frames(start), static_cast<std::int64_t>(note.size()), &got);
    const double* in = note.data();
    for (std::int64_t i = 0; i < got; ++i) out[i] += velocity * in[i];
}

}  // namespace

void musicBox(Track& t, double start, double midi, double velocity) {
    strike(t, start, musicBoxNote, midi, 0.0, velocity);
}

void marimba(Track& t, double start, double midi, double velocity) {
    strike(t, start, marimbaNote, midi, 0.0, velocity);
}

void glock(Track& t, double start, double midi, double velocity, double ring) {
    strike(t, start, glockNote, midi, ring, velocity);
}

void fmBell(Track& t, double start, double hz, double amp, double decay, double ratio, double index) {
    const std::int64_t n0 = frames(start);
    // 9.21 is about ln(10000): the bell stops once its envelope has fallen to a ten-thousandth of
    // `amp`.
    const std::int64_t count = t.room(n0, frames(decay * 9.21));
    const double kd = std::exp(-1.0 / (decay * kRate));
    const double ka = std::exp(-1.0 / (0.0015 * kRate));
    const double ki = std::exp(-1.0 / (decay * 0.25 * kRate));
    // Both envelopes start at `amp`, so their difference starts at zero and rises over about 1.5
    // ms without a click. The modulation index decays four times as fast as the loudness, which
    // mellows the tone.
    double e1 = amp, e2 = amp, idx = index;
    const double wc = kTwoPi * hz / kRate, wm = wc * ratio;
    for (std::int64_t i = 0; i < count; ++i) {
        const double n = static_cast<double>(i);
        t.add(n0 + i, (e1 - e2) * std::sin(wc * n + idx * std::sin(wm * n)));
        e1 *= kd;
        e2 *= kd * ka;
        idx *= ki;
    }
}

void pad(Track& t, double start, double length, const std::vector<double>& midis, double amp) {
    // The caps add up to nine tenths of the length, so the two ends leave room between them even
    // in a short pad.
    const Swell env{std::min(0.7, length * 0.4), length, std::min(0.9, length * 0.5)};
    struct Osc {
        double c, s, cw, sw;
    };
    std::vector<Osc> oscs;
    for (double m : midis)
        for (double detune : {1.0, 1.0031}) {
            const double w = kTwoPi * midiHz(m) * detune / kRate;
            oscs.push_back(Osc{1.0, 0.0, std::cos(w), std::sin(w)});
        }
    std::int64_t count = 0;
    double* out = t.stretch(frames(start), frames(length), &count);
    for (std::int64_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (Osc& o : oscs) {
            sum += o.s;
            // Each oscillator is a point turned by a fixed angle per sample, which saves a sine
            // call. The new cosine waits in c2 because the sine update still needs the old one.
            const double c2 = o.c * o.cw - o.s * o.sw;
            o.s = o.s * o.cw + o.c * o.sw;
            o.c = c2;
        }
        out[i] += 0.5 * amp * env.at(static_cast<double>(i) / kRate) * sum;
    }
}

// Each frame written draws one value from the caller's `rng`, so changing a burst's length or the
// order of calls changes the noise of later bursts sharing it.
void noiseBurst(Track& t, double start, Swell env, double lowHz, double highHz, double amp, Rng& rng) {
    Biquad hp = Biquad::highpass(lowHz, 0.7071), lp = Biquad::lowpass(highHz, 0.7071);
    const std::int64_t n0 = frames(start), count = t.room(n0, frames(env.length));
    for (std::int64_t i = 0; i < count; ++i)
        t.add(n0 + i, amp * env.at(static_cast<double>(i) / kRate) * lp.process(hp.process(rng.next())));
}

double noteNumber(std::string_view name) {
    static constexpr int kPitch[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (name.empty() || name[0] < 'A' || name[0] > 'G') {
        std::fprintf(stderr, "pimko_synth: bad pitch '%.*s'\n", int(name.size()), name.data());
        std::abort();
    }
    int pc = kPitch[name[0] - 'A'];
    std::size_t i = 1;
    if (i < name.size() && name[i] == '#') pc += 1, ++i;
    if (i < name.size() && name[i] == 'b') pc -= 1, ++i;
    // Stays 4 when no digits follow, as from_chars leaves its target alone on failure. Octaves
    // start at C, with C4 at 60: "Bb3" gives 12 * 4 + 10 = 58.
    int octave = 4;
    std::from_chars(name.data() + i, name.data() + name.size(), octave);
    return 12.0 * (octave + 1) + pc;
}

double parseScore(std::string_view text, double startBeat, std::vector<Note>& out) {
    double beat = startBeat;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '|' || text[pos] == '\n')) ++pos;
        // Trailing separators end here; an empty token would otherwise abort for want of a colon.
        if (pos >= text.size()) break;
        std::size_t end = text.find_first_of(" |\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view token = text.substr(pos, end - pos);
        pos = end;

        const std::size_t colon = token.find(':'), at = token.find('@');
        if (colon == std::string_view::npos) {
            std::fprintf(stderr, "pimko_synth: bad score token '%.*s'\n", int(token.size()), token.data());
            std::abort();
        }
        const std::string lenText(token.substr(colon + 1, at == std::string_view::npos ? at : at - colon - 1));
        const double beats = std::strtod(lenText.c_str(), nullptr);
        const double velocity =
            at == std::string_view::npos ? 1.0 : std::strtod(std::string(token.substr(at + 1)).c_str(), nullptr);
        std::string_view pitches = token.substr(0, colon);
        if (pitches != "r") {
            while (!pitches.empty()) {
                const std::size_t plus = pitches.find('+');
                out.push_back(Note{beat, beats, noteNumber(pitches.substr(0, plus)), velocity});
                pitches = plus == std::string_view::npos ? std::string_view{} : pitches.substr(plus + 1);
            }
        }
        beat += beats;
    }
    return beat;
}

}  // namespace synth
