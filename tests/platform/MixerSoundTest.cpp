/*
 * Drives MixerSoundLibrary with a short pop clip and a long loop, then judges each action by the
 * peaks or samples that turn up in the output file. Two clocks run apart: the audio thread writes
 * in real time, while fades and the idle close follow the Scheduler, which moves forward in
 * runVirtual(). Tests take a file position with written() or fromNow(), act, and keep calling
 * update() until enough output has landed past that position. The fixture measures the pop clip
 * first, so its length and peak serve as the yardstick for the rest.
 */
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DiskAudio.h"
#include "platform/sound/MixerSoundLibrary.h"
#include "platform/sound/WavInfo.h"
#include "platform/time/Scheduler.h"

// The real backend against SDL's disk audio driver: the mixed output lands in
// a file, written faster than real time, so the tests read what was played.

namespace {

using disk_audio::peakOf;
using disk_audio::SavedEnv;

namespace fs = std::filesystem;
using platform::MixerSoundLibrary;
using platform::Scheduler;

const fs::path kSounds = PIMKO_ASSET_DIR "/sounds";
// The same clip the tests register as "demo_pop", opened directly to learn its length, peak and
// samples.
const fs::path kPop = PIMKO_ASSET_DIR "/sounds/demo_pop.wav";

// What may already be mixed, or sit in stdio's buffer, when a change is made.
constexpr std::int64_t kSlackBytes = 64 * 1024;


// Reads the 16-bit samples between two byte offsets. The start is rounded down to a multiple of 4,
// one stereo frame, so 4099 becomes 4096 and a read can't begin in the middle of a sample. An
// empty or reversed range gives no samples.
std::vector<std::int16_t> readSamples(const fs::path& p, std::int64_t from, std::int64_t to) {
    from &= ~std::int64_t(3);
    std::vector<std::int16_t> out(static_cast<std::size_t>(std::max<std::int64_t>(0, to - from) / 2));
    std::ifstream in(p, std::ios::binary);
    in.seekg(from);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * 2));
    // A read that meets the end of the file, or a file that didn't open, leaves fewer samples
    // instead of trailing zeros that would pass for silence.
    out.resize(static_cast<std::size_t>(in.gcount()) / 2);
    return out;
}

class MixerSound : public ::testing::Test {
protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id keep tests that run in parallel from writing to one file.
        out_ = fs::temp_directory_path() / ("pimko_disk_" + std::string(info->name()) + "_" +
                                            std::to_string(::getpid()) + ".raw");
        std::string why;
        if (!disk_audio::start(out_, &why)) GTEST_SKIP() << why;
        // Set after a successful start, because TearDown() also runs for a skipped test and must
        // not quit a subsystem that isn't up.
        sdlUp_ = true;
        open(kSounds);
        if (!lib_) GTEST_SKIP() << "disk audio device cannot open: " << openError_;

        auto pop = platform::readWavInfo(kPop);
        ASSERT_TRUE(pop) << kPop << " missing or unreadable; the sounds target writes it";
        int freq = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_NE(Mix_QuerySpec(&freq, &format, &channels), 0);
        ASSERT_EQ(format, AUDIO_S16SYS);
        // Length of the clip in output bytes, by the device's rate and channels rather than the
        // clip's own. A 400 ms clip at 44100 Hz in stereo is 17640 frames, so 70560 bytes.
        clipBytes_ = pop->durationMs() * freq / 1000 * channels * 2;
        auto file = fs::file_size(kPop);
        // Takes the last dataBytes of the file as the samples, which relies on the data chunk
        // coming last in this WAV.
        clipPeak_ = peakOf(readSamples(kPop, std::int64_t(file - pop->dataBytes), std::int64_t(file)));
        // The tests allow 3% of this peak either way, so a near-silent clip would make their
        // comparisons meaningless.
        ASSERT_GT(clipPeak_, 1000);
    }
    void TearDown() override {
        // The library goes before the audio subsystem it plays through, and the output file last,
        // once nothing writes to it.
        lib_.reset();
        if (sdlUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::error_code ec;
        fs::remove(out_, ec);
    }

    void open(const fs::path& dir) {
        // Dropped before create() runs: a second library is refused while one is alive, and plain
        // assignment would free the old one too late.
        lib_.reset();
        lib_ = MixerSoundLibrary::create(sched_, dir, &openError_);
    }

    // Size of the output so far, which is also the offset the next bytes go to. A file that
    // doesn't exist yet counts as 0.
    std::int64_t written() const {
        std::error_code ec;
        auto n = fs::file_size(out_, ec);
        return ec ? 0 : static_cast<std::int64_t>(n);
    }

    // Pumps update() until `done`; the real-time bound only keeps a broken
    // build from hanging.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            // Updating before the check lets a completion delivered by this very call end the
            // wait.
            lib_->update();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The peak of `bytes` of output written from `from` on.
    int peakFrom(std::int64_t from, std::int64_t bytes) {
        // A timeout is recorded as a failure, but the peak of whatever was written is still
        // returned.
        EXPECT_TRUE(pumpUntil([&] { return written() >= from + bytes; })) << "the disk driver stopped writing";
        return peakOf(readSamples(out_, from, from + bytes));
    }
    // Where output mixed from now on is sure to start.
    std::int64_t fromNow() const { return written() + kSlackBytes; }

    // Moves virtual time on by exactly `ms`, updating the library after each step. The last step
    // is cut to what is left: with 16 ms frames, 50 ms would go 16, 16, 16, 2.
    void runVirtual(std::int64_t ms) {
        const std::int64_t end = sched_.now() + ms;
        while (sched_.now() < end) {
            sched_.advance(std::min<std::int64_t>(Scheduler::frameTime(1), end - sched_.now()));
            lib_->update();
        }
    }

    // Members are built before SetUp() and destroyed after TearDown(), so these three span the
    // whole time audio is up.
    SavedEnv driver_{"SDL_AUDIODRIVER"}, file_{"SDL_DISKAUDIOFILE"}, delay_{"SDL_DISKAUDIODELAY"};
    fs::path out_;
    bool sdlUp_ = false;
    Scheduler sched_;
    std::string openError_;
    std::unique_ptr<MixerSoundLibrary> lib_;
    std::int64_t clipBytes_ = 0;
    int clipPeak_ = 0;
};

TEST_F(MixerSound, PlayIsAudibleAtItsVolumeAndCompletesOnce) {
    auto& fx = lib_->group("app");
    fx.registerSound("pop", "demo_pop");
    EXPECT_TRUE(lib_->loadFailures().empty());
    auto* pop = fx.sound("pop");
    ASSERT_NE(pop, nullptr);
    for (double volume : {1.0, 0.25}) {
        SCOPED_TRACE(volume);
        int done = 0;
        const std::int64_t from = written();
        pop->play(volume);
        pop->onceComplete([&] { ++done; });
        EXPECT_TRUE(pop->isPlaying());
        ASSERT_TRUE(pumpUntil([&] { return done > 0; })) << "no completion";
        EXPECT_FALSE(pop->isPlaying());
        // The window covers the clip plus slack for output queued before and after it. Waiting for
        // all of it also keeps the loud first round out of the second round's window.
        const int peak = peakFrom(from, clipBytes_ + 2 * kSlackBytes);
        // With a clip peak of 20000, volume 0.25 must give 5000, give or take 600.
        EXPECT_NEAR(peak, clipPeak_ * volume, clipPeak_ * 0.03);
        EXPECT_EQ(done, 1);
    }
    EXPECT_EQ(lib_->log().size(), 2u);
    EXPECT_EQ(lib_->log().back().action, "play");
}

TEST_F(MixerSound, LoopStartedOverPlaysPastItsLengthOnALoopChannel) {
    auto& app = lib_->group("app");
    auto& game = lib_->group("catcher");
    app.registerSound("bg", "demo_pop");
    // Eight effects at once put pressure on the mixer's channels, to show they don't spill into
    // the loop channels.
    for (int i = 0; i < 8; ++i) game.registerSound("fx" + std::to_string(i), "demo_pop");
    app.loop("bg", 1.0);
    lib_->update();
    auto* bg = app.loop("bg", 1.0);  // starts over on the same channel
    // Registered after the restart, so it would catch both a stray completion from the first start
    // and a loop that ends.
    int done = 0;
    bg->onceComplete([&] { ++done; });
    for (int i = 0; i < 8; ++i) game.sound("fx" + std::to_string(i))->play(0.5);

    int loopChannels = 0;
    for (int c = 0; c < MixerSoundLibrary::kLoopChannels; ++c) loopChannels += Mix_Playing(c) ? 1 : 0;
    EXPECT_EQ(loopChannels, 1) << "effects took a channel kept for loops";

    const std::int64_t from = fromNow();
    // Starts two clip lengths on, when the eight effects are over and a clip played once would be
    // too, so what is heard can only be the loop.
    EXPECT_GT(peakFrom(from + 2 * clipBytes_, clipBytes_), clipPeak_ / 2) << "silent after its length";
    EXPECT_TRUE(bg->isPlaying());
    EXPECT_EQ(done, 0);
}

TEST_F(MixerSound, FadeRampsOnVirtualTimeDownToSilenceAndKeepsPlaying) {
    auto& app = lib_->group("app");
    app.registerSound("bg", "demo_pop");
    auto* bg = app.loop("bg", 1.0);
    EXPECT_NEAR(peakFrom(fromNow(), clipBytes_), clipPeak_, clipPeak_ * 0.03);

    bg->fade(0.0);
    // Reading the output afterwards calls update() but leaves virtual time alone, so the volume
    // holds at the halfway 0.5 while it is measured.
    runVirtual(platform::SoundLibrary::kDefaultFadeMs / 2);
    EXPECT_NEAR(bg->volume(), 0.5, 1e-9);
    EXPECT_NEAR(peakFrom(fromNow(), clipBytes_), clipPeak_ / 2, clipPeak_ * 0.03);

    runVirtual(platform::SoundLibrary::kDefaultFadeMs / 2);
    EXPECT_EQ(bg->volume(), 0.0);
    // Exactly zero, not merely quiet, over two whole repeats of the clip.
    EXPECT_EQ(peakFrom(fromNow(), 2 * clipBytes_), 0);
    EXPECT_TRUE(bg->isPlaying());
}

TEST_F(MixerSound, StopSilencesAtOnceWithoutCompletion) {
    auto& app = lib_->group("app");
    app.registerSound("bg", "demo_pop");
    app.registerSound("pop", "demo_pop");
    auto* pop = app.sound("pop");
    auto* bg = app.loop("bg", 1.0);
    int done = 0;
    pop->play(1.0);
    pop->onceComplete([&] { ++done; });
    bg->onceComplete([&] { ++done; });
    // One sound is stopped by itself and the other through its group; both share one counter, so a
    // completion from either fails the test.
    pop->stop();
    app.stopAll();
    EXPECT_FALSE(bg->isPlaying());
    // Reading the peak also calls update() many times, which gives a late completion the chance to
    // show before `done` is checked.
    EXPECT_EQ(peakFrom(fromNow(), 2 * clipBytes_), 0);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(lib_->playing().empty());
}

TEST_F(MixerSound, ALongClipIsHeldOnlyWhileItPlaysAndPlaysAgainAfter) {
    auto& app = lib_->group("app");
    app.registerSound("bg", "loop_day");
    app.registerSound("pop", "demo_pop");
    ASSERT_TRUE(lib_->loadFailures().empty());
    // Both clips are counted here, as the first update() hasn't yet let the long one go.
    const std::size_t pop = lib_->heldBytes();
    lib_->update();
    EXPECT_LT(lib_->heldBytes(), MixerSoundLibrary::kLongClipBytes) << "the silent loop is let go";
    EXPECT_GT(lib_->heldBytes(), 0u) << "the short clip stays";
    // The drop is larger than the long-clip limit, so it was the loop that went.
    EXPECT_GT(pop, lib_->heldBytes() + MixerSoundLibrary::kLongClipBytes);
    const std::size_t shortOnes = lib_->heldBytes();
    // The second round shows that a clip let go can be loaded and heard again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* bg = app.loop("bg", 1.0);
        ASSERT_TRUE(bg->isPlaying());
        lib_->update();
        EXPECT_GT(lib_->heldBytes(), shortOnes + MixerSoundLibrary::kLongClipBytes) << "held while it plays";
        EXPECT_GT(peakFrom(fromNow(), clipBytes_), 1000) << "audible";
        EXPECT_TRUE(bg->isPlaying());
        // An effect over it takes nothing from it.
        app.sound("pop")->play(1.0);
        lib_->update();
        EXPECT_GT(lib_->heldBytes(), shortOnes + MixerSoundLibrary::kLongClipBytes);
        bg->stop();
        lib_->update();
        // Exactly the earlier figure: the loop is gone, and the pop, which may still be sounding,
        // is kept.
        EXPECT_EQ(lib_->heldBytes(), shortOnes) << "let go once stopped";
    }
}

// Closed once nothing has played for the silence it is given, never while a
// loop sounds: its thread stops writing. The next sound opens it again (the
// disk driver begins its file anew) and is heard from its first sample to
// its last, sample for sample; a long clip let go while it was closed loops
// again.
TEST_F(MixerSound, TheDeviceClosesInSilenceAndTheNextSoundOpensItAndPlaysWhole) {
    auto& app = lib_->group("app");
    app.registerSound("pop", "demo_pop");
    app.registerSound("bg", "loop_day");
    auto* pop = app.sound("pop");
    const auto file = static_cast<std::int64_t>(fs::file_size(kPop));
    const auto clip = readSamples(kPop, file - std::int64_t(platform::readWavInfo(kPop)->dataBytes), file);
    // Index of the first non-zero sample, or the size when all are zero, which the check below
    // rejects.
    auto firstSound = [](const std::vector<std::int16_t>& s) {
        return std::find_if(s.begin(), s.end(), [](std::int16_t x) { return x != 0; }) - s.begin();
    };
    const auto clipStart = firstSound(clip);
    ASSERT_LT(clipStart, std::ssize(clip));

    lib_->closeWhenIdle(1000);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* bg = app.loop("bg", 1.0);
        runVirtual(3000);
        EXPECT_TRUE(lib_->deviceOpen()) << "closed under a loop";
        EXPECT_GT(peakFrom(fromNow(), clipBytes_), 1000) << "the loop is silent";
        bg->stop();
        // 900 ms falls short of the 1000 ms limit and the next 200 ms crosses it, so the close is
        // pinned between the two.
        runVirtual(900);
        EXPECT_TRUE(lib_->deviceOpen()) << "closed before the silence asked for";
        runVirtual(200);
        ASSERT_FALSE(lib_->deviceOpen());
        const std::int64_t closedAt = written();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        lib_->update();
        EXPECT_EQ(written(), closedAt) << "the audio thread still runs";

        int done = 0;
        pop->play(1.0);
        pop->onceComplete([&] { ++done; });
        EXPECT_TRUE(lib_->deviceOpen());
        ASSERT_TRUE(pumpUntil([&] { return done > 0; })) << "no completion";
        EXPECT_EQ(done, 1);
        // Offsets count from 0 again, since reopening began the file anew.
        ASSERT_TRUE(pumpUntil([&] { return written() >= clipBytes_ + 2 * kSlackBytes; }));
        const auto out = readSamples(out_, 0, clipBytes_ + 2 * kSlackBytes);
        const auto outStart = firstSound(out);
        // The three-iterator std::equal doesn't check the second range, so this makes sure the
        // output holds the rest of the clip.
        ASSERT_LT(outStart + std::ssize(clip) - clipStart, std::ssize(out)) << "not heard";
        EXPECT_TRUE(std::equal(clip.begin() + clipStart, clip.end(), out.begin() + outStart))
            << "the sound was cut or changed";
    }
}

TEST_F(MixerSound, UnloadableClipsAreNamedAndTheirSoundsCompleteSilently) {
    const fs::path dir = fs::temp_directory_path() / ("pimko_mixer_clips_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "junk.wav") << "not a wave file";
    // Replaces the library SetUp() made with one that looks for clips in this directory.
    open(dir);
    ASSERT_TRUE(lib_) << openError_;
    auto& app = lib_->group("app");
    app.registerSound("junk", "junk");
    app.registerSound("gone", "gone");
    auto failures = lib_->loadFailures();
    ASSERT_EQ(failures.size(), 2u);
    // rfind() from position 0 tests for a prefix. "gone" comes first although "junk" was
    // registered first.
    EXPECT_EQ(failures[0].rfind("gone: no clip (tried " + (dir / "gone.ogg").string(), 0), 0u) << failures[0];
    EXPECT_EQ(failures[1].rfind("junk: " + (dir / "junk.wav").string() + ": ", 0), 0u) << failures[1];

    int done = 0;
    auto* junk = app.sound("junk");
    junk->play(1.0);
    junk->onceComplete([&] { ++done; });
    // A sound without a clip counts as playing until the next update(), then completes, so code
    // waiting for its end isn't left hanging.
    EXPECT_TRUE(junk->isPlaying());
    lib_->update();
    EXPECT_FALSE(junk->isPlaying());
    EXPECT_EQ(done, 1);

    std::string error;
    // Refused because the fixture's library is still alive.
    EXPECT_EQ(MixerSoundLibrary::create(sched_, dir, &error), nullptr);
    EXPECT_FALSE(error.empty());
    fs::remove_all(dir);
}

}  // namespace
