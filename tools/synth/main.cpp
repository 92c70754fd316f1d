// Pimko's sound synthesiser: builds our clips from sines and FM voices and
// writes them as 16-bit mono 44100 Hz WAV files.
// Usage: pimko_synth <output folder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Samples = std::vector<double>;

std::size_t frames(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }

// xorshift64*: a fixed seed per clip, so every build writes the same bytes.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed ? seed : 1) {}
    // Uniform in [-1, 1).
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        std::uint64_t r = state_ * 0x2545F4914F6CDD1DULL;
        return static_cast<double>(r >> 11) / static_cast<double>(1ULL << 52) - 1.0;
    }

private:
    std::uint64_t state_;
};

// 0 at x <= 0, 1 at x >= 1, a raised cosine between: no corner, so no click.
double softStep(double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return 0.5 - 0.5 * std::cos(kPi * x);
}

// Soft attack, then an exponential decay.
struct Envelope {
    double attack;    // seconds
    double decayTau;  // seconds for the level to fall to 1/e
    double at(double t) const {
        if (t < 0.0) return 0.0;
        return softStep(t / attack) * std::exp(-std::max(0.0, t - attack) / decayTau);
    }
};

// A sine whose pitch glides exponentially from `fromHz` to `toHz`.
void addGlide(Samples& out, double start, double fromHz, double toHz, double glideTime, double amp, Envelope env) {
    double phase = 0.0;
    for (std::size_t i = frames(start); i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate - start;
        double g = std::min(1.0, t / glideTime);
        double hz = fromHz * std::pow(toHz / fromHz, g);
        out[i] += amp * env.at(t) * std::sin(phase);
        phase = std::fmod(phase + kTwoPi * hz / kRate, kTwoPi);
    }
}

// Two-operator FM: the modulator's depth decays faster than the carrier, so
// the tone starts bright and settles to a near-pure bell.
struct FmVoice {
    double carrierHz;
    double ratio;     // modulator / carrier frequency
    double index;     // modulation depth at the start
    double indexTau;  // seconds for the depth to fall to 1/e
};

void addFm(Samples& out, double start, FmVoice v, double amp, Envelope env) {
    for (std::size_t i = frames(start); i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate - start;
        double index = v.index * std::exp(-t / v.indexTau);
        double mod = std::sin(kTwoPi * v.carrierHz * v.ratio * t);
        out[i] += amp * env.at(t) * std::sin(kTwoPi * v.carrierHz * t + index * mod);
    }
}

// Noise through a one-pole low-pass: a soft puff of air, never a hiss.
void addPuff(Samples& out, double start, double cutoffHz, double amp, Envelope env, Rng& rng) {
    const double a = 1.0 - std::exp(-kTwoPi * cutoffHz / kRate);
    double y = 0.0;
    for (std::size_t i = frames(start); i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate - start;
        y += a * (rng.next() - y);
        out[i] += amp * env.at(t) * y;
    }
}

// Fades the very start in and the end out to exact silence.
void shapeEnds(Samples& s, double fadeIn, double fadeOut) {
    const std::size_t n = s.size(), in = frames(fadeIn), out = frames(fadeOut);
    for (std::size_t i = 0; i < n; ++i) {
        double g = 1.0;
        if (in && i < in) g *= softStep(static_cast<double>(i) / static_cast<double>(in));
        if (out && i + out >= n) g *= softStep(static_cast<double>(n - 1 - i) / static_cast<double>(out));
        s[i] *= g;
    }
}

void normalise(Samples& s, double peakDb) {
    double peak = 0.0;
    for (double x : s) peak = std::max(peak, std::abs(x));
    if (peak <= 0.0) return;
    const double gain = std::pow(10.0, peakDb / 20.0) / peak;
    for (double& x : s) x *= gain;
}

// Our clips. Each is soft at its start and end and peaks at -3 dBFS.
constexpr double kPeakDb = -3.0;

// A bubbly rising blip, then a small bell on C6 with its octave.
Samples demoPop() {
    Samples s(frames(0.4), 0.0);
    Rng rng(0x5eed0001);
    addGlide(s, 0.0, 380.0, 880.0, 0.035, 0.55, Envelope{0.004, 0.030});
    addPuff(s, 0.0, 2500.0, 0.06, Envelope{0.003, 0.012}, rng);
    addFm(s, 0.012, FmVoice{1046.5, 2.0, 1.2, 0.05}, 0.45, Envelope{0.006, 0.11});
    addFm(s, 0.012, FmVoice{2093.0, 1.0, 0.4, 0.03}, 0.12, Envelope{0.004, 0.06});
    shapeEnds(s, 0.002, 0.08);
    normalise(s, kPeakDb);
    return s;
}

struct Clip {
    const char* name;
    Samples (*make)();
};

constexpr Clip kClips[] = {
    {"demo_pop", demoPop},
};

void put16(std::string& b, int v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::string wavBytes(const Samples& s) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(s.size() * 2);
    std::string b;
    b.reserve(44 + dataBytes);
    b += "RIFF";
    put32(b, 36 + dataBytes);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, kRate);
    put32(b, kRate * 2);  // byte rate
    put16(b, 2);          // block align
    put16(b, 16);
    b += "data";
    put32(b, dataBytes);
    for (double x : s) put16(b, static_cast<int>(std::lround(std::clamp(x, -1.0, 1.0) * 32767.0)));
    return b;
}

bool sameContent(const std::filesystem::path& p, const std::string& bytes) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return old == bytes;
}

// Writes through a temporary file so a reader never sees half a clip; an
// unchanged clip is left alone.
bool writeClip(const std::filesystem::path& p, const std::string& bytes, std::string& error) {
    if (sameContent(p, bytes)) return true;
    std::filesystem::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            error = "cannot write " + tmp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, p, ec);
    if (ec) {
        error = "cannot rename " + tmp.string() + " to " + p.string() + ": " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "pimko_synth");
        return 1;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "pimko_synth: cannot create %s: %s\n", dir.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return 1;
    }
    for (const Clip& clip : kClips) {
        std::string error;
        if (!writeClip(dir / (std::string(clip.name) + ".wav"), wavBytes(clip.make()), error)) {
            std::fprintf(stderr, "pimko_synth: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
