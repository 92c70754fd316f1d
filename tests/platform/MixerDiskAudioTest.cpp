#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DiskAudio.h"
#include "platform/sound/MixerSoundLibrary.h"
#include "platform/time/Scheduler.h"

// Our own clips through the real backend into SDL's disk audio driver: what
// the mixer writes is read back and compared with the clips themselves.

namespace {

using disk_audio::peakOf;
using disk_audio::SavedEnv;

namespace fs = std::filesystem;
using platform::MixerSoundLibrary;
using platform::Scheduler;
using platform::SoundLibrary;

const fs::path kSounds = PIMKO_ASSET_DIR "/sounds";

// The app's volumes for effects and for the background loops.
constexpr double kGameVolume = 0.7;
constexpr double kBackgroundVolume = 0.4;

// What may already be mixed, or sit in stdio's buffer, when a change is made.
constexpr std::int64_t kSlackBytes = 64 * 1024;

struct ClipUse {
    const char* group;
    const char* asset;
};

const ClipUse kEffects[] = {
    {"app", "jumper_win"},       {"catcher", "wpadlo_ok_02"},
    {"catcher", "wpadlo_wrong_01"}, {"catcher", "ost_sek"},
    {"catcher", "ciel_przesuwanie_02"}, {"catcher", "koniec_czasu"},
    {"memory", "dobrze"},        {"memory", "zle"},
    {"memory", "odwracanie_karty"}, {"jumper", "skok_02"},
    {"jumper", "bonus"},         {"tickler", "smech1"},
    {"tickler", "smech2"},       {"tickler", "smech3"},
};
const char* const kLoops[] = {"loop_day", "loop_night"};


std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The 16-bit samples of a mono or stereo PCM clip, with its channel count.
struct ClipData {
    int channels = 0;
    std::vector<std::int16_t> samples;
    std::int64_t frames() const { return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
};

ClipData readClip(const std::string& asset) {
    ClipData c;
    std::ifstream in(kSounds / (asset + ".wav"), std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t pos = 12; pos + 8 <= b.size();) {
        const std::uint32_t size = le32(&b[pos + 4]);
        if (std::memcmp(&b[pos], "fmt ", 4) == 0 && pos + 12 <= b.size()) c.channels = b[pos + 10] | b[pos + 11] << 8;
        if (std::memcmp(&b[pos], "data", 4) == 0) {
            const std::size_t n = std::min<std::size_t>(size, b.size() - pos - 8) / 2;
            c.samples.resize(n);
            std::memcpy(c.samples.data(), &b[pos + 8], n * 2);  // little-endian, as is this machine
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return c;
}

// First and last frame with a sample above `threshold`; {-1, -1} when none.
std::pair<std::int64_t, std::int64_t> activeSpan(const std::vector<std::int16_t>& s, int channels, int threshold) {
    std::int64_t first = -1, last = -1;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(int(s[i])) > threshold) {
            const std::int64_t frame = static_cast<std::int64_t>(i) / channels;
            if (first < 0) first = frame;
            last = frame;
        }
    return {first, last};
}

class MixerDisk : public ::testing::Test {
protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        out_ = fs::temp_directory_path() /
               ("pimko_mixdisk_" + std::string(info->name()) + "_" + std::to_string(::getpid()) + ".raw");
        std::string why;
        if (!disk_audio::start(out_, &why)) GTEST_SKIP() << why;
        sdlUp_ = true;
        std::string error;
        lib_ = MixerSoundLibrary::create(sched_, kSounds, &error);
        if (!lib_) GTEST_SKIP() << "disk audio device cannot open: " << error;
        Uint16 format = 0;
        ASSERT_NE(Mix_QuerySpec(&rate_, &format, &channels_), 0);
        ASSERT_EQ(format, AUDIO_S16SYS) << "the reads below take 16-bit samples";
        ASSERT_GT(channels_, 0);
        frameBytes_ = 2 * channels_;
    }
    void TearDown() override {
        lib_.reset();
        if (sdlUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::error_code ec;
        fs::remove(out_, ec);
    }

    platform::Sound* registered(const char* group, const char* asset) {
        auto& g = lib_->group(group);
        g.registerSound(asset, asset);
        return g.sound(asset);
    }

    std::int64_t written() const {
        std::error_code ec;
        auto n = fs::file_size(out_, ec);
        return ec ? 0 : static_cast<std::int64_t>(n);
    }
    // Where output mixed from now on is sure to start, on a frame boundary.
    std::int64_t fromNow() const {
        const std::int64_t at = written() + kSlackBytes;
        return at - at % frameBytes_;
    }

    // Pumps update() until `done`; the real-time bound only keeps a broken
    // build from hanging.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        for (;;) {
            lib_->update();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // `bytes` of output from `from` on, once the driver has written them.
    std::vector<std::int16_t> output(std::int64_t from, std::int64_t bytes) {
        EXPECT_TRUE(pumpUntil([&] { return written() >= from + bytes; })) << "the disk driver stopped writing";
        std::vector<std::int16_t> s(static_cast<std::size_t>(bytes / 2));
        std::ifstream in(out_, std::ios::binary);
        in.seekg(from);
        in.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size() * 2));
        s.resize(static_cast<std::size_t>(in.gcount()) / 2);
        return s;
    }
    std::int64_t bytesOf(double seconds) const {
        return static_cast<std::int64_t>(seconds * rate_) * frameBytes_;
    }

    void runVirtual(std::int64_t ms) {
        const std::int64_t end = sched_.now() + ms;
        while (sched_.now() < end) {
            sched_.advance(std::min<std::int64_t>(Scheduler::frameTime(1), end - sched_.now()));
            lib_->update();
        }
    }

    SavedEnv driver_{"SDL_AUDIODRIVER"}, file_{"SDL_DISKAUDIOFILE"}, delay_{"SDL_DISKAUDIODELAY"};
    fs::path out_;
    bool sdlUp_ = false;
    Scheduler sched_;
    std::unique_ptr<MixerSoundLibrary> lib_;
    int rate_ = 0, channels_ = 0;
    std::int64_t frameBytes_ = 4;
};

// Each effect, played alone at the game volume, comes out whole: as loud as
// the clip times the volume, and sounding for as long as the clip does.
TEST_F(MixerDisk, EveryEffectPlaysWholeAtTheGameVolume) {
    ASSERT_EQ(rate_, 44100) << "the clips are made at 44100 Hz; spans below are in their frames";
    for (const ClipUse& use : kEffects) {
        SCOPED_TRACE(use.asset);
        platform::Sound* s = registered(use.group, use.asset);
        ASSERT_NE(s, nullptr);
        const ClipData clip = readClip(use.asset);
        ASSERT_GT(clip.frames(), 0);
        const int clipPeak = peakOf(clip.samples);
        const auto clipSpan = activeSpan(clip.samples, clip.channels, clipPeak / 20);

        const std::int64_t from = written();
        int done = 0;
        s->play(kGameVolume);
        s->onceComplete([&] { ++done; });
        ASSERT_TRUE(pumpUntil([&] { return done > 0; })) << "no completion";
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(s->isPlaying());
        const auto out = output(from, written() + 2 * kSlackBytes - from);

        const int outPeak = peakOf(out);
        EXPECT_NEAR(outPeak, clipPeak * kGameVolume, clipPeak * 0.03 + 2);
        const auto outSpan = activeSpan(out, channels_, outPeak / 20);
        ASSERT_GE(outSpan.first, 0) << "silent";
        EXPECT_NEAR(outSpan.second - outSpan.first, clipSpan.second - clipSpan.first, 4) << "cut short or broken up";
    }
    EXPECT_TRUE(lib_->loadFailures().empty());
}

// A looped clip repeats sample for sample: the output one clip length later
// is exactly what it was, so nothing is lost or added at the loop point.
TEST_F(MixerDisk, LoopRepeatsExactlyWithNoGapAtTheLoopPoint) {
    for (const char* asset : kLoops) {
        SCOPED_TRACE(asset);
        platform::Sound* s = registered("app", asset);
        ASSERT_NE(s, nullptr);
        const std::int64_t period = readClip(asset).frames() * frameBytes_;
        ASSERT_GT(period, 0);

        const std::int64_t from = fromNow();
        lib_->group("app").loop(asset, kBackgroundVolume);
        const auto out = output(from, 2 * period);
        s->stop();
        ASSERT_EQ(static_cast<std::int64_t>(out.size()) * 2, 2 * period);

        const std::size_t half = out.size() / 2;
        std::size_t differ = 0, first = half;
        for (std::size_t i = 0; i < half; ++i)
            if (out[i] != out[half + i]) {
                ++differ;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << "first differs " << first / static_cast<std::size_t>(channels_)
                              << " frames into the comparison";
        EXPECT_GT(peakOf(out), 1000) << "silent";
    }
}

// Day to night as the app does it: the playing loop fades to silence with
// whatever else its group plays, and the next loop fades up from 0 to the
// background volume.
TEST_F(MixerDisk, GroupFadeReachesSilenceAndTheNextLoopFadesUp) {
    auto& app = lib_->group("app");
    app.registerSound("loop_day", "loop_day");
    app.registerSound("loop_night", "loop_night");
    app.registerSound("win", "jumper_win");
    const ClipData day = readClip("loop_day"), night = readClip("loop_night");

    platform::Sound* dayLoop = app.loop("loop_day", kBackgroundVolume);
    app.sound("win")->play(kGameVolume);
    EXPECT_GT(peakOf(output(fromNow(), bytesOf(0.5))), peakOf(day.samples) * kBackgroundVolume * 0.2);

    app.fadeAll(0.0);
    runVirtual(SoundLibrary::kDefaultFadeMs);
    EXPECT_EQ(peakOf(output(fromNow(), bytesOf(2.0))), 0) << "the fade stops short of silence";
    EXPECT_TRUE(dayLoop->isPlaying()) << "a fade is not a stop";

    dayLoop->stop();
    platform::Sound* nightLoop = app.loop("loop_night", 0.0);
    EXPECT_EQ(peakOf(output(fromNow(), bytesOf(0.5))), 0) << "a loop started at 0 is heard";
    nightLoop->fade(kBackgroundVolume);
    runVirtual(SoundLibrary::kDefaultFadeMs);
    EXPECT_DOUBLE_EQ(nightLoop->volume(), kBackgroundVolume);
    // A whole period holds the clip's loudest sample.
    const int heard = peakOf(output(fromNow(), night.frames() * frameBytes_));
    const int clipPeak = peakOf(night.samples);
    EXPECT_NEAR(heard, clipPeak * kBackgroundVolume, clipPeak * 0.03 + 2);
    EXPECT_EQ(lib_->playing().size(), 1u);
}

// The app's volumes leave room: any effect over the day loop stays under full scale.
TEST_F(MixerDisk, EffectsOverTheDayLoopNeverClip) {
    registered("app", "loop_day");
    lib_->group("app").loop("loop_day", kBackgroundVolume);
    for (const ClipUse& use : kEffects) {
        SCOPED_TRACE(use.asset);
        platform::Sound* s = registered(use.group, use.asset);
        const std::int64_t from = written();
        int done = 0;
        s->play(kGameVolume);
        s->onceComplete([&] { ++done; });
        ASSERT_TRUE(pumpUntil([&] { return done > 0; })) << "no completion";
        const auto out = output(from, written() + kSlackBytes - from);
        EXPECT_LT(peakOf(out), 32767 * 0.98);
    }
}

}  // namespace
