/*
 * Tests the fake sound library and the WAV header reader on small files built in memory and
 * written to a temporary directory. Virtual time comes from a Scheduler, so playback, fades and
 * completion callbacks move only when a test calls advance(), and exact milliseconds can be
 * expected. The byte helpers at the top nest into a whole file: fields into chunks, chunks into a
 * RIFF body. SoundDir owns the directory, and FakeSound adds a library with registered sounds on
 * top of it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sound/FakeSoundLibrary.h"
#include "platform/sound/WavInfo.h"
#include "platform/time/Scheduler.h"

namespace platform {
// Kept in the namespace of the printed type, where GoogleTest's argument lookup finds it.
void PrintTo(const SoundLogEntry& e, std::ostream* os) {
    *os << "{" << e.t << " " << e.group << "/" << e.id << " " << e.action << " " << e.volume << "}";
}
void PrintTo(const SoundLibrary::Playing& p, std::ostream* os) {
    *os << "{" << p.group << "/" << p.id << " " << p.volume << "}";
}
}  // namespace platform

namespace {

namespace fs = std::filesystem;
using platform::FakeSoundLibrary;
using platform::Scheduler;
using platform::SoundLibrary;
using platform::SoundLogEntry;

// Low byte first, as WAV stores its numbers: 44100 (AC44 in hex) is written as 44 AC.
void put16(std::string& b, int v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}
// The size field holds the body's length without the pad byte: "abc" is stored with size 3 but
// takes 12 bytes, 8 of header, 3 of body and 1 of padding.
std::string chunk(const std::string& id, const std::string& body) {
    std::string b = id;
    put32(b, static_cast<std::uint32_t>(body.size()));
    b += body;
    if (body.size() % 2) b += '\0';
    return b;
}
// The 16-byte PCM layout: format tag, channels, rate, bytes per second, bytes per frame, bits. For
// 22050 Hz, 2 channels and 16 bits the derived fields are 88200 and 4.
std::string fmtChunk(int rate, int channels, int bits) {
    std::string f;
    put16(f, 1);
    put16(f, channels);
    put32(f, static_cast<std::uint32_t>(rate));
    put32(f, static_cast<std::uint32_t>(rate * channels * bits / 8));
    put16(f, channels * bits / 8);
    put16(f, bits);
    return chunk("fmt ", f);
}
// The outer size counts "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the size itself.
std::string riff(const std::string& chunks) {
    std::string b = "RIFF";
    put32(b, static_cast<std::uint32_t>(4 + chunks.size()));
    return b + "WAVE" + chunks;
}
// A silent PCM clip of `ms` milliseconds.
std::string pcmWav(int ms, int rate = 44100, int channels = 1, int bits = 16) {
    // Multiplies by the time before dividing by 1000 to keep precision, in size_t from the first
    // factor on. With the defaults, 250 ms gives 88200 * 250 / 1000 = 22050 bytes.
    std::size_t bytes = static_cast<std::size_t>(rate) * channels * bits / 8 * ms / 1000;
    return riff(fmtChunk(rate, channels, bits) + chunk("data", std::string(bytes, '\0')));
}

// Gives each test an empty directory of its own and removes it afterwards.
class SoundDir : public ::testing::Test {
protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep tests running in parallel processes apart;
        // clearing the path first removes what an aborted run may have left under the same name.
        dir_ = fs::temp_directory_path() /
               ("pimko_sound_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path p = dir_ / name;
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the path is returned. Binary mode keeps them unchanged.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    fs::path dir_;
};

// Two clip lengths matter in the tests below: "win" and "last5" play 250 ms, "loop_day" 1000 ms.
class FakeSound : public SoundDir {
protected:
    void SetUp() override {
        // Creates the directory that the writes below need, so it has to run first.
        SoundDir::SetUp();
        write("short.wav", pcmWav(250));
        write("long.wav", pcmWav(1000));
        lib_.emplace(sched_, dir_);
        app().registerSound("loop_day", "long");
        app().registerSound("win", "short");
        catcher().registerSound("last5", "short");
    }
    platform::SoundGroup& app() { return lib_->group("app"); }
    platform::SoundGroup& catcher() { return lib_->group("catcher"); }

    // Declared before the library, which is given a reference to it at construction, so that it is
    // destroyed after it.
    Scheduler sched_;
    // Optional because it can be built only once the directory is ready, and because tests replace
    // or destroy it midway.
    std::optional<FakeSoundLibrary> lib_;
};

// The log records requests, not effects: a group-wide call is one entry with "*" as its id, and
// asking for the unknown "nope" is logged although it returns null. Volumes appear after clamping,
// so 1.7 is logged as 1.0, and stops are logged with 0.
TEST_F(FakeSound, LogsEveryRequestInOrderAtItsVirtualTime) {
    auto* day = app().loop("loop_day", 0.4);
    ASSERT_NE(day, nullptr);
    sched_.advance(100);
    app().sound("win")->play(1.7);  // clamped
    catcher().sound("last5")->play(0.7);
    sched_.advance(50);
    app().fadeAll(0.0);
    day->fade(0.2);
    sched_.advance(1);
    EXPECT_EQ(app().loop("nope", 0.5), nullptr);
    day->stop();
    catcher().stopAll();

    const std::vector<SoundLogEntry> want{
        {0, "app", "loop_day", "loop", 0.4},   {100, "app", "win", "play", 1.0},
        {100, "catcher", "last5", "play", 0.7}, {150, "app", "*", "fade", 0.0},
        {150, "app", "loop_day", "fade", 0.2}, {151, "app", "nope", "loop", 0.5},
        {151, "app", "loop_day", "stop", 0.0}, {151, "catcher", "*", "stopAll", 0.0},
    };
    // Copied into a vector so that it can be compared with the expected list as a whole.
    EXPECT_EQ(std::vector<SoundLogEntry>(lib_->log().begin(), lib_->log().end()), want);
    EXPECT_EQ(lib_->logDropped(), 0u);
}

// A long run keeps only the recent requests, and counts the ones left out.
TEST_F(FakeSound, KeepsABoundedWindowOfTheRecentRequests) {
    struct Case {
        std::size_t window;
        int requests;
        std::size_t kept;
        std::uint64_t dropped;
    } cases[] = {
        {SoundLibrary::kDefaultLogWindow, 10, 10, 0},
        {SoundLibrary::kDefaultLogWindow, 5000, SoundLibrary::kDefaultLogWindow, 5000 - SoundLibrary::kDefaultLogWindow},
        {3, 3, 3, 0},
        {3, 4, 3, 1},
        {0, 7, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window) + " " + std::to_string(c.requests));
        // A new library starts with an empty log and a dropped count of 0, but the scheduler runs
        // on from case to case. That is why the expected times below are relative to now().
        lib_.emplace(sched_, dir_);
        lib_->keepLog(c.window);
        // Stopping a group with nothing playing still makes a log entry, so no sounds need
        // registering here.
        for (int i = 0; i < c.requests; ++i) {
            app().stopAll();
            sched_.advance(1);
        }
        EXPECT_EQ(lib_->log().size(), c.kept);
        EXPECT_EQ(lib_->logWindow(), c.window);
        EXPECT_EQ(lib_->logDropped(), c.dropped);
        // The newest ones, oldest first.
        if (c.kept > 0) {
            // Each request is followed by 1 ms, so the newest lies 1 ms back and the oldest kept
            // lies c.kept ms back. Starting at 0 with a window of 3, four requests fall at 0 to 3
            // and now is 4: the log runs from 1 to 3.
            EXPECT_EQ(lib_->log().back().t, sched_.now() - 1);
            EXPECT_EQ(lib_->log().front().t, sched_.now() - static_cast<std::int64_t>(c.kept));
        }
    }
    // Narrowing the window later drops the oldest.
    lib_.emplace(sched_, dir_);
    for (int i = 0; i < 5; ++i) app().stopAll();
    lib_->keepLog(2);
    EXPECT_EQ(lib_->log().size(), 2u);
    EXPECT_EQ(lib_->logDropped(), 3u);
}

TEST_F(FakeSound, CompletesOnceWhenItsClipHasPlayed) {
    auto* win = app().sound("win");
    int done = 0;
    win->play(0.7);
    win->onceComplete([&] { ++done; });
    // Stops 1 ms short of the clip's 250 ms, to pin the end to the exact millisecond.
    sched_.advance(249);
    EXPECT_TRUE(win->isPlaying());
    EXPECT_EQ(done, 0);
    sched_.advance(1);
    EXPECT_FALSE(win->isPlaying());
    EXPECT_EQ(done, 1);
    // One-time: a later playback does not call it again.
    win->play(0.7);
    sched_.advance(1000);
    EXPECT_EQ(done, 1);
}

TEST_F(FakeSound, ListenerAttachedWhileIdleWaitsForTheNextPlayback) {
    auto* win = app().sound("win");
    std::vector<std::int64_t> at;
    win->onceComplete([&] { at.push_back(sched_.now()); });
    sched_.advance(500);
    EXPECT_TRUE(at.empty());
    win->play(0.7);
    sched_.advance(300);
    // Attached at 0, played at 500, done at 500 + 250.
    EXPECT_EQ(at, (std::vector<std::int64_t>{750}));
}

TEST_F(FakeSound, StopAndStartingOverDropTheEarlierPlaybacksCompletion) {
    auto* win = app().sound("win");
    int stopped = 0, restarted = 0, last = 0;

    win->play(0.7);
    win->onceComplete([&] { ++stopped; });
    sched_.advance(100);
    win->stop();
    EXPECT_FALSE(win->isPlaying());
    // Runs well past the stopped playback's end, so a timer left behind would show up in stopped.
    sched_.advance(1000);

    win->play(0.7);
    win->onceComplete([&] { ++restarted; });
    // The first playback has 50 ms left when the second begins. Its old end falls inside the 249
    // ms below, where it must neither stop the sound nor call either listener.
    sched_.advance(200);
    win->play(0.5);  // starts over: a full 250 ms from here
    win->onceComplete([&] { ++last; });
    sched_.advance(249);
    EXPECT_TRUE(win->isPlaying());
    EXPECT_EQ(last, 0);
    sched_.advance(1);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(restarted, 0);
    EXPECT_EQ(last, 1);
}

TEST_F(FakeSound, ListenerMayStartItsSoundAgain) {
    auto* win = app().sound("win");
    int done = 0;
    win->play(0.7);
    // Plays and attaches from within its own completion. The new playback and its listener must
    // survive the end of the old one, so the state of the old playback has to be cleared before
    // the listener is called, not after.
    win->onceComplete([&] {
        ++done;
        win->play(0.7);
        win->onceComplete([&] { ++done; });
    });
    sched_.advance(250);
    EXPECT_TRUE(win->isPlaying());
    sched_.advance(250);
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(win->isPlaying());
}

TEST_F(FakeSound, LoopNeverCompletes) {
    auto* day = app().loop("loop_day", 0.4);
    int done = 0;
    day->onceComplete([&] { ++done; });
    // Passes ten ends of the 1000 ms clip.
    sched_.advance(10 * 1000 + 1);
    EXPECT_TRUE(day->isPlaying());
    EXPECT_EQ(done, 0);
}

TEST_F(FakeSound, FadeMovesLinearlyAndReachesItsTargetAtTheDefaultFadeTime) {
    struct Case {
        double from, to;
    };
    for (Case c : {Case{1.0, 0.0}, Case{0.0, 0.4}, Case{0.4, 0.7}}) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        // Starting the loop again sets the volume back to this round's start value, whatever the
        // last round left.
        auto* day = app().loop("loop_day", c.from);
        day->fade(c.to);
        sched_.advance(SoundLibrary::kDefaultFadeMs / 2);
        EXPECT_NEAR(day->volume(), (c.from + c.to) / 2, 1e-9);
        sched_.advance(SoundLibrary::kDefaultFadeMs / 2 - 1);
        // One millisecond before the end the fade must still be short of its target, but by no
        // more than a hundredth of the way.
        EXPECT_NE(day->volume(), c.to);
        EXPECT_NEAR(day->volume(), c.to, std::abs(c.to - c.from) / 100);
        sched_.advance(1);
        // Compared exactly: the last step has to land on the target itself, not on a sum that
        // carries rounding errors.
        EXPECT_EQ(day->volume(), c.to);
        EXPECT_TRUE(day->isPlaying());
        sched_.advance(5000);
        EXPECT_EQ(day->volume(), c.to);
    }
}

TEST_F(FakeSound, FadeStartsFromTheValueReached) {
    auto* day = app().loop("loop_day", 1.0);
    day->fade(0.0);
    sched_.advance(250);
    // The second fade takes the full default time again although it has only half the way to go:
    // 0.5 at its start, 0.75 after 250 ms, 1.0 after 500 ms.
    day->fade(1.0);  // from 0.5
    sched_.advance(250);
    EXPECT_NEAR(day->volume(), 0.75, 1e-9);
    sched_.advance(250);
    EXPECT_EQ(day->volume(), 1.0);
}

TEST_F(FakeSound, FadeAllTouchesOnlyItsGroupsPlayingSounds) {
    auto* day = app().loop("loop_day", 1.0);
    auto* last5 = catcher().loop("last5", 1.0);
    app().fadeAll(0.0);
    sched_.advance(500);
    EXPECT_EQ(day->volume(), 0.0);
    // A sound faded to silence goes on playing; only a stop or its end finishes it.
    EXPECT_TRUE(day->isPlaying());
    EXPECT_EQ(last5->volume(), 1.0);
    // A sound started after the fade plays at its own volume.
    app().sound("win")->play(0.7);
    EXPECT_EQ(app().sound("win")->volume(), 0.7);
}

TEST_F(FakeSound, GroupsAreIndependentAndPlayingListsWhatPlays) {
    EXPECT_TRUE(lib_->playing().empty());
    app().loop("loop_day", 0.4);
    catcher().sound("last5")->play(0.7);
    app().sound("win")->play(0.6);
    // Not in the order of starting: "win" was started last but is listed with its group, ahead of
    // "last5".
    const std::vector<SoundLibrary::Playing> all{
        {"app", "loop_day", 0.4}, {"app", "win", 0.6}, {"catcher", "last5", 0.7}};
    EXPECT_EQ(lib_->playing(), all);

    catcher().stopAll();
    EXPECT_EQ(lib_->playing(), (std::vector<SoundLibrary::Playing>{{"app", "loop_day", 0.4}, {"app", "win", 0.6}}));
    sched_.advance(250);  // win ends by itself
    EXPECT_EQ(lib_->playing(), (std::vector<SoundLibrary::Playing>{{"app", "loop_day", 0.4}}));
    app().stopAll();
    EXPECT_TRUE(lib_->playing().empty());
    // Asking for a group again gives the same object, so references to it can be kept.
    EXPECT_EQ(&lib_->group("app"), &app());
}

// Callers may hold on to the pointer across a new registration. The running playback ends there,
// and the next one lasts 1000 ms instead of 250.
TEST_F(FakeSound, ReRegisteringKeepsTheSoundAndTakesTheNewClipsLength) {
    auto* win = app().sound("win");
    win->play(0.7);
    app().registerSound("win", "long");
    EXPECT_EQ(app().sound("win"), win);
    EXPECT_FALSE(win->isPlaying());
    win->play(0.7);
    sched_.advance(999);
    EXPECT_TRUE(win->isPlaying());
    sched_.advance(1);
    EXPECT_FALSE(win->isPlaying());
}

TEST_F(FakeSound, DestroyedLibraryLeavesNoLiveTimers) {
    int done = 0;
    app().sound("win")->play(0.7);
    app().sound("win")->onceComplete([&] { ++done; });
    // The scheduler outlives the library here, so a completion still queued for 250 ms must not
    // reach the listener.
    lib_.reset();
    sched_.advance(1000);
    EXPECT_EQ(done, 0);
}

TEST_F(SoundDir, MissingAssetsNamesThePathsTriedAndOggComesFirst) {
    write("a.wav", pcmWav(10));
    write("b.ogg", "OggS");
    write("both.ogg", "OggS");
    write("both.wav", pcmWav(10));
    Scheduler sched;
    FakeSoundLibrary lib(sched, dir_);
    const std::string c = (dir_ / "c").string();
    // Only the clip with neither file is reported. A file's presence is enough: the .ogg files
    // hold nothing but four letters.
    EXPECT_EQ(lib.missingAssets({"a", "b", "c", "both"}),
              (std::vector<std::string>{"c (tried " + c + ".ogg, " + c + ".wav)"}));
    EXPECT_EQ(lib.findClip("both"), dir_ / "both.ogg");
    EXPECT_EQ(lib.findClip("c"), std::nullopt);
}

TEST_F(SoundDir, ClipLengthComesFromTheWavHeaderElseOneSecond) {
    write("quick.wav", pcmWav(120, 22050, 2, 16));
    write("music.ogg", "OggS not really");
    write("junk.wav", "this is not a wave file at all");
    Scheduler sched;
    FakeSoundLibrary lib(sched, dir_);
    // Stereo at 22050 Hz, so a length worked out from assumed defaults would not come to 120.
    EXPECT_EQ(lib.clipLengthMs("quick"), 120);
    EXPECT_EQ(lib.clipLengthMs("music"), FakeSoundLibrary::kUnknownLengthMs);
    EXPECT_EQ(lib.clipLengthMs("junk"), FakeSoundLibrary::kUnknownLengthMs);
    EXPECT_EQ(lib.clipLengthMs("absent"), FakeSoundLibrary::kUnknownLengthMs);
}

TEST_F(SoundDir, WavInfoReadsTheHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> ms;
    };
    // At 44100 Hz, mono, 16 bits, a second is 88200 bytes; the expected lengths below follow from
    // that.
    const std::string fmt = fmtChunk(44100, 1, 16);
    std::string openEnded = riff(fmt);
    openEnded += "data";
    // Claims the largest possible size while only 8820 bytes follow. The reader must go by what is
    // there: 8820 / 88200 is 100 ms.
    put32(openEnded, 0xffffffffu);
    openEnded += std::string(8820, '\0');
    std::string avi = "RIFF";
    // 4 bytes for "AVI " and 8 for the empty chunk: a well-formed RIFF file that differs only in
    // its type.
    put32(avi, 12);
    avi += "AVI " + chunk("LIST", "");
    // 4410 bytes are exactly 50 ms, and 4412 are a little more, so they round up to 51. The cut at
    // 30 bytes leaves 10 of the 16 format bytes, after 12 of RIFF header and 8 of chunk header.
    const std::vector<Case> cases{
        {"plain", pcmWav(400), 400},
        {"stereo 8 bit", pcmWav(300, 8000, 2, 8), 300},
        {"chunks before data, odd length padded",
         riff(chunk("LIST", "abc") + fmt + chunk("fact", "1234") + chunk("data", std::string(4410, '\0'))), 50},
        {"partial millisecond rounds up", riff(fmt + chunk("data", std::string(4412, '\0'))), 51},
        {"data size beyond the file's end", openEnded, 100},
        {"junk", "just some text, no header", std::nullopt},
        {"empty", "", std::nullopt},
        {"cut in the fmt chunk", pcmWav(100).substr(0, 30), std::nullopt},
        {"data before fmt", riff(chunk("data", std::string(100, '\0')) + fmt), std::nullopt},
        {"no data chunk", riff(fmt), std::nullopt},
        {"RIFF but not WAVE", avi, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = platform::readWavInfo(write("case.wav", c.bytes));
        // Fatal, so that the value is read below only when both sides have one.
        ASSERT_EQ(info.has_value(), c.ms.has_value());
        if (info) {
            EXPECT_EQ(info->durationMs(), *c.ms);
        }
    }
    auto info = platform::readWavInfo(write("stereo.wav", pcmWav(300, 8000, 2, 8)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->sampleRate, 8000);
    EXPECT_EQ(info->bitsPerSample, 8);
    // 8000 frames of 2 one-byte samples a second give 16000 bytes, and 300 ms of that is 4800.
    EXPECT_EQ(info->dataBytes, 4800u);
    EXPECT_FALSE(platform::readWavInfo(dir_ / "absent.wav"));
}

}  // namespace
