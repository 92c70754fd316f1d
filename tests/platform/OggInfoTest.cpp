/*
 * Builds small Ogg streams in memory, writes them to a directory of the test's own, and checks the
 * clip lengths that readOggInfo() and FakeSoundLibrary get from them. clip() joins pages from
 * page(), which frames a body and seals it with crc(). The audio bodies are filler letters, so a
 * length can come only from the page headers and the rate in the identification packet.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/FakeSoundLibrary.h"
#include "platform/sound/OggInfo.h"
#include "platform/time/Scheduler.h"

namespace {

namespace fs = std::filesystem;

// Appends the low `bytes` bytes of `v`, lowest first: 4410 in four bytes is 3a 11 00 00.
void putLe(std::string& b, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Ogg's CRC-32 (polynomial 0x04c11db7, unreflected), bit by bit.
std::uint32_t crc(const std::string& page) {
    std::uint32_t r = 0;
    for (unsigned char c : page) {
        // Unreflected means the top bit goes first, so each byte enters at the high end and the
        // register shifts left.
        r ^= std::uint32_t(c) << 24;
        for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
    }
    return r;
}

// One Ogg page holding `body` as whole packets of at most 255 bytes.
std::string page(std::int64_t granule, const std::string& body, std::uint32_t serial = 7, std::uint32_t seq = 0) {
    std::string p = "OggS";
    // Added apart from the magic, because a zero inside the literal would end the string there.
    p += '\0';                                // version
    p += static_cast<char>(seq == 0 ? 2 : 0);  // first page of the stream
    putLe(p, static_cast<std::uint64_t>(granule), 8);
    putLe(p, serial, 4);
    putLe(p, seq, 4);
    putLe(p, 0, 4);  // checksum, filled in below
    // One segment, whose length takes a single byte; a body of 256 would be recorded as 0.
    p += static_cast<char>(1);
    p += static_cast<char>(body.size());
    p += body;
    // The sum is taken while its own field is still zero, then patched in at offset 22, after 4 +
    // 1 + 1 + 8 + 4 + 4 bytes of header.
    const std::uint32_t sum = crc(p);
    for (int i = 0; i < 4; ++i) p[22 + i] = static_cast<char>((sum >> (8 * i)) & 0xff);
    return p;
}

std::string vorbisId(int channels, int rate) {
    std::string id = "\x01vorbis";
    putLe(id, 0, 4);
    id += static_cast<char>(channels);
    putLe(id, static_cast<std::uint32_t>(rate), 4);
    for (int i = 0; i < 3; ++i) putLe(id, 0, 4);  // bitrates
    id += '\xb8';      // block sizes
    id += '\x01';      // framing
    return id;
}

// A clip as an encoder writes it: identification page, comment page
// (granule 0), audio pages counting the samples up to `samples`.
std::string clip(int rate, std::int64_t samples, int channels = 1) {
    // The last audio page carries the full count and the one before it half, so a reader that
    // falls back one page reports half the length.
    return page(0, vorbisId(channels, rate)) + page(0, "\x03vorbis comments", 7, 1) +
           page(samples / 2, std::string(100, 'a'), 7, 2) + page(samples, std::string(60, 'b'), 7, 3);
}

class OggDir : public ::testing::Test {
protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("pimko_ogg_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path p = dir_ / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path dir_;
};

TEST_F(OggDir, LengthComesFromTheLastGoodPageOfTheStream) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> ms;
    };
    std::string badSum = clip(22050, 4410);
    // Ten bytes from the end lies inside the 60-byte body, so the header still reads well and only
    // the checksum gives the damage away.
    badSum[badSum.size() - 10] ^= 1;  // a bit of the last page
    std::string lastCut = clip(22050, 4410);
    // Cuts into the last body as well, leaving a header that promises more bytes than follow.
    lastCut.resize(lastCut.size() - 20);
    // Both pages have valid checksums, so it is the codec that must be turned down.
    std::string notVorbis = page(0, "OpusHead and more bytes here....") + page(48000, std::string(50, 'c'), 7, 1);
    const std::vector<Case> cases{
        {"whole clip", clip(22050, 4410), 200},
        {"44.1 kHz stereo", clip(44100, 37485, 2), 850},
        {"a part of a millisecond rounds up", clip(22050, 22051), 1001},
        {"trailing bytes after the last page", clip(22050, 4410) + "OggS garbage", 200},
        {"a page of another stream at the end is not ours",
         clip(22050, 4410) + page(999999, std::string(10, 'x'), 8, 4), 200},
        {"last page with a bad checksum: the one before", badSum, 100},
        {"last page cut short: the one before", lastCut, 100},
        {"not Vorbis", notVorbis, std::nullopt},
        {"magic only", "OggS not really", std::nullopt},
        {"empty", "", std::nullopt},
        {"first page with a bad checksum", [] {
             std::string s = clip(22050, 4410);
             s[30] ^= 1;
             return s;
         }(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = platform::readOggInfo(write("case.ogg", c.bytes));
        // Stops here on a mismatch, so the expected length is read only when there is one.
        ASSERT_EQ(info.has_value(), c.ms.has_value());
        if (info) {
            EXPECT_EQ(info->durationMs(), *c.ms);
        }
    }
    auto info = platform::readOggInfo(write("stereo.ogg", clip(44100, 37485, 2)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->sampleRate, 44100);
    // Counted per channel: stereo doesn't halve the 850 ms.
    EXPECT_EQ(info->samples, 37485);
    EXPECT_FALSE(platform::readOggInfo(dir_ / "absent.ogg"));
}

// A headless run times a clip by its length: an Ogg clip must last what the
// WAV it was encoded from lasts, or the two builds' runs drift apart.
TEST_F(OggDir, FakeLibraryTimesOggClipsAsTheirWav) {
    // 17640 samples at 44100 Hz make 400 ms.
    write("pop.ogg", clip(44100, 17640));
    write("broken.ogg", "OggS not really");
    platform::Scheduler sched;
    platform::FakeSoundLibrary lib(sched, dir_);
    EXPECT_EQ(lib.clipLengthMs("pop"), 400);
    // An unreadable clip gets the fixed fallback length rather than zero or an error.
    EXPECT_EQ(lib.clipLengthMs("broken"), platform::FakeSoundLibrary::kUnknownLengthMs);
}

}  // namespace
