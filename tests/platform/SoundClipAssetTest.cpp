/*
 * Measures the WAV files of the sound set and holds them to limits on format, length, level, edges
 * and loop joins. The table kClips drives it all: its kind column decides which parameterised
 * suites a clip enters, and the set tests at the end compare the clips with one another. Samples
 * come from a small decoder here, separate from the engine's header reader, so the two can be
 * checked against each other. Each file is decoded once and kept in a cache that the fixtures and
 * the set tests share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/WavInfo.h"

// The clips the build synthesises, checked as the app will get them: by
// their files.

namespace {

namespace fs = std::filesystem;

// The macro must expand to a quoted string literal, since it is joined to "/sounds" by literal
// concatenation.
const fs::path kSounds = PIMKO_ASSET_DIR "/sounds";
// Lengths, window sizes and filter coefficients are computed from this rate and not from the
// file's own, so they hold only for clips that pass the rate check.
constexpr int kRate = 44100;

enum class Kind {
    Loop,    // background music: seamless at its end, never a gap
    Effect,  // under a second, soft at both ends
    Long,    // a one-shot allowed to last longer (fanfare, ticking, gong)
    Laugh,   // a one-shot that is replayed back to back
};

// The name serves as file stem and, through caseName, as the test name's suffix, so it must be
// unique and made of letters, digits and underscores.
struct ClipCase {
    const char* name;
    Kind kind;
    double minSeconds, maxSeconds;
};

// A new row joins the suites by its kind: Loop gets the join test, the others the soft-edge test,
// and Laugh the dead-air test as well. The first row is also the reference for the channel layout.
const ClipCase kClips[] = {
    {"loop_day", Kind::Loop, 20.0, 40.0},
    {"loop_night", Kind::Loop, 20.0, 40.0},
    {"jumper_win", Kind::Long, 1.0, 2.5},
    {"wpadlo_ok_02", Kind::Effect, 0.2, 1.0},
    {"wpadlo_wrong_01", Kind::Effect, 0.2, 1.0},
    {"ost_sek", Kind::Long, 4.0, 5.0},  // ends before the time is up
    {"ciel_przesuwanie_02", Kind::Effect, 0.2, 1.0},
    {"koniec_czasu", Kind::Long, 1.5, 3.0},
    {"dobrze", Kind::Effect, 0.2, 1.0},
    {"zle", Kind::Effect, 0.2, 1.0},
    {"odwracanie_karty", Kind::Effect, 0.1, 1.0},
    {"skok_02", Kind::Effect, 0.2, 1.0},
    {"bonus", Kind::Effect, 0.2, 1.0},
    {"smech1", Kind::Laugh, 1.0, 3.0},
    {"smech2", Kind::Laugh, 1.0, 3.0},
    {"smech3", Kind::Laugh, 1.0, 3.0},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of ClipCase;
// failures then show the name instead of raw bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

// When error is set the sample data is empty, so check it before measuring anything.
struct Clip {
    std::string error;  // empty when decoded
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<double> mono;  // channels averaged, full scale 1
    double peak = 0.0;         // largest sample of any channel, full scale 1

    double seconds() const { return static_cast<double>(mono.size()) / kRate; }
};

// Built byte by byte, so the host's byte order plays no part; the bytes 44 AC 00 00 give 44100.
// The casts to unsigned keep the shift by 24 out of the sign bit.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
int le16(const unsigned char* p) { return int(p[0]) | int(p[1]) << 8; }

// Walks the RIFF chunks, takes the format from "fmt " and stops at "data", so the format has to
// come first. Failures are returned as text in error, which lets the caller name the clip.
Clip decode(const fs::path& file) {
    Clip c;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        c.error = "cannot open " + file.string();
        return c;
    }
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test comes first because the comparisons read the first 12 bytes.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        c.error = "not RIFF/WAVE";
        return c;
    }
    const unsigned char* data = nullptr;
    std::size_t dataBytes = 0;
    for (std::size_t pos = 12; pos + 8 <= b.size();) {
        const std::uint32_t size = le32(&b[pos + 4]);
        const std::size_t body = pos + 8;
        // A format chunk that is too short or cut off is passed over, which leaves channels at 0
        // and is rejected after the loop.
        if (std::memcmp(&b[pos], "fmt ", 4) == 0 && size >= 16 && body + 16 <= b.size()) {
            c.format = le16(&b[body]);
            c.channels = le16(&b[body + 2]);
            c.rate = static_cast<int>(le32(&b[body + 4]));
            c.bits = le16(&b[body + 14]);
        } else if (std::memcmp(&b[pos], "data", 4) == 0) {
            data = &b[body];
            // The declared size may exceed what the file holds, so it is cut to the bytes present.
            dataBytes = std::min<std::size_t>(size, b.size() - body);
            break;
        }
        // Chunks start at even offsets, and the pad byte is not counted in the size: a chunk at 12
        // with 3 bytes has its body at 20, and the next starts at 24, not 23.
        pos = body + size + (size & 1);
    }
    if (!data || c.channels <= 0) {
        c.error = "no fmt chunk before the data chunk";
        return c;
    }
    if (c.format != 1 || c.bits != 16) {
        c.error = "not 16-bit PCM";
        return c;
    }
    // Integer division drops an incomplete last frame: 10 bytes of stereo make 2 frames of 4
    // bytes.
    const std::size_t framesIn = dataBytes / (2 * static_cast<std::size_t>(c.channels));
    c.mono.resize(framesIn);
    for (std::size_t f = 0; f < framesIn; ++f) {
        double sum = 0.0;
        for (int ch = 0; ch < c.channels; ++ch) {
            const std::size_t at = (f * static_cast<std::size_t>(c.channels) + static_cast<std::size_t>(ch)) * 2;
            // The narrowing to 16 bits restores the sign, so FF FF becomes -1 and not 65535.
            const double x = static_cast<std::int16_t>(le16(data + at)) / 32768.0;
            // Taken per channel before averaging: 0.5 on the left and -0.5 on the right average to
            // 0 but still peak at 0.5.
            c.peak = std::max(c.peak, std::abs(x));
            sum += x;
        }
        c.mono[f] = sum / c.channels;
    }
    return c;
}

// The returned reference stays good while further clips are added, because std::map does not move
// its elements. Failed decodes are cached too.
const Clip& clip(const std::string& name) {
    static std::map<std::string, Clip> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, decode(kSounds / (name + ".wav"))).first;
    return it->second;
}

// The floor turns digital silence into -240 dB instead of minus infinity; 0.5 gives about -6.
double dbfs(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

// Covers from up to but not including to; an empty range counts as silence.
double rms(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += s[i] * s[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double peakOf(const std::vector<double>& s, std::size_t from, std::size_t to) {
    double p = 0.0;
    for (std::size_t i = from; i < to; ++i) p = std::max(p, std::abs(s[i]));
    return p;
}

// Samples in a time span at kRate, rounded to the nearest: 10 ms is 441, 0.5 ms is 22.
std::size_t ms(double milliseconds) { return static_cast<std::size_t>(std::lround(milliseconds * kRate / 1000.0)); }

// Integrated loudness after BS.1770: K-weighting, 400 ms blocks every 100 ms,
// gated at -70 LUFS and 10 LU under the ungated mean. A clip shorter than a
// block counts whole.
double loudness(const std::vector<double>& s) {
    // A second-order filter that remembers its last two inputs and outputs, so one instance must
    // see the samples in order and serve a single signal. In run() the older values are shifted
    // before the newer ones overwrite them.
    struct Biquad {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            return y;
        }
    };
    const double pi = 3.14159265358979323846;
    double k = std::tan(pi * 1681.974450955533 / kRate), q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    // Reuses k, q and a0, so the shelf must be complete by now; the commas make a0 use the new k
    // and q.
    k = std::tan(pi * 38.13547087602444 / kRate), q = 0.5003270373238773, a0 = 1.0 + k / q + k * k;
    Biquad highpass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    // Running sums: sq[i] is the energy of the first i weighted samples, so the energy of a block
    // is one subtraction even though blocks overlap.
    std::vector<double> sq(s.size() + 1, 0.0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double y = highpass.run(shelf.run(s[i]));
        sq[i + 1] = sq[i] + y * y;
    }
    const std::size_t block = ms(400), step = ms(100);
    std::vector<double> blocks;
    if (s.size() < block)
        blocks.push_back(sq.back() / static_cast<double>(std::max<std::size_t>(1, s.size())));
    // One second of 44100 samples gives 7 blocks of 17640, starting at 0, 4410 and so on up to
    // 26460.
    for (std::size_t b = 0; b + block <= s.size(); b += step)
        blocks.push_back((sq[b + block] - sq[b]) / static_cast<double>(block));
    auto lufs = [](double meanSquare) { return -0.691 + 10.0 * std::log10(std::max(meanSquare, 1e-30)); };
    // Mean energy of the blocks above the gate, or 0 if none passes, which lufs() turns into a
    // very low but finite level.
    auto gated = [&](double gate) {
        double sum = 0.0;
        int n = 0;
        for (double m : blocks)
            if (lufs(m) > gate) sum += m, ++n;
        return n ? sum / n : 0.0;
    };
    // Two passes: the inner one averages the blocks above -70, and the outer gate lies 10 below
    // that result but never under -70. A first mean of -18 gates at -28; one of -65 gates at -70.
    return lufs(gated(std::max(-70.0, lufs(gated(-70.0)) - 10.0)));
}

// Levels of 10 ms windows, as RMS.
std::vector<double> envelope(const std::vector<double>& s) {
    std::vector<double> env;
    // A remainder shorter than a window is left out.
    for (std::size_t from = 0; from + ms(10) <= s.size(); from += ms(10)) env.push_back(rms(s, from, from + ms(10)));
    return env;
}

// Bursts of sound: rising past 35 % of the loudest window, over once under 12 %.
int bursts(const std::vector<double>& s) {
    const std::vector<double> env = envelope(s);
    const double top = *std::max_element(env.begin(), env.end());
    int count = 0;
    bool on = false;
    // The gap between the two thresholds keeps a wobble from counting twice. With a top of 1, the
    // levels 0.5, 0.2, 0.4, 0.05, 0.6 make two bursts: 0.2 does not end the first, 0.05 does.
    for (double e : env) {
        if (!on && e > 0.35 * top) on = true, ++count;
        if (on && e < 0.12 * top) on = false;
    }
    return count;
}

// Seconds of near silence (40 dB under the loudest 10 ms) at the start and the end.
std::pair<double, double> quietEnds(const std::vector<double>& s) {
    const std::vector<double> env = envelope(s);
    const double top = *std::max_element(env.begin(), env.end());
    std::size_t head = 0, tail = 0;
    while (head < env.size() && env[head] < 0.01 * top) ++head;
    while (tail < env.size() && env[env.size() - 1 - tail] < 0.01 * top) ++tail;
    return {head * 0.01, tail * 0.01};
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
std::vector<ClipCase> clipsWhere(bool (*keep)(Kind)) {
    std::vector<ClipCase> out;
    for (const ClipCase& k : kClips)
        if (keep(k.kind)) out.push_back(k);
    return out;
}

std::string caseName(const testing::TestParamInfo<ClipCase>& info) { return info.param.name; }

class SoundClipAsset : public testing::TestWithParam<ClipCase> {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below can use c()
    // without looking at its error.
    void SetUp() override {
        const Clip& c = clip(GetParam().name);
        if (!c.error.empty()) GTEST_FAIL() << GetParam().name << ".wav: " << c.error << "; the sounds target writes it";
    }
    const Clip& c() const { return clip(GetParam().name); }
};

TEST_P(SoundClipAsset, Is16BitPcmAt44100AndTheEngineReadsItsHeader) {
    EXPECT_EQ(c().rate, kRate);
    EXPECT_TRUE(c().channels == 1 || c().channels == 2) << c().channels;
    auto info = platform::readWavInfo(kSounds / (std::string(GetParam().name) + ".wav"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channels, c().channels);
    EXPECT_EQ(info->sampleRate, kRate);
    EXPECT_EQ(info->bitsPerSample, 16);
    // The engine's length is in whole milliseconds, hence the tolerance.
    EXPECT_NEAR(static_cast<double>(info->durationMs()), c().seconds() * 1000.0, 1.0);
}

TEST_P(SoundClipAsset, LastsWithinItsRange) {
    EXPECT_GE(c().seconds(), GetParam().minSeconds);
    EXPECT_LE(c().seconds(), GetParam().maxSeconds);
}

// As plain amplitude the peak lies between 0.1 and about 0.89 of full scale.
TEST_P(SoundClipAsset, IsClearlyAudibleAndPeaksUnderMinusOneDbfs) {
    EXPECT_LT(dbfs(c().peak), -1.0);
    EXPECT_GT(dbfs(c().peak), -20.0);
}

INSTANTIATE_TEST_SUITE_P(SoundClip, SoundClipAsset, testing::ValuesIn(kClips), caseName);

// An empty subclass, because GoogleTest ties parameters to the fixture class: a suite of its own
// lets these tests run on a subset of the clips.
class SoundClipOneShot : public SoundClipAsset {};

// The limits are relative to the clip's own peak, so a quiet clip is held to the same shape as a
// loud one. The first and last samples are tested alone, then the first 0.5 ms and the last 5 ms
// as a whole.
TEST_P(SoundClipOneShot, StartsAndEndsSoftly) {
    const std::vector<double>& s = c().mono;
    const std::size_t n = s.size();
    const double peak = peakOf(s, 0, n);
    EXPECT_LE(std::abs(s.front()), 0.01 * peak);
    EXPECT_LE(std::abs(s.back()), 0.01 * peak);
    EXPECT_LE(peakOf(s, 0, ms(0.5)), 0.1 * peak) << "attack clicks";
    EXPECT_LE(peakOf(s, n - ms(5), n), 0.1 * peak) << "cut off at the end";
}

INSTANTIATE_TEST_SUITE_P(SoundClip, SoundClipOneShot,
                         testing::ValuesIn(clipsWhere([](Kind k) { return k != Kind::Loop; })), caseName);

class SoundClipLoop : public SoundClipAsset {};

// The join behaves like any other step of the waveform: no jump in value or
// in slope, and the music goes on through it.
TEST_P(SoundClipLoop, JoinsItsEndToItsStart) {
    const std::vector<double>& s = c().mono;
    const std::size_t n = s.size();
    ASSERT_GT(n, ms(1000));
    // d1 becomes the RMS step between neighbouring samples, d2 the RMS change from one step to the
    // next. They set the scale for what is normal in this clip.
    double d1 = 0.0, d2 = 0.0;
    for (std::size_t i = 2; i < n; ++i) {
        const double a = s[i] - s[i - 1], b = s[i - 1] - s[i - 2];
        d1 += a * a;
        d2 += (a - b) * (a - b);
    }
    d1 = std::sqrt(d1 / static_cast<double>(n - 2));
    d2 = std::sqrt(d2 / static_cast<double>(n - 2));
    // The step the listener hears when the last sample is followed by the first.
    const double step = s[0] - s[n - 1];
    EXPECT_LE(std::abs(step), 4.0 * d1) << "jump at the loop point";
    // The join touches two changes of slope, one going into it and one coming out, so both are
    // compared.
    EXPECT_LE(std::abs(step - (s[n - 1] - s[n - 2])), 4.0 * d2) << "kink at the loop point";
    EXPECT_LE(std::abs((s[1] - s[0]) - step), 4.0 * d2) << "kink at the loop point";

    const double whole = rms(s, 0, n);
    EXPECT_GT(rms(s, n - ms(10), n), 0.15 * whole) << "fades out before the loop point";
    EXPECT_GT(rms(s, 0, ms(10)), 0.15 * whole) << "fades in after the loop point";
    // Any full 10 ms window counts here, so a dropout in the middle of the music fails as well as
    // one at the ends.
    double quietest = whole;
    for (std::size_t from = 0; from + ms(10) <= n; from += ms(10))
        quietest = std::min(quietest, rms(s, from, from + ms(10)));
    EXPECT_GT(quietest, 0.05 * whole) << "a gap in the music";
}

INSTANTIATE_TEST_SUITE_P(SoundClip, SoundClipLoop,
                         testing::ValuesIn(clipsWhere([](Kind k) { return k == Kind::Loop; })), caseName);

class SoundClipLaugh : public SoundClipAsset {};

// Replayed back to back, a laugh flows on with no dead air at its ends.
TEST_P(SoundClipLaugh, HasNoDeadAirAtItsEnds) {
    auto [head, tail] = quietEnds(c().mono);
    EXPECT_LE(head, 0.05);
    EXPECT_LE(tail, 0.25);
}

INSTANTIATE_TEST_SUITE_P(SoundClip, SoundClipLaugh,
                         testing::ValuesIn(clipsWhere([](Kind k) { return k == Kind::Laugh; })), caseName);

// ---------------------------------------------------------------- the set

std::vector<const ClipCase*> decodedClips() {
    // Points into the static table, so the pointers stay valid. A clip that fails to decode is
    // reported without ending the test, and is left out.
    std::vector<const ClipCase*> out;
    for (const ClipCase& k : kClips) {
        EXPECT_EQ(clip(k.name).error, "") << k.name;
        if (clip(k.name).error.empty()) out.push_back(&k);
    }
    return out;
}

TEST(SoundClipSet, AllShareOneChannelLayout) {
    auto clips = decodedClips();
    ASSERT_FALSE(clips.empty());
    for (const ClipCase* k : clips) EXPECT_EQ(clip(k->name).channels, clip(kClips[0].name).channels) << k->name;
}

// No clip stands out: each lies within 1.5 LU of the median of them all.
TEST(SoundClipSet, LoudnessIsMatched) {
    auto clips = decodedClips();
    // With a clip missing, the median would describe a different set, so the test stops here.
    ASSERT_EQ(clips.size(), std::size(kClips));
    std::vector<double> levels;
    for (const ClipCase* k : clips) levels.push_back(loudness(clip(k->name).mono));
    // Sorts a copy, because levels must keep the order of clips for the messages below.
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    // With 16 clips this is the ninth value, the upper of the two middle ones.
    const double median = sorted[sorted.size() / 2];
    EXPECT_GT(median, -24.0) << "too quiet to hear on a phone";
    EXPECT_LT(median, -12.0) << "no headroom left";
    for (std::size_t i = 0; i < clips.size(); ++i)
        EXPECT_NEAR(levels[i], median, 1.5) << clips[i]->name << " at " << levels[i] << " LUFS";
}

// From a giggle to a belly laugh: each stage lasts longer and packs in more
// "ha"s than the one before.
TEST(SoundClipSet, LaughsRiseStageByStage) {
    // The order matters: each entry is compared with the one before it, and equal lengths or
    // counts fail.
    const std::vector<std::string> stages{"smech1", "smech2", "smech3"};
    std::vector<double> seconds;
    std::vector<int> syllables;
    for (const auto& name : stages) {
        // Stops at a clip that did not decode, since bursts() needs at least one full window.
        ASSERT_EQ(clip(name).error, "") << name;
        seconds.push_back(clip(name).seconds());
        syllables.push_back(bursts(clip(name).mono));
    }
    EXPECT_GE(syllables[0], 3) << "a giggle is a few \"hee\"s";
    for (std::size_t i = 1; i < stages.size(); ++i) {
        EXPECT_GT(seconds[i], seconds[i - 1]) << stages[i];
        EXPECT_GT(syllables[i], syllables[i - 1]) << stages[i] << ": " << syllables[i] << " syllables";
    }
}

}  // namespace
