// Scaling a picture whole: every loop the processor has gives the software
// renderer's own linear scaling (SDL_SoftStretchLinear), byte for byte,
// reading nothing outside the picture and writing nothing outside the rows.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <new>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/display/Stretch.h"
#include "platform/display/Turning.h"
#include "Kernels.h"

namespace {

using namespace platform;

// Bytes that end where a page no one may touch begins: a read or a write
// past them stops the test, masked vector loads and stores too (which the
// sanitizers do not follow).
class Fenced {
public:
    Fenced(std::size_t n, Uint8 fill) : n_(n) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        mapped_ = (n + page - 1) / page * page + page;
        void* at = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<Uint8*>(at);
        if (mprotect(base_ + mapped_ - page, page, PROT_NONE) != 0) throw std::bad_alloc();
        bytes_ = base_ + mapped_ - page - n;
        std::fill(begin(), end(), fill);
    }
    Fenced(const Fenced&) = delete;
    Fenced& operator=(const Fenced&) = delete;
    ~Fenced() { munmap(base_, mapped_); }
    Uint8* begin() const { return bytes_; }
    Uint8* end() const { return bytes_ + n_; }
    std::size_t size() const { return n_; }
    Uint8& operator[](std::size_t i) const { return bytes_[i]; }

private:
    std::size_t n_, mapped_;
    Uint8* base_;
    Uint8* bytes_;
};

// w x h pixels, `gap` pixels more a row, in exactly the bytes they take and
// `margin` more each side.
struct Pixels {
    Fenced bytes;
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface{nullptr, SDL_FreeSurface};
    Pixels(int w, int h, int gap, Uint32 format, int margin, Uint8 fill)
        : bytes(static_cast<std::size_t>(2 * margin + (w + gap) * 4 * (h - 1) + 4 * w), fill) {
        surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(bytes.begin() + margin, w, h, 32, (w + gap) * 4, format));
    }
};

struct Case {
    const char* name;
    int sw, sh, dw, dh;
    int srcGap = 0, dstGap = 0;  // pixels past each row's end
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
};

const Case kCases[] = {
    {"breathing in (0.988 wide, 1.025 high)", 540, 630, 534, 646},
    {"breathing out (1.012 wide, 0.975 high)", 540, 630, 546, 614},
    {"a little wider (1.03)", 101, 67, 104, 67},
    {"a little narrower (0.97)", 101, 67, 98, 67},
    {"a little taller (1.03)", 101, 67, 101, 69},
    {"a little shorter (0.97)", 101, 67, 101, 65},
    {"the same size", 33, 17, 33, 17},
    {"halved", 64, 48, 32, 24},
    {"halved, odd sides", 63, 47, 31, 23},
    {"a little more than halved", 47, 29, 23, 14},
    {"doubled", 37, 29, 74, 58},
    {"far smaller", 301, 203, 7, 5},
    {"far larger", 5, 4, 301, 203},
    {"odd widths, grown", 45, 21, 53, 19},
    {"odd widths, shrunk", 53, 19, 45, 21},
    {"one pixel onto one", 1, 1, 1, 1},
    {"one pixel onto many", 1, 1, 9, 7},
    {"two onto one", 2, 2, 1, 1},
    {"two onto three", 2, 2, 3, 3},
    {"three onto two", 3, 3, 2, 2},
    {"many onto one", 17, 13, 1, 1},
    {"one column onto three", 1, 19, 3, 23},
    {"one row onto three", 19, 1, 23, 3},
    {"onto one column", 23, 9, 1, 10},
    {"three columns onto many", 3, 11, 29, 11},
    {"two rows onto many", 13, 2, 11, 37},
    {"longer rows in the source", 47, 13, 50, 12, 9, 0},
    {"longer rows in both", 31, 9, 29, 11, 3, 5},
    {"no alpha (XRGB)", 71, 43, 73, 42, 2, 1, SDL_PIXELFORMAT_XRGB8888},
};

// Bytes at random, a quarter of them 0 and a quarter 255: clear and opaque
// pixels, and channels at both ends, beside everything between.
void paint(const Fenced& bytes, std::mt19937& rng) {
    for (Uint8& b : bytes) {
        const unsigned r = rng();
        b = r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : static_cast<Uint8>(r >> 8);
    }
}

// The first pixel that differs, or "".
std::string firstDifference(const Pixels& got, const Pixels& want, const Case& c) {
    const int pitch = (c.dw + c.dstGap) * 4;
    for (std::size_t i = 0; i < got.bytes.size(); ++i) {
        if (got.bytes[i] == want.bytes[i]) continue;
        const int y = static_cast<int>(i) / pitch, x = static_cast<int>(i) % pitch / 4;
        char line[160];
        std::snprintf(line, sizeof line, "pixel (%d, %d)%s, byte %d: %d, not %d", x, y, x >= c.dw ? " past the row" : "",
                      static_cast<int>(i) % 4, got.bytes[i], want.bytes[i]);
        return line;
    }
    return "";
}

TEST(Stretch, EveryLoopGivesSdlsLinearScalingByteForByte) {
    kernels::Kept kept;
    std::mt19937 rng(20261226);
    int kernels = 0;
    for (auto k : kernels::all) {
        if (!turning::choose(k)) continue;
        ++kernels;
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(kernels::name(k)) + ", " + c.name);
            // Ours reads a picture with no room past it (the fence, the
            // sanitizers and valgrind see a byte too far); SDL's reads a
            // pixel past each side of one a pixel wide, weighing it nothing.
            Pixels from(c.sw, c.sh, c.srcGap, c.format, 0, 0);
            paint(from.bytes, rng);
            Pixels padded(c.sw, c.sh, c.srcGap, c.format, 16, 0);
            std::copy(from.bytes.begin(), from.bytes.end(), padded.bytes.begin() + 16);
            // The rows' ends, past the width, are to be left alone.
            Pixels got(c.dw, c.dh, c.dstGap, c.format, 0, 0xa5), want(c.dw, c.dh, c.dstGap, c.format, 0, 0xa5);
            ASSERT_TRUE(from.surface && padded.surface && got.surface && want.surface) << SDL_GetError();
            ASSERT_EQ(SDL_SoftStretchLinear(padded.surface.get(), nullptr, want.surface.get(), nullptr), 0) << SDL_GetError();
            ASSERT_TRUE(stretch(from.surface.get(), got.surface.get())) << SDL_GetError();
            EXPECT_EQ(firstDifference(got, want, c), "");
        }
    }
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    EXPECT_GE(kernels, 2) << "only the plain C++ loop ran";
#endif
    EXPECT_GE(kernels, 1);
}

// Made a piece at a time, in any order, any columns of any row are those of
// the whole picture scaled; and outside the columns said to read some
// source columns, a row weighs none of them.
TEST(Stretch, PiecesOfRowsAreThoseOfTheWholePicture) {
    kernels::Kept kept;
    std::mt19937 rng(20261227);
    for (auto k : kernels::all) {
        if (!turning::choose(k)) continue;
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(kernels::name(k)) + ", " + c.name);
            Pixels from(c.sw, c.sh, c.srcGap, c.format, 0, 0);
            paint(from.bytes, rng);
            Pixels whole(c.dw, c.dh, c.dstGap, c.format, 0, 0);
            ASSERT_TRUE(from.surface && whole.surface) << SDL_GetError();
            ASSERT_TRUE(stretch(from.surface.get(), whole.surface.get())) << SDL_GetError();
            Stretcher rows;
            ASSERT_TRUE(rows.begin(from.surface->pixels, from.surface->pitch, c.sw, c.sh, c.dw, c.dh)) << SDL_GetError();
            auto wholeRow = [&](int y) {
                return reinterpret_cast<const Uint32*>(whole.bytes.begin() + static_cast<std::size_t>(y) * whole.surface->pitch);
            };
            std::vector<Uint32> piece(static_cast<std::size_t>(c.dw) + 1);
            int wrong = 0;
            for (int i = 0; i < 4 * c.dh; ++i) {
                // Rows in turn and at random; pieces of every width and start.
                const int y = i < c.dh ? i : static_cast<int>(rng() % static_cast<unsigned>(c.dh));
                const int x0 = static_cast<int>(rng() % static_cast<unsigned>(c.dw));
                const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(c.dw - x0));
                piece[static_cast<std::size_t>(n)] = 0x5a5a5a5a;
                rows.row(y, x0, n, piece.data());
                wrong += std::memcmp(piece.data(), wholeRow(y) + x0, static_cast<std::size_t>(n) * 4) != 0;
                EXPECT_EQ(piece[static_cast<std::size_t>(n)], 0x5a5a5a5au) << "written past the piece at row " << y;
            }
            EXPECT_EQ(wrong, 0) << "pieces unlike the whole row";
            // Ink in source columns first .. end - 1 alone.
            const int first = static_cast<int>(rng() % static_cast<unsigned>(c.sw));
            const int end = first + 1 + static_cast<int>(rng() % static_cast<unsigned>(c.sw - first));
            for (int y = 0; y < c.sh; ++y)
                for (int x = 0; x < c.sw; ++x)
                    if (x < first || x >= end)
                        std::fill_n(from.bytes.begin() + static_cast<std::size_t>(y) * from.surface->pitch + 4 * x, 4, 0);
            ASSERT_TRUE(stretch(from.surface.get(), whole.surface.get())) << SDL_GetError();
            // Begun again on the same pixels, now changed: nothing weighed before is taken.
            ASSERT_TRUE(rows.begin(from.surface->pixels, from.surface->pitch, c.sw, c.sh, c.dw, c.dh));
            const auto [lo, hi] = rows.columnsReading(first, end);
            int inked = 0;
            wrong = 0;
            for (int y = 0; y < c.dh; ++y) {
                rows.row(y, 0, c.dw, piece.data());
                wrong += std::memcmp(piece.data(), wholeRow(y), static_cast<std::size_t>(c.dw) * 4) != 0;
                for (int x = 0; x < c.dw; ++x)
                    if ((x < lo || x >= hi) && wholeRow(y)[x] != 0) ++inked;
            }
            EXPECT_EQ(wrong, 0) << "rows of the pixels as they were";
            EXPECT_EQ(inked, 0) << "pixels outside columns " << lo << " to " << hi << " weigh source columns " << first
                                << " to " << end;
        }
    }
}

// What it cannot scale it refuses, saying why, and leaves the destination
// as it was.
TEST(Stretch, RefusesWhatItCannotScale) {
    struct Bad {
        const char* name;
        int sw, sh;
        Uint32 fromFormat, intoFormat;
        const char* says;
    };
    const Bad bad[] = {
        {"formats apart", 8, 8, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, "formats differ"},
        {"three bytes a pixel", 8, 8, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_RGB24, "not four bytes"},
        {"ten bits a channel", 8, 8, SDL_PIXELFORMAT_ARGB2101010, SDL_PIXELFORMAT_ARGB2101010, "not four bytes"},
        {"a side over 65535", 65536, 1, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888, "too large"},
        {"an empty picture", 0, 4, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888, "empty picture"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> from(
            SDL_CreateRGBSurfaceWithFormat(0, b.sw, b.sh, 32, b.fromFormat), SDL_FreeSurface);
        std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> into(SDL_CreateRGBSurfaceWithFormat(0, 6, 5, 32, b.intoFormat),
                                                                   SDL_FreeSurface);
        ASSERT_TRUE(from && into) << SDL_GetError();
        SDL_FillRect(into.get(), nullptr, 0x12345678);
        const std::vector<Uint8> before(static_cast<Uint8*>(into->pixels),
                                        static_cast<Uint8*>(into->pixels) + into->pitch * into->h);
        SDL_ClearError();
        EXPECT_FALSE(stretch(from.get(), into.get()));
        EXPECT_NE(std::string(SDL_GetError()).find(b.says), std::string::npos) << SDL_GetError();
        EXPECT_EQ(std::vector<Uint8>(static_cast<Uint8*>(into->pixels), static_cast<Uint8*>(into->pixels) + into->pitch * into->h),
                  before);
    }
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> some(
        SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    EXPECT_FALSE(stretch(nullptr, some.get()));
    EXPECT_FALSE(stretch(some.get(), nullptr));
    // Nothing to fill is done at once, as SDL has it.
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> none(
        SDL_CreateRGBSurfaceWithFormat(0, 0, 3, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    EXPECT_TRUE(stretch(some.get(), none.get())) << SDL_GetError();
}

}  // namespace
