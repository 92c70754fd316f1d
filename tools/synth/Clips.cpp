#include "Clips.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Instruments.h"
#include "Voice.h"

namespace synth {

namespace {

// --- Chords and scores -------------------------------------------------------

struct Chord {
    double at, beats;  // from the start of the score
    int root;          // pitch class, C = 0
    bool minor;
    bool seventh = false;
};

int pitchClass(std::string_view name) { return static_cast<int>(noteNumber(std::string(name) + "4")) % 12; }

// "C G Am F/G": one chord a bar, or two when split by "/".
std::vector<Chord> parseChords(std::string_view text, double beatsPerBar) {
    std::vector<Chord> out;
    double bar = 0.0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view token = text.substr(pos, end - pos);
        pos = end;
        std::vector<std::string_view> parts;
        while (!token.empty()) {
            const std::size_t slash = token.find('/');
            parts.push_back(token.substr(0, slash));
            token = slash == std::string_view::npos ? std::string_view{} : token.substr(slash + 1);
        }
        const double each = beatsPerBar / static_cast<double>(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::string_view p = parts[i];
            Chord c{bar * beatsPerBar + static_cast<double>(i) * each, each, 0, false};
            c.seventh = !p.empty() && p.back() == '7';
            if (c.seventh) p.remove_suffix(1);
            c.minor = !p.empty() && p.back() == 'm';
            if (c.minor) p.remove_suffix(1);
            c.root = pitchClass(p);
            out.push_back(c);
        }
        bar += 1.0;
    }
    return out;
}

// A tune that must fill the loop exactly, or the loop would drift.
std::vector<Note> tuneOf(std::string_view text, double beats) {
    std::vector<Note> notes;
    const double end = parseScore(text, 0.0, notes);
    if (std::abs(end - beats) > 1e-9) {
        std::fprintf(stderr, "pimko_synth: a tune of %g beats in a loop of %g\n", end, beats);
        std::abort();
    }
    return notes;
}

// The lowest note of pitch class pc at or above `floor`.
double above(int pc, int floor) { return floor + ((pc - floor) % 12 + 12) % 12; }

struct Player {
    double secondsPerBeat;
    Rng rng;
    double jitter;  // seconds of human timing
    double at(double beat) { return beat * secondsPerBeat + (beat > 0.0 ? rng.range(-jitter, jitter) : 0.0); }
    double vel(double v) { return v * rng.range(0.93, 1.05); }
};

// --- Background loops --------------------------------------------------------

// 100 beats a minute, 16 bars of 4/4: a marimba tune doubled by a music box,
// a bouncing marimba bass, off-beat chord taps and a whisper of a shaker.
Track loopDay() {
    constexpr double kBpm = 100.0, kBeats = 64.0;
    Track t(kBeats * 60.0 / kBpm, true);
    Player p{60.0 / kBpm, Rng(0xda110001), 0.004};

    static constexpr std::string_view kTune =
        "E5:1 G5:1 C6:1.5 B5:0.5 | A5:1 G5:1 D5:2 | C5:0.5 D5:0.5 E5:1 A5:1 G5:1 | F5:1 E5:0.5 D5:0.5 C5:2 |"
        "E5:1 G5:1 C6:1.5 D6:0.5 | B5:1 A5:0.5 G5:0.5 D6:2 | C6:1 A5:1 B5:1 D6:1 | C6:3 r:1 |"
        "A5:0.5 G5:0.5 F5:1 A5:1 C6:1 | G5:1 E5:1 C5:2 | D5:0.5 E5:0.5 F5:1 A5:1 D6:1 | B5:1 A5:0.5 G5:0.5 D5:2 |"
        "E5:1 A5:1 C6:1.5 B5:0.5 | A5:1 F5:1 C6:2 | F5:1 A5:1 D6:1 C6:1 | B5:1 G5:1 F5:0.5 E5:0.5 D5:1";
    for (const Note& n : tuneOf(kTune, kBeats)) {
        const double when = p.at(n.beat);
        marimba(t, when, n.midi, p.vel(0.85));
        // The music box sings out more in the second half.
        musicBox(t, when + 0.004, n.midi + 12, p.vel(n.beat < 32.0 ? 0.22 : 0.34));
    }

    for (const Chord& c : parseChords("C G Am F C G F/G C F C Dm G Am F Dm G7", 4.0)) {
        const double root = above(c.root, 48);  // C3..B3: light, and still heard on a phone
        const double fifth = root + 7.0;
        const double third = above((c.root + (c.minor ? 3 : 4)) % 12, 60);
        const double fifthHigh = above((c.root + 7) % 12, 60);
        if (c.beats >= 4.0) {
            marimba(t, p.at(c.at), root, p.vel(0.5));
            marimba(t, p.at(c.at + 1.5), fifth, p.vel(0.3));
            marimba(t, p.at(c.at + 2.0), root, p.vel(0.4));
            marimba(t, p.at(c.at + 3.0), fifth, p.vel(0.3));
        } else {
            marimba(t, p.at(c.at), root, p.vel(0.5));
            marimba(t, p.at(c.at + 1.0), fifth, p.vel(0.3));
        }
        for (double b = c.at + 1.0; b < c.at + c.beats; b += 2.0) {
            marimba(t, p.at(b), third, p.vel(0.3));
            marimba(t, p.at(b) + 0.003, fifthHigh, p.vel(0.26));
            if (c.seventh) marimba(t, p.at(b) + 0.006, above((c.root + 10) % 12, 60), p.vel(0.22));
        }
    }

    Rng air(0xda110002);
    for (double b = 0.0; b < kBeats; b += 0.5) {
        const bool off = std::fmod(b, 1.0) > 0.25;
        noiseBurst(t, p.at(b), Swell{0.006, 0.05, 0.04}, 5000.0, 9000.0, off ? 0.05 : 0.03, air);
    }
    reverb(t, ReverbParams{0.55, 0.5, 0.16, 1.0});
    return t;
}

// 72 beats a minute, 12 bars of 3/4 in F: a music-box lullaby over a slow
// arpeggio and a soft warm chord bed, in a large soft room.
Track loopNight() {
    constexpr double kBpm = 72.0, kBeats = 36.0;
    Track t(kBeats * 60.0 / kBpm, true);
    Player p{60.0 / kBpm, Rng(0x4e190001), 0.006};

    static constexpr std::string_view kTune =
        "C6:2 A5:1 | G5:2 E5:1 | F5:1 A5:1 D6:1 | D6:2 Bb5:1 | A5:1.5 G5:0.5 F5:1 | G5:1 Bb5:1 D6:1 |"
        "C6:1.5 Bb5:0.5 G5:1 | A5:3 | D6:1.5 C6:0.5 Bb5:1 | A5:1.5 G5:0.5 F5:1 | G5:1 A5:1 Bb5:1 | E5:1 G5:1 Bb5:1";
    for (const Note& n : tuneOf(kTune, kBeats)) musicBox(t, p.at(n.beat), n.midi, p.vel(0.7));

    for (const Chord& c : parseChords("F C Dm Bb F Gm C7 F Bb F Gm C7", 3.0)) {
        const double root = above(c.root, 53);  // F3..E4
        const double third = root + (c.minor ? 3.0 : 4.0);
        musicBox(t, p.at(c.at), root, p.vel(0.24));
        musicBox(t, p.at(c.at + 1.0), root + 7.0, p.vel(0.17));
        musicBox(t, p.at(c.at + 2.0), c.seventh ? root + 10.0 : third + 12.0, p.vel(0.17));
        const double bar = c.beats * p.secondsPerBeat;
        pad(t, c.at * p.secondsPerBeat - 0.3, bar + 0.9, {root, root + 7.0, third + 12.0}, 0.03);
    }
    reverb(t, ReverbParams{0.85, 0.55, 0.32, 1.0});
    return t;
}

// --- Rewards -----------------------------------------------------------------

// A brassy voice: two saws through a low-pass that opens with the attack.
void brass(Track& t, double start, double length, double midi, double amp) {
    const double f = midiHz(midi);
    const Swell env{0.03, length, 0.35};
    Saw a(0.0), b(0.37);
    Biquad lp;
    const std::int64_t n0 = frames(start), count = t.room(n0, frames(length));
    for (std::int64_t i = 0; i < count; ++i) {
        const double tt = static_cast<double>(i) / kRate;
        if (i % 16 == 0) {
            const double bright = 1.0 + 3.5 * std::exp(-tt / 0.12) * smooth(tt / 0.02) + 1.2 * smooth(tt / 0.02);
            lp.setLowpass(f * bright, 0.8);
        }
        const double vib = 1.0 + 0.004 * smooth((tt - 0.25) / 0.3) * std::sin(kTwoPi * 5.5 * tt);
        const double x = a.next(f * vib) + 0.6 * b.next(f * vib * 1.004);
        t.add(n0 + i, amp * env.at(tt) * lp.process(x));
    }
}

// "Ta-ta-ta-taaa": a rising arpeggio on marimba and brass, then a held C major
// chord with a glockenspiel sparkle on top.
Track jumperWin() {
    Track t(2.3, false);
    const std::array<const char*, 4> run{"G4", "C5", "E5", "G5"};
    for (std::size_t i = 0; i < run.size(); ++i) {
        const double at = 0.01 + 0.11 * static_cast<double>(i);
        marimba(t, at, noteNumber(run[i]), 0.7);
        brass(t, at, 0.16, noteNumber(run[i]), 0.22);
    }
    const double hold = 0.46;
    for (const char* n : {"C5", "E5", "G5", "C6"}) brass(t, hold, 1.75, noteNumber(n), 0.16);
    marimba(t, hold, noteNumber("C3"), 0.8);
    marimba(t, hold, noteNumber("C6"), 0.6);
    const std::array<const char*, 4> sparkle{"C7", "E7", "G7", "C8"};
    for (std::size_t i = 0; i < sparkle.size(); ++i)
        glock(t, hold + 0.05 + 0.06 * static_cast<double>(i), noteNumber(sparkle[i]), 0.35);
    glock(t, hold + 0.75, noteNumber("G7"), 0.2);
    glock(t, hold + 0.85, noteNumber("C8"), 0.15);
    return t;
}

// Catcher, right: "ding-ding!" on an FM bell, a fourth up.
Track catcherOk() {
    Track t(0.75, false);
    fmBell(t, 0.005, midiHz(noteNumber("A5")), 0.5, 0.28, 2.0, 1.8);
    fmBell(t, 0.095, midiHz(noteNumber("D6")), 0.55, 0.38, 2.0, 1.6);
    glock(t, 0.095, noteNumber("D7"), 0.12, 0.5);
    return t;
}

// Memory, pair found: a quick glockenspiel arpeggio up to the octave.
Track memoryOk() {
    Track t(0.95, false);
    const std::array<const char*, 4> notes{"C6", "E6", "G6", "C7"};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double at = 0.005 + 0.07 * static_cast<double>(i);
        glock(t, at, noteNumber(notes[i]), i == 3 ? 0.7 : 0.5, 0.6);
        musicBox(t, at, noteNumber(notes[i]), 0.25);
    }
    return t;
}

// Jumper letter: a rising shower of tiny high bells over a breath of air.
Track bonus() {
    Track t(0.85, false);
    Rng rng(0xb0a05001);
    const std::array<const char*, 10> notes{"C6", "E6", "G6", "A6", "C7", "D7", "E7", "G7", "A7", "G7"};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double at = 0.008 + 0.045 * static_cast<double>(i) + rng.range(0.0, 0.01);
        glock(t, at, noteNumber(notes[i]), 0.45 - 0.025 * static_cast<double>(i), 0.45);
    }
    noiseBurst(t, 0.0, Swell{0.08, 0.6, 0.35}, 6000.0, 11000.0, 0.025, rng);
    return t;
}

// --- Misses ------------------------------------------------------------------

// A round tone gliding between pitches. Its low harmonics (`body`) carry it
// on a phone's small speaker, which hardly plays the fundamental.
void boop(Track& t, double start, double length, double fromHz, double toHz, double amp, double body) {
    const Swell env{0.018, length, length * 0.55};
    const std::int64_t n0 = frames(start), count = t.room(n0, frames(length));
    double phase = 0.0;
    OnePole soft(1100.0);
    for (std::int64_t i = 0; i < count; ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const double hz = fromHz * std::pow(toHz / fromHz, smooth(tt / (length * 0.7)));
        phase = std::fmod(phase + kTwoPi * hz / kRate, kTwoPi);
        const double x = std::sin(phase) + body * (0.5 * std::sin(2.0 * phase) + 0.22 * std::sin(3.0 * phase) +
                                                   0.1 * std::sin(4.0 * phase));
        t.add(n0 + i, amp * env.at(tt) * soft.process(x));
    }
}

// Catcher, wrong: one soft "boop" sliding down a fifth.
Track catcherWrong() {
    Track t(0.45, false);
    boop(t, 0.0, 0.44, 330.0, 220.0, 0.6, 0.45);
    return t;
}

// Memory, wrong pair: "bu-bum", two low notes a minor third apart.
Track memoryWrong() {
    Track t(0.6, false);
    boop(t, 0.0, 0.2, midiHz(noteNumber("G3")), midiHz(noteNumber("G3")) * 0.985, 0.55, 0.7);
    boop(t, 0.2, 0.39, midiHz(noteNumber("E3")), midiHz(noteNumber("E3")) * 0.96, 0.6, 0.7);
    return t;
}

// --- Catcher time ------------------------------------------------------------

// Five seconds of a wooden tick-tock, two a second.
Track lastFive() {
    Track t(4.8, false);
    Rng rng(0x71c70001);
    for (int k = 0; k < 10; ++k) {
        const double at = 0.01 + 0.5 * k;
        const double f = k % 2 == 0 ? 1750.0 : 1250.0;
        addPartial(t, at, f, 0.5, 0.04, 0.0008);
        addPartial(t, at, f * 1.72, 0.12, 0.012, 0.0006);
        addPartial(t, at, f * 0.52, 0.25, 0.05, 0.0012);
        noiseBurst(t, at, Swell{0.0015, 0.012, 0.008}, 2000.0, 6000.0, 0.1, rng);
    }
    return t;
}

// Time up: a soft-mallet gong on F3, its partials beating slowly as it dies away.
Track timeUp() {
    Track t(2.8, false);
    struct Mode {
        double ratio, amp, decay;
    };
    constexpr std::array<Mode, 11> kModes{{{0.5, 0.22, 2.4},
                                           {1.0, 1.0, 2.1},
                                           {1.0042, 0.45, 1.9},
                                           {1.48, 0.42, 1.4},
                                           {1.4862, 0.2, 1.2},
                                           {2.0, 0.32, 1.1},
                                           {2.43, 0.26, 0.85},
                                           {2.97, 0.2, 0.65},
                                           {3.57, 0.13, 0.5},
                                           {4.22, 0.08, 0.35},
                                           {5.38, 0.04, 0.22}}};
    const double f0 = midiHz(noteNumber("F3"));
    for (const Mode& m : kModes) addPartial(t, 0.004, f0 * m.ratio, m.amp, m.decay, 0.006);
    Rng rng(0x90a60001);
    noiseBurst(t, 0.0, Swell{0.004, 0.05, 0.04}, 60.0, 400.0, 0.35, rng);
    return t;
}

// --- Movement ----------------------------------------------------------------

// The bowl's swipe: breath through a band that sweeps up and back down.
Track swipe() {
    Track t(0.5, false);
    Rng rng(0x5e1e0001);
    Biquad a, b;
    const Swell env{0.16, 0.5, 0.26};
    for (std::int64_t i = 0; i < t.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate, u = tt / 0.5;
        if (i % 16 == 0) {
            const double centre = 380.0 * std::pow(5.5, std::pow(std::sin(kPi * u), 1.5));
            a.setBandpass(centre, 1.1);
            b.setBandpass(centre * 1.15, 1.3);
        }
        t.add(i, 0.9 * env.at(tt) * b.process(a.process(rng.next())));
    }
    noiseBurst(t, 0.05, Swell{0.12, 0.4, 0.2}, 150.0, 700.0, 0.12, rng);
    return t;
}

// A card turning over: a papery flutter, then the soft flap as it lands.
Track cardTurn() {
    Track t(0.28, false);
    Rng rng(0xca4d0001);
    for (int k = 0; k < 3; ++k)
        noiseBurst(t, 0.004 + 0.017 * k, Swell{0.003, 0.014, 0.009}, 2500.0, 7000.0, 0.5 - 0.12 * k, rng);
    noiseBurst(t, 0.0, Swell{0.03, 0.1, 0.06}, 1000.0, 4000.0, 0.12, rng);
    noiseBurst(t, 0.065, Swell{0.008, 0.08, 0.06}, 180.0, 1400.0, 0.7, rng);
    return t;
}

// Jumper: a springy "boing", a twang that leaps up an octave and wobbles.
Track jump() {
    Track t(0.6, false);
    double phase = 0.0;
    OnePole lp(3000.0);
    for (std::int64_t i = 0; i < t.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const double wobble = 0.07 * std::sin(kTwoPi * 13.0 * tt) * std::exp(-tt / 0.2);
        const double hz = 190.0 * std::pow(2.0, 1.05 * smooth(tt / 0.09) + wobble);
        phase = std::fmod(phase + kTwoPi * hz / kRate, kTwoPi);
        const double bright = std::exp(-tt / 0.15);
        const double x = std::sin(phase) + (0.15 + 0.3 * bright) * std::sin(2.0 * phase) +
                         0.18 * bright * std::sin(3.0 * phase);
        const double env = smooth(tt / 0.006) * std::exp(-tt / 0.22);
        t.add(i, 0.6 * env * lp.process(x));
    }
    return t;
}

// The demo scene's pop: a bubbly rising blip, then a small bell on C6.
Track demoPop() {
    Track t(0.4, false);
    double phase = 0.0;
    for (std::int64_t i = 0; i < t.size(); ++i) {
        const double tt = static_cast<double>(i) / kRate;
        const double hz = 380.0 * std::pow(880.0 / 380.0, std::min(1.0, tt / 0.035));
        phase = std::fmod(phase + kTwoPi * hz / kRate, kTwoPi);
        t.add(i, 0.55 * smooth(tt / 0.004) * std::exp(-tt / 0.03) * std::sin(phase));
    }
    fmBell(t, 0.012, 1046.5, 0.45, 0.11, 2.0, 1.2);
    fmBell(t, 0.012, 2093.0, 0.12, 0.06, 1.0, 0.4);
    return t;
}

// --- Laughs ------------------------------------------------------------------

struct Bout {
    double start, period, h, voiced;
    std::vector<Vowel> vowels;  // one per syllable
    double f0First, f0Last;     // the bout falls from one to the other
    double fall;                // each syllable's own fall, as a ratio
    double breathy;
};

// A laugh falls in pitch and fades through its bout, each syllable a little
// off the beat and off the note.
double addBout(std::vector<Syllable>& out, const Bout& b, Rng& rng) {
    const std::size_t n = b.vowels.size();
    double end = b.start;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        const double f0 = b.f0First * std::pow(b.f0Last / b.f0First, u) * rng.range(0.98, 1.02);
        Syllable s{b.start + b.period * static_cast<double>(i) + (i ? rng.range(-0.006, 0.006) : 0.0),
                   b.h,
                   b.voiced,
                   b.vowels[i],
                   f0,
                   f0 * b.fall,
                   (i == 0 ? 0.9 : 1.0) - 0.2 * u,
                   b.breathy};
        end = s.start + s.h + s.voiced;
        out.push_back(s);
    }
    return end;
}

using namespace vowels;

// Stage 1: a small "hee-hee-hee-hee" giggle, then a little breath in.
Track laughSmall() {
    Track t(1.1, false);
    Rng rng(0x5e3c0001);
    std::vector<Syllable> s;
    addBout(s, Bout{0.02, 0.155, 0.035, 0.085, {kI, kI, kI, kE}, 760.0, 660.0, 0.88, 0.12}, rng);
    renderVoice(t, s, {Breath{0.68, 0.3, 0.16, kI}}, 0x5e3c0002);
    return t;
}

// Stage 2: "hi-he-ha", a breath, "ha-ha-ha-haa", a breath.
Track laughMedium() {
    Track t(1.95, false);
    Rng rng(0x5e3c0011);
    std::vector<Syllable> s;
    addBout(s, Bout{0.02, 0.16, 0.035, 0.09, {kI, kE, kA}, 720.0, 660.0, 0.86, 0.15}, rng);
    addBout(s, Bout{0.8, 0.165, 0.035, 0.1, {kA, kA, kA, kA}, 690.0, 560.0, 0.84, 0.18}, rng);
    s.back().voiced = 0.14;
    renderVoice(t, s, {Breath{0.56, 0.2, 0.18, kA}, Breath{1.56, 0.3, 0.18, kI}}, 0x5e3c0012);
    return t;
}

// Stage 3: a whole belly laugh: "HA-ha-ha-ha-ho", a squeaky gasp,
// "ha-ha-ho-ha-ho-ha", a long falling "haaa" and a breath in.
Track laughBig() {
    Track t(2.9, false);
    Rng rng(0x5e3c0021);
    std::vector<Syllable> s;
    addBout(s, Bout{0.02, 0.145, 0.035, 0.085, {kA, kA, kA, kA, kO}, 800.0, 640.0, 0.84, 0.25}, rng);
    addBout(s, Bout{1.08, 0.15, 0.035, 0.09, {kA, kA, kO, kA, kO, kA}, 780.0, 540.0, 0.82, 0.25}, rng);
    s.push_back(Syllable{2.0, 0.045, 0.32, kA, 650.0, 440.0, 0.85, 0.3});
    renderVoice(t, s, {Breath{0.76, 0.26, 0.3, kI, 950.0}, Breath{2.44, 0.36, 0.2, kA}}, 0x5e3c0022);
    return t;
}

}  // namespace

const std::vector<ClipSpec>& allClips() {
    static const std::vector<ClipSpec> kClips{
        {"loop_day", true, loopDay},
        {"loop_night", true, loopNight},
        {"jumper_win", false, jumperWin, 0.003, 0.3},
        {"wpadlo_ok_02", false, catcherOk, 0.003, 0.15},
        {"wpadlo_wrong_01", false, catcherWrong},
        {"ost_sek", false, lastFive},
        {"ciel_przesuwanie_02", false, swipe},
        {"koniec_czasu", false, timeUp, 0.003, 0.9},
        {"dobrze", false, memoryOk, 0.003, 0.2},
        {"zle", false, memoryWrong},
        {"odwracanie_karty", false, cardTurn, 0.003, 0.05},
        {"skok_02", false, jump, 0.003, 0.1},
        {"bonus", false, bonus, 0.003, 0.15},
        {"smech1", false, laughSmall, 0.005, 0.08},
        {"smech2", false, laughMedium, 0.005, 0.08},
        {"smech3", false, laughBig, 0.005, 0.08},
        {"demo_pop", false, demoPop, 0.002, 0.08},
    };
    return kClips;
}

}  // namespace synth
