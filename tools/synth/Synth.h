#pragma once
// Building blocks of our clips: a mono track that may wrap round (for
// seamless loops), envelopes, oscillators, filters, a reverb, loudness
// measurement, a limiter, mastering and the WAV writer.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace synth {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Samples = std::vector<double>;

inline std::int64_t frames(double seconds) { return std::llround(seconds * kRate); }
inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
// MIDI note number to Hz (69 = A4 = 440 Hz).
inline double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// xorshift64*: a fixed seed per clip, so every build writes the same bytes.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed ? seed : 1) {}
    // Uniform in [-1, 1).
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t r = state_ * 0x2545F4914F6CDD1DULL;
        return static_cast<double>(r >> 11) / static_cast<double>(1ULL << 52) - 1.0;
    }
    // Uniform in [lo, hi).
    double range(double lo, double hi) { return lo + (hi - lo) * 0.5 * (next() + 1.0); }

private:
    std::uint64_t state_;
};

// 0 at x <= 0, 1 at x >= 1, smooth between (zero slope at both ends, so no click).
inline double smooth(double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return x * x * (3.0 - 2.0 * x);
}

// Soft attack, a hold, and a soft release ending at `length`.
struct Swell {
    double attack, length, release;
    double at(double t) const {
        if (t <= 0.0 || t >= length) return 0.0;
        return smooth(t / attack) * smooth((length - t) / release);
    }
};

// One clip being built. A circular track is one period of a loop: whatever
// is added past its end wraps round to its start, so note tails ring on
// across the loop point.
class Track {
public:
    Track(double seconds, bool circular)
        : n_(frames(seconds)), buf_(static_cast<std::size_t>(circular ? 2 * n_ : n_), 0.0), circular_(circular) {}

    std::int64_t size() const { return n_; }
    bool circular() const { return circular_; }
    double seconds() const { return static_cast<double>(n_) / kRate; }
    // The clip itself, with a loop's overflow wrapped round onto its start.
    std::span<double> samples() {
        fold();
        return {buf_.data(), static_cast<std::size_t>(n_)};
    }
    std::span<const double> samples() const {
        fold();
        return {buf_.data(), static_cast<std::size_t>(n_)};
    }

    // Adds at frame i; past the end wraps round (circular) or is dropped.
    void add(std::int64_t i, double v) {
        if (i < 0 || i >= static_cast<std::int64_t>(buf_.size())) {
            if (!circular_) return;
            i = ((i % n_) + n_) % n_;
        }
        buf_[static_cast<std::size_t>(i)] += v;
        overflow_ = overflow_ || i >= n_;
    }
    // A stretch of up to `wanted` frames from frame `from` to add into, one
    // after the other; *got says how many (the rest of a one-shot, at most
    // one period of a loop).
    double* stretch(std::int64_t from, std::int64_t wanted, std::int64_t* got) {
        if (circular_) {
            from = ((from % n_) + n_) % n_;
            *got = std::min(wanted, n_);
            overflow_ = overflow_ || from + *got > n_;
        } else {
            *got = from < 0 ? 0 : std::max<std::int64_t>(0, std::min(wanted, n_ - from));
        }
        return *got > 0 ? buf_.data() + from : nullptr;
    }
    // How many frames from `start` a sound may write.
    std::int64_t room(std::int64_t start, std::int64_t wanted) const {
        if (circular_) return std::min(wanted, n_);
        return std::max<std::int64_t>(0, std::min(wanted, n_ - start));
    }

private:
    void fold() const {
        if (!overflow_) return;
        for (std::int64_t j = 0; j < n_; ++j) {
            buf_[static_cast<std::size_t>(j)] += buf_[static_cast<std::size_t>(n_ + j)];
            buf_[static_cast<std::size_t>(n_ + j)] = 0.0;
        }
        overflow_ = false;
    }

    std::int64_t n_;
    // The period, and for a loop one more period that folds onto it.
    mutable Samples buf_;
    mutable bool overflow_ = false;
    bool circular_;
};

// Where a decaying partial stops: 46 dB under a note at full strength (0.5).
constexpr double kFloor = 2.5e-3;

// A sine with a soft attack and an exponential decay:
// amp * (1 - e^(-t/attack)) * e^(-t/decay) * sin(2 pi hz t + phase),
// run as a rotating phasor (no sin per sample), faded out as it reaches kFloor.
void addPartial(Track& t, double start, double hz, double amp, double decay, double attack, double phase = 0.0);

// Band-limited sawtooth (polyBLEP): rises from -1 to 1 each period.
class Saw {
public:
    explicit Saw(double phase = 0.0) : phase_(phase) {}
    double next(double hz);

private:
    double phase_;
};

// RBJ biquad, direct form I.
class Biquad {
public:
    static Biquad lowpass(double hz, double q);
    static Biquad highpass(double hz, double q);

    // Retune without clearing the state, for sweeps. The band-pass has 0 dB at its centre.
    void setLowpass(double hz, double q);
    void setBandpass(double hz, double q);

    double process(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }
    // Raw coefficients, a0 already divided out.
    void set(double b0, double b1, double b2, double a1, double a2);

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One-pole low-pass.
class OnePole {
public:
    explicit OnePole(double hz) { tune(hz); }
    void tune(double hz) { a_ = 1.0 - std::exp(-kTwoPi * hz / kRate); }
    double process(double x) { return y_ += a_ * (x - y_); }

private:
    double a_ = 1.0, y_ = 0.0;
};

// Klatt's two-pole resonator, unity gain at DC: vocal-tract formants in cascade.
class Resonator {
public:
    void tune(double hz, double bandwidthHz);
    double process(double x) {
        const double y = a_ * x + b_ * y1_ + c_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double a_ = 1, b_ = 0, c_ = 0, y1_ = 0, y2_ = 0;
};

// Freeverb-style, mono: eight damped combs and four all-passes.
struct ReverbParams {
    double room = 0.7;  // 0..1: decay time
    double damp = 0.4;  // 0..1: high-frequency loss per echo
    double wet = 0.25;
    double dry = 1.0;
};
// On a circular track the echoes wrap round as well, so the reverb of the
// end rings into the start.
void reverb(Track& t, const ReverbParams& p);

// Removes any DC offset: the mean of a loop, a 20 Hz high-pass otherwise.
void removeDc(Track& t);

// Integrated loudness, BS.1770-like: K-weighting, 400 ms blocks with 75 %
// overlap, an absolute gate at -70 and a relative gate at -10. A clip
// shorter than one block is measured whole; a loop's blocks wrap round. In LUFS.
double loudness(const Track& t);
double peakDb(const Track& t);

// Look-ahead peak limiter: the gain never rises above what keeps every sample
// under the ceiling, moves smoothly, and wraps round on a circular track.
void limit(Track& t, double ceilingDb);

// Fades the start in and the end out to exact silence (one-shot clips).
void shapeEnds(Track& t, double fadeIn, double fadeOut);

// The last steps for every clip: DC, soft ends for one-shots, loudness to
// `targetLufs` with peaks kept under `ceilingDb`. Returns how far the limiter
// had to pull the loudest peak down in the last round, in dB.
double master(Track& t, double targetLufs, double ceilingDb, double fadeIn, double fadeOut);

// 16-bit PCM mono WAV of the track.
std::string wavBytes(const Track& t);

}  // namespace synth
