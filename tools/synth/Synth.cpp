/*
 * Adds decaying sines to a track, then filters, reverberates, measures, limits and encodes it.
 * Effects work in place on the span from samples(), which first folds a loop's overflow onto its
 * start, so they see one complete period. On a circular track the stages that carry state from
 * sample to sample first run over the loop without keeping the output, so that the start continues
 * from the end. master chains the closing stages: offset and fades first, then rounds of
 * measuring, gain and limiting. wavBytes comes after that, because it rounds to 16 bits.
 */
#include "Synth.h"

#include <array>
#include <deque>

namespace synth {

// Mixes into whatever the track already holds. Values that would give no sound, divide by zero or
// come too near half the sample rate are dropped silently. With attack 0 the second envelope is
// gone after its first sample, so the sine starts at once.
void addPartial(Track& t, double start, double hz, double amp, double decay, double attack, double phase) {
    if (hz <= 0.0 || hz >= 0.45 * kRate || amp <= 0.0 || decay <= 0.0) return;
    // Rings until it is well under the mix, the last stretch tapered to
    // nothing so the end leaves no step.
    const double life = decay * std::log(std::max(amp / kFloor, 1.5));
    // With amp 0.5 the ratio to kFloor is 200, so the partial lasts ln 200, about 5.3 decay times.
    // The track may grant fewer frames than asked, and everything below relies on count, not on
    // life.
    std::int64_t count = 0;
    double* out = t.stretch(frames(start), frames(life) + 1, &count);
    if (!out) return;
    // The taper covers the last decay time, or the whole partial if that is shorter. It counts
    // back from the granted count, so a note cut off by the track's end fades out too. The lower
    // bound of 1 prevents a division by zero.
    const double invTaper = 1.0 / static_cast<double>(std::max<std::int64_t>(1, std::min(count, frames(decay))));

    // Four interleaved phasors, a sample apart, each stepping four samples:
    // independent chains run in parallel instead of waiting on each other.
    constexpr int kLanes = 4;
    const double w = kTwoPi * hz / kRate;
    const double kd = std::exp(-1.0 / (decay * kRate));
    const double ka = attack > 0.0 ? std::exp(-1.0 / (attack * kRate)) : 0.0;
    double c[kLanes], s[kLanes], e1[kLanes], e2[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        c[k] = std::cos(phase + k * w);
        s[k] = std::sin(phase + k * w);
        e1[k] = amp * std::pow(kd, k);  // e1 - e2 = amp * e^(-t/decay) * (1 - e^(-t/attack))
        e2[k] = amp * std::pow(kd * ka, k);
    }
    // Rotating by four samples' angle and decaying by the fourth power moves each lane to its next
    // own sample: lane 1 goes from sample 1 to 5, then 9.
    const double cw = std::cos(kLanes * w), sw = std::sin(kLanes * w);
    const double kd4 = std::pow(kd, kLanes), kda4 = std::pow(kd * ka, kLanes);
    std::int64_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (int k = 0; k < kLanes; ++k) {
            const double left = static_cast<double>(count - i - k) * invTaper;
            const double fade = left < 1.0 ? left : 1.0;
            out[i + k] += (e1[k] - e2[k]) * s[k] * fade;
            // The new cosine waits in c2 because the sine's update on the next line still needs
            // the old one.
            const double c2 = c[k] * cw - s[k] * sw;
            s[k] = s[k] * cw + c[k] * sw;
            c[k] = c2;
            e1[k] *= kd4;
            e2[k] *= kda4;
        }
    }
    // At most three samples remain. The lanes have already stepped on to sample i, so lane k holds
    // exactly sample i + k and needs no further rotation.
    for (int k = 0; i < count; ++i, ++k) out[i] += (e1[k] - e2[k]) * s[k] * static_cast<double>(count - i) * invTaper;
}

// Advances the phase, takes the plain ramp and rounds its jump over one sample on either side.
// With dt 0.01, phase 0.995 gives 0.99 - 0.25 = 0.74 and phase 0.005 gives -0.99 + 0.25 = -0.74,
// instead of a leap across nearly the full range.
double Saw::next(double hz) {
    // The cap at half a period means one subtraction is enough to wrap a phase that started in [0,
    // 1). A step of 0 holds the phase and skips the correction, which divides by dt.
    const double dt = std::clamp(hz / kRate, 0.0, 0.5);
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
    double v = 2.0 * phase_ - 1.0;
    if (dt > 0.0) {
        if (phase_ < dt) {
            const double x = phase_ / dt;
            v -= x + x - x * x - 1.0;
        } else if (phase_ > 1.0 - dt) {
            const double x = (phase_ - 1.0) / dt;
            v -= x * x + x + x + 1.0;
        }
    }
    return v;
}

void Biquad::set(double b0, double b1, double b2, double a1, double a2) {
    b0_ = b0;
    b1_ = b1;
    b2_ = b2;
    a1_ = a1;
    a2_ = a2;
}

void Biquad::setLowpass(double hz, double q) {
    // The clamp keeps w0 above 0 and below pi, so its sine and hence alpha stay positive for a
    // positive q, and a sweep that overshoots cannot make the filter unstable.
    const double w0 = kTwoPi * std::clamp(hz, 10.0, 0.45 * kRate) / kRate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q), a0 = 1.0 + alpha;
    set((1.0 - cw) / 2.0 / a0, (1.0 - cw) / a0, (1.0 - cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0);
}

void Biquad::setBandpass(double hz, double q) {
    const double w0 = kTwoPi * std::clamp(hz, 10.0, 0.45 * kRate) / kRate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q), a0 = 1.0 + alpha;
    set(alpha / a0, 0.0, -alpha / a0, -2.0 * cw / a0, (1.0 - alpha) / a0);
}

Biquad Biquad::lowpass(double hz, double q) {
    Biquad b;
    b.setLowpass(hz, q);
    return b;
}

// The three feed-forward terms sum to zero, so a constant input dies away completely. Here hz is
// used as given, so it has to lie between 0 and half the sample rate.
Biquad Biquad::highpass(double hz, double q) {
    Biquad b;
    const double w0 = kTwoPi * hz / kRate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q), a0 = 1.0 + alpha;
    b.set((1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0);
    return b;
}

// The bandwidth sets the pole radius r: wider means smaller and a faster decay. Choosing a_ last,
// from the other two, is what fixes the gain at 0 Hz to 1. The past outputs stay, so a running
// resonator can be retuned.
void Resonator::tune(double hz, double bandwidthHz) {
    const double r = std::exp(-kPi * bandwidthHz / kRate);
    c_ = -r * r;
    b_ = 2.0 * r * std::cos(kTwoPi * hz / kRate);
    a_ = 1.0 - b_ - c_;
}

// Eight combs run in parallel on the same input, and their sum passes through four all-passes in
// series. All twelve delay lines are slices of one buffer, so kTotal must equal the sum of both
// length tables.
void reverb(Track& t, const ReverbParams& p) {
    constexpr std::size_t kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    constexpr std::size_t kAllpasses[4] = {556, 441, 341, 225};
    constexpr std::size_t kTotal = 1116 + 1188 + 1277 + 1356 + 1422 + 1491 + 1557 + 1617 + 556 + 441 + 341 + 225;
    Samples delay(kTotal, 0.0);
    double* comb[8];
    double* allpass[4];
    double* at = delay.data();
    for (int k = 0; k < 8; ++k) comb[k] = at, at += kCombs[k];
    for (int k = 0; k < 4; ++k) allpass[k] = at, at += kAllpasses[k];
    std::size_t ci[8] = {}, ai[4] = {};
    double store[8] = {};
    // Room 0 to 1 maps to a feedback of 0.7 to 0.98. It has to stay below 1, or the echoes would
    // grow instead of dying away.
    const double feedback = p.room * 0.28 + 0.7, damp = p.damp * 0.4;

    const std::span<double> span = t.samples();
    double* s = span.data();
    const std::size_t n = span.size();
    // The echoes are collected apart from the track, so that both passes of run read the dry
    // signal.
    Samples wet(n, 0.0);
    auto run = [&](std::size_t from, bool keep) {
        for (std::size_t i = from; i < n; ++i) {
            const double x = s[i] * 0.015;
            double y = 0.0;
            for (int k = 0; k < 8; ++k) {
                double& d = comb[k][ci[k]];
                y += d;
                // A one-pole low-pass inside the feedback loop, so each trip round the comb loses
                // more of the highs.
                store[k] = d * (1.0 - damp) + store[k] * damp;
                d = x + store[k] * feedback;
                if (++ci[k] == kCombs[k]) ci[k] = 0;
            }
            for (int k = 0; k < 4; ++k) {
                double& d = allpass[k][ai[k]];
                // The old value is copied because d refers to the slot about to be overwritten,
                // and the slot must take the incoming y before y becomes the output.
                const double b = d;
                d = y + b * 0.5;
                y = b - y;
                if (++ai[k] == kAllpasses[k]) ai[k] = 0;
            }
            if (keep) wet[i] = y * 3.0;
        }
    };
    // A loop's end first fills the echoes that ring on into its start. Even
    // the longest room has died away by 60 dB within five seconds.
    if (t.circular()) run(n - std::min(n, static_cast<std::size_t>(frames(5.0))), false);
    run(0, true);
    for (std::size_t i = 0; i < n; ++i) s[i] = p.dry * s[i] + p.wet * wet[i];
}

void removeDc(Track& t) {
    const std::span<double> s = t.samples();
    if (s.empty()) return;
    // A filter starting from rest would treat the loop's start unlike its end and upset the seam;
    // subtracting one constant shifts both alike.
    if (t.circular()) {
        double mean = 0.0;
        for (double x : s) mean += x;
        mean /= static_cast<double>(s.size());
        for (double& x : s) x -= mean;
        return;
    }
    Biquad hp = Biquad::highpass(20.0, 0.7071);
    for (double& x : s) x = hp.process(x);
}

namespace {

// The K-weighting pre-filter and RLB high-pass of BS.1770, for our rate.
Samples kWeighted(const Track& t) {
    Biquad shelf, hp;
    {
        const double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(kPi * f0 / kRate), vh = std::pow(10.0, g / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416), a0 = 1.0 + k / q + k * k;
        // The shelf has gain 1 at 0 Hz and vh, about 1.58 or 4 dB, at the top of the band.
        shelf.set((vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0);
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(kPi * f0 / kRate), a0 = 1.0 + k / q + k * k;
        hp.set(1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0);
    }
    const std::span<const double> s = t.samples();
    Samples out(s.size());
    // A loop's last second sets the filters' state for its start.
    if (t.circular())
        for (std::size_t i = s.size() - std::min(s.size(), static_cast<std::size_t>(kRate)); i < s.size(); ++i)
            hp.process(shelf.process(s[i]));
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = hp.process(shelf.process(s[i]));
    return out;
}

double lufs(double meanSquare) { return -0.691 + 10.0 * std::log10(std::max(meanSquare, 1e-30)); }

}  // namespace

// Returns -200 for an empty track or one with no block above the absolute gate; master takes such
// a low value as silence.
double loudness(const Track& t) {
    const Samples w = kWeighted(t);
    const std::size_t n = w.size();
    if (n == 0) return -200.0;
    const std::size_t block = static_cast<std::size_t>(frames(0.4)), step = block / 4;
    // Prefix sums of squares, twice round for a loop so its blocks can wrap.
    const std::size_t span = t.circular() ? 2 * n : n;
    std::vector<double> sum(span + 1, 0.0);
    for (std::size_t i = 0; i < span; ++i) sum[i + 1] = sum[i] + w[i % n] * w[i % n];
    std::vector<double> blocks;
    if (n < block) {
        blocks.push_back(sum[n] / static_cast<double>(n));
    } else {
        // A loop has a block starting at each step of its period, a one-shot only where a full
        // block fits. One second gives 10 blocks as a loop and 7 as a one-shot. As block <= n
        // here, b + block stays inside the doubled sums.
        const std::size_t last = t.circular() ? n - 1 : n - block;
        for (std::size_t b = 0; b <= last; b += step) blocks.push_back((sum[b + block] - sum[b]) / double(block));
    }
    // Averages the blocks' energies, not their decibels, and returns 0 when none passes.
    auto gatedMean = [&](double gate) {
        double total = 0.0;
        int count = 0;
        for (double ms : blocks)
            if (lufs(ms) > gate) {
                total += ms;
                ++count;
            }
        return count ? total / count : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0.0) return -200.0;
    // Blocks averaging -20 put the gate at -30. For very quiet clips, say -65, it would fall to
    // -75, so the absolute gate takes over again below.
    const double relative = lufs(absolute) - 10.0;
    return lufs(gatedMean(std::max(relative, -70.0)));
}

// Looks at the sample values only, not at the curve between them. Silence gives -240.
double peakDb(const Track& t) {
    double peak = 0.0;
    for (double x : t.samples()) peak = std::max(peak, std::abs(x));
    return 20.0 * std::log10(std::max(peak, 1e-12));
}

void limit(Track& t, double ceilingDb) {
    const std::span<double> s = t.samples();
    const std::int64_t n = t.size();
    const double ceiling = dbToGain(ceilingDb);
    bool over = false;
    for (double x : s) over = over || std::abs(x) > ceiling;
    if (!over || n == 0) return;

    const std::int64_t look = frames(0.004);
    const bool wrap = t.circular();
    // The gain one sample needs by itself: 0.5 for a peak at twice the ceiling. Frames outside a
    // one-shot need no reduction.
    auto required = [&](std::int64_t i) {
        if (i < 0 || i >= n) {
            if (!wrap) return 1.0;
            i = ((i % n) + n) % n;
        }
        const double a = std::abs(s[static_cast<std::size_t>(i)]);
        return a > ceiling ? ceiling / a : 1.0;
    };
    // held[k] = min of required over [k, k + look], for k from -look to n - 1.
    const std::int64_t from = -look;
    std::vector<double> held(static_cast<std::size_t>(n + look));
    // The front is always the window's minimum. An entry with a later one at or below it can never
    // become the minimum, so it is dropped, and each frame enters and leaves once.
    std::deque<std::pair<std::int64_t, double>> window;  // increasing values
    std::int64_t pushed = from;
    for (std::int64_t k = from; k < n; ++k) {
        for (; pushed <= k + look; ++pushed) {
            const double r = required(pushed);
            while (!window.empty() && window.back().second >= r) window.pop_back();
            window.emplace_back(pushed, r);
        }
        while (window.front().first < k) window.pop_front();
        held[static_cast<std::size_t>(k - from)] = window.front().second;
    }
    // Averaging the held minimum over the look-ahead keeps the gain at every
    // sample at or under what that sample needs, and smooth.
    Samples gain(static_cast<std::size_t>(n));
    double acc = 0.0;
    // gain[i] averages the held values for k from i - look to i, whose windows all contain sample
    // i. A lone peak at twice the ceiling thus ramps the gain evenly from 1 to 0.5, arriving on
    // the peak itself.
    for (std::int64_t k = 0; k <= look; ++k) acc += held[static_cast<std::size_t>(k)];
    for (std::int64_t i = 0; i < n; ++i) {
        gain[static_cast<std::size_t>(i)] = acc / static_cast<double>(look + 1);
        acc -= held[static_cast<std::size_t>(i)];
        // The guard stops the last step from reading one past the end of held.
        if (i + 1 < n) acc += held[static_cast<std::size_t>(i + 1 + look)];
    }
    // A slower release, never above the gain each sample needs.
    const double rel = 1.0 - std::exp(-1.0 / (0.06 * kRate));
    // Falls follow gain at once, as it is already smooth; rises close the gap with a 60 ms time
    // constant. For a loop the first pass only brings g round to the start, and storing it then
    // would feed the second pass altered gains.
    double g = 1.0;
    for (int pass = wrap ? 2 : 1; pass > 0; --pass)
        for (std::int64_t i = 0; i < n; ++i) {
            double& gi = gain[static_cast<std::size_t>(i)];
            g = std::min(gi, g + (1.0 - g) * rel);
            if (pass == 1) gi = g;
        }
    for (std::int64_t i = 0; i < n; ++i) {
        double& x = s[static_cast<std::size_t>(i)];
        // The clamp catches rounding left over from the running sum.
        x = std::clamp(x * gain[static_cast<std::size_t>(i)], -ceiling, ceiling);
    }
}

// The first and last samples are multiplied by exactly 0. A fade of zero frames never enters its
// branch, so nothing divides by zero, and where the two fades overlap they multiply.
void shapeEnds(Track& t, double fadeIn, double fadeOut) {
    const std::span<double> s = t.samples();
    const std::int64_t n = t.size(), in = frames(fadeIn), out = frames(fadeOut);
    for (std::int64_t i = 0; i < n; ++i) {
        double g = 1.0;
        if (i < in) g *= smooth(static_cast<double>(i) / static_cast<double>(in));
        if (i >= n - out) g *= smooth(static_cast<double>(n - 1 - i) / static_cast<double>(out));
        s[static_cast<std::size_t>(i)] *= g;
    }
}

double master(Track& t, double targetLufs, double ceilingDb, double fadeIn, double fadeOut) {
    // The offset goes first, since a high-pass run after the fades would disturb their silent
    // ends.
    removeDc(t);
    if (!t.circular()) shapeEnds(t, fadeIn, fadeOut);
    double over = 0.0;
    // Limiting takes a little loudness off; a few rounds settle on the target.
    for (int round = 0; round < 6; ++round) {
        const double now = loudness(t);
        // Silence stops here; otherwise the gain needed to reach the target would be enormous.
        if (now < -150.0 || std::abs(now - targetLufs) < 0.02) break;
        const double gain = dbToGain(targetLufs - now);
        for (double& x : t.samples()) x *= gain;
        // Measured after the gain but before limiting, so it is the overshoot the limiter is about
        // to remove.
        over = std::max(0.0, peakDb(t) - ceilingDb);
        if (over == 0.0) break;  // a plain gain lands on the target
        limit(t, ceilingDb);
    }
    // Covers a track already on target in the first round, whose peaks have not yet been checked.
    // It does nothing when no sample is over.
    limit(t, ceilingDb);
    return over;
}

std::string wavBytes(const Track& t) {
    const std::span<const double> s = t.samples();
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(s.size() * 2);
    std::string b(44 + dataBytes, '\0');
    auto* p = reinterpret_cast<unsigned char*>(b.data());
    // Writes the low byte first whatever the host's byte order. put and tag advance the same p, so
    // the order of the calls is the file layout.
    auto put = [&p](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) *p++ = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
    };
    auto tag = [&p](const char* four) {
        for (int i = 0; i < 4; ++i) *p++ = static_cast<unsigned char>(four[i]);
    };
    tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(kRate, 4);
    put(kRate * 2, 4);  // byte rate
    put(2, 2);          // block align
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (double x : s) {
        // Scaling by 32767 keeps both signs symmetric, so -1.0 becomes -32767. The mask below
        // keeps the low 16 bits of the two's complement: -1 is written as ff ff.
        const long v = std::lround((x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x) * 32767.0);
        put(static_cast<std::uint32_t>(v) & 0xffff, 2);
    }
    return b;
}

}  // namespace synth
