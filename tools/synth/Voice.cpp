#include "Voice.h"

#include <array>

namespace synth {

namespace {

// What the voice does at each sample, laid out before it is rendered.
struct Controls {
    explicit Controls(std::size_t n) : voiced(n, 0.0), breath(n, 0.0), f0(n, 0.0), vowel(n, -1) {}
    Samples voiced, breath, f0;
    std::vector<int> vowel;  // index into shapes, -1: keep the last
    std::vector<Vowel> shapes;
};

// How strongly the formant cascade passes a buzz on f0: the root of the sum
// of its harmonics' powers, each 1/k as in a sawtooth.
double buzzGain(const Vowel& v, double f0) {
    double power = 0.0;
    for (int k = 1; k * f0 < 0.45 * kRate; ++k) {
        const double w = kTwoPi * k * f0 / kRate;
        double h = 1.0 / k;
        for (int j = 0; j < 4; ++j) {
            // Klatt's resonator: a / (1 - b z^-1 - c z^-2), unity at DC.
            const double r = std::exp(-kPi * v.bw[j] / kRate);
            const double b = 2.0 * r * std::cos(kTwoPi * v.f[j] / kRate), c = -r * r, a = 1.0 - b - c;
            const double re = 1.0 - b * std::cos(w) - c * std::cos(2.0 * w);
            const double im = b * std::sin(w) + c * std::sin(2.0 * w);
            h *= a / std::sqrt(re * re + im * im);
        }
        power += h * h;
    }
    return std::sqrt(power);
}

}  // namespace

void renderVoice(Track& t, const std::vector<Syllable>& syllables, const std::vector<Breath>& breaths,
                 std::uint64_t seed) {
    const std::int64_t n = t.size();
    Controls c(static_cast<std::size_t>(n));
    auto span = [&](double from, double to, auto&& fn) {
        const std::int64_t a = std::max<std::int64_t>(0, frames(from)), b = std::min(n, frames(to));
        for (std::int64_t i = a; i < b; ++i) fn(static_cast<std::size_t>(i), static_cast<double>(i) / kRate - from);
    };

    for (const Syllable& s : syllables) {
        const int shape = static_cast<int>(c.shapes.size());
        c.shapes.push_back(s.vowel);
        const double onset = s.h * 0.6, glide = s.h * 0.4 + s.voiced;
        // Vowels and pitches meet the formants differently; each syllable
        // comes out as loud as its amp says.
        const double level = s.amp * 4.0 / buzzGain(s.vowel, std::sqrt(s.f0From * s.f0To));
        span(s.start, s.start + s.h + s.voiced + 0.01, [&](std::size_t i, double tt) {
            const double rise = smooth((tt - onset) / 0.02);
            const double fall = 1.0 - smooth((tt - s.h - 0.35 * s.voiced) / (0.65 * s.voiced));
            const double v = level * rise * fall;
            const double h = s.amp * smooth(tt / 0.012) * (1.0 - smooth((tt - s.h) / 0.035));
            const double u = std::clamp((tt - onset) / glide, 0.0, 1.0);
            c.voiced[i] = std::max(c.voiced[i], v);
            c.breath[i] += 0.32 * h + s.breathy * s.amp * rise * fall;
            c.f0[i] = s.f0From * std::pow(s.f0To / s.f0From, u);
            c.vowel[i] = shape;
        });
    }
    for (const Breath& b : breaths) {
        const int shape = static_cast<int>(c.shapes.size());
        c.shapes.push_back(b.shape);
        const Swell env{0.06, b.length, 0.1};
        const double squeak = b.squeakHz > 0.0 ? 4.0 / buzzGain(b.shape, b.squeakHz) : 0.0;
        span(b.start, b.start + b.length, [&](std::size_t i, double tt) {
            const double e = b.amp * env.at(tt);
            c.breath[i] += e;
            if (b.squeakHz > 0.0) {
                c.voiced[i] = std::max(c.voiced[i], 0.35 * e * squeak);
                c.f0[i] = b.squeakHz * (1.0 + 0.12 * tt / b.length);
            }
            c.vowel[i] = shape;
        });
    }
    if (c.shapes.empty()) return;

    Saw saw;
    Rng rng(seed);
    OnePole wobble(6.0);         // slow pitch jitter: a living voice is never exact
    OnePole tilt(5200.0);        // rounds off the buzz
    Biquad rumble = Biquad::highpass(90.0, 0.7071);
    Biquad airy = Biquad::highpass(900.0, 0.7071);  // breath is air, not rumble
    std::array<Resonator, 4> formant;
    int shape = 0;
    for (std::size_t i = 0; i < c.vowel.size(); ++i)
        if (c.vowel[i] >= 0) {
            shape = c.vowel[i];
            break;
        }
    std::array<double, 4> f{}, bw{};
    for (int k = 0; k < 4; ++k) {
        f[static_cast<std::size_t>(k)] = c.shapes[static_cast<std::size_t>(shape)].f[k];
        bw[static_cast<std::size_t>(k)] = c.shapes[static_cast<std::size_t>(shape)].bw[k];
    }
    // Formants glide towards each new vowel over about 15 ms, retuned every 16 samples.
    constexpr int kStep = 16;
    const double glide = 1.0 - std::exp(-kStep / (0.015 * kRate));
    double hz = 500.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        if (c.vowel[u] >= 0) shape = c.vowel[u];
        if (i % kStep == 0) {
            const Vowel& v = c.shapes[static_cast<std::size_t>(shape)];
            for (std::size_t k = 0; k < 4; ++k) {
                f[k] += (v.f[k] - f[k]) * glide;
                bw[k] += (v.bw[k] - bw[k]) * glide;
                formant[k].tune(f[k], bw[k]);
            }
        }
        if (c.f0[u] > 0.0) hz = c.f0[u];
        const double jitter = wobble.process(rng.next());
        const double buzz = saw.next(hz * (1.0 + 0.8 * jitter));
        double x = c.voiced[u] * buzz + 1.5 * c.breath[u] * airy.process(rng.next());
        for (auto& r : formant) x = r.process(x);
        t.add(i, rumble.process(tilt.process(x)));
    }
}

}  // namespace synth
