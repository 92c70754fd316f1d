// The symbol cache: a picture is rasterised once while it is wanted, kept a
// while after, and memory stays bounded however the stage changes size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/Context.h"
#include "platform/assets/SymbolLibrary.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Texture.h"
#include "platform/driver/Canvas.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

class SymbolCache : public ::testing::Test {
protected:
    fs::path dir;
    std::unique_ptr<SymbolLibrary> lib;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("pimko-symcache-" + std::to_string(::getpid()));
        fs::create_directories(dir / "symbols");
        // 100x100 design pixels: 40000 bytes at scale 1.
        for (const char* n : {"a", "b", "c", "d"})
            std::ofstream(dir / "symbols" / (std::string(n) + ".svg"))
                << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><circle cx="50" cy="50" r="40" fill="#ff0000"/></svg>)";
        // Two frames: a clip's picture that blinks.
        for (const char* n : {"e-1", "e-2"})
            std::ofstream(dir / "symbols" / (std::string(n) + ".svg"))
                << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect x="10" y="10" width="80" height="80" fill="#00ff00"/></svg>)";
        lib = std::make_unique<SymbolLibrary>(dir);
    }
    void TearDown() override {
        lib.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static constexpr std::size_t kBytes = 100 * 100 * 4;
};

TEST_F(SymbolCache, APictureInUseOrRecentlyUsedIsNotRasterisedAgain) {
    auto a = lib->raster("a", 1, 1.0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(lib->raster("a", 1, 1.0), a) << "in use";
    EXPECT_EQ(lib->raster("a", 1, 1.004), a) << "a scale that gives the same pixel size";
    EXPECT_NE(lib->raster("a", 1, 1.01), a) << "one pixel more is another picture";
    EXPECT_NE(lib->raster("a", 1, 2.0), a) << "another scale is another picture";
    Texture* before = a.get();
    a.reset();
    EXPECT_EQ(lib->raster("a", 1, 1.0).get(), before) << "kept after its last user let go";
}

// Released pictures are only noticed at the next request: each request
// trims what nothing shows to the budget.
TEST_F(SymbolCache, PicturesNothingShowsStayWithinTheBudgetLeastRecentlyUsedFirst) {
    lib->setBudget(2 * kBytes);
    lib->raster("a", 1, 1);
    Texture* b = lib->raster("b", 1, 1).get();
    Texture* c = lib->raster("c", 1, 1).get();
    auto held = lib->raster("d", 1, 1);
    EXPECT_EQ(lib->cachedBytes(), 3 * kBytes) << "a, the least recently used, went past the budget";
    EXPECT_EQ(lib->raster("b", 1, 1).get(), b);
    EXPECT_EQ(lib->raster("c", 1, 1).get(), c);
    EXPECT_EQ(lib->cachedCount(), 3u);
    // Pictures in use do not count against the budget and are never dropped.
    auto big = lib->raster("a", 1, 3);
    lib->raster("c", 1, 1);
    EXPECT_EQ(lib->cachedBytes(), 2 * kBytes + kBytes + 9 * kBytes);
    EXPECT_EQ(lib->raster("d", 1, 1), held);
    EXPECT_EQ(lib->raster("a", 1, 3), big);
}

TEST_F(SymbolCache, AfterAResizePicturesOfTheOldSizeGoOnceNothingShowsThem) {
    auto shown = lib->raster("a", 1, 1);
    lib->raster("b", 1, 1);
    Texture* reused = lib->raster("c", 1, 1).get();
    lib->stageResized();
    EXPECT_EQ(lib->raster("c", 1, 1).get(), reused) << "wanted again after the resize";
    auto fresh = lib->raster("a", 1, 2);
    EXPECT_EQ(lib->cachedBytes(), kBytes + kBytes + 4 * kBytes) << "b went; a (shown) and c (used since) stay";
    shown.reset();
    auto later = lib->raster("d", 1, 2);
    EXPECT_EQ(lib->cachedBytes(), kBytes + 4 * kBytes + 4 * kBytes) << "the old a went once it was let go";
}

TEST_F(SymbolCache, LongRandomUseWithResizesStaysBounded) {
    lib->setBudget(16 * kBytes);
    std::mt19937 rng(5);
    const char* names[] = {"a", "b", "c", "d"};
    std::vector<std::shared_ptr<Texture>> shown(6);
    auto bytes = [](const Texture* t) { return static_cast<std::size_t>(t->pixelWidth()) * t->pixelHeight() * 4; };
    std::size_t most = 0;
    for (int i = 0; i < 1500; ++i) {
        if (rng() % 100 == 0) lib->stageResized();
        double scale = 0.5 + (rng() % 64) / 32.0;  // sizes from 50 to 247 pixels
        auto& slot = shown[rng() % shown.size()];
        std::size_t released = slot ? bytes(slot.get()) : 0;
        slot = lib->raster(names[rng() % 4], 1, scale);
        std::vector<const Texture*> distinct;
        std::size_t inUse = 0;
        for (auto& t : shown)
            if (t && std::find(distinct.begin(), distinct.end(), t.get()) == distinct.end())
                distinct.push_back(t.get()), inUse += bytes(t.get());
        most = std::max(most, lib->cachedBytes());
        // What nothing shows is within the budget, but for the one let go just now.
        ASSERT_LE(lib->cachedBytes(), 16 * kBytes + inUse + released) << "step " << i;
    }
    EXPECT_GT(most, 16 * kBytes) << "the budget was reached";
}

// A picture is drawn from a raster of its very size once its scale holds
// still; while the scale moves it keeps the raster it has, within limits.
// One of the symbols on a stage of its own, drawn as a window draws it.
struct Shown {
    static Context::Options options(const fs::path& dir) {
        Context::Options o;
        o.assetDir = dir;
        o.width = 400;
        o.height = 300;
        return o;
    }
    Shown(const fs::path& dir, const char* symbol) : ctx(options(dir)), bmp(Bitmap::fromSymbol(symbol)) {
        ctx.stage().addChild(bmp);
    }
    void render() { renderStage(ctx.stage(), canvas.renderer()); }
    // The next frame, drawn once: the picture it was drawn from.
    const Texture* frame() {
        ctx.scheduler().advanceFrame();
        render();
        return bmp->soleTexture();
    }
    Context ctx;
    Canvas canvas{400, 300};
    std::shared_ptr<Bitmap> bmp;
};

TEST_F(SymbolCache, APictureHeldStillIsRasterisedAtItsVerySize) {
    Shown shown(dir, "a");
    auto& bmp = shown.bmp;
    auto draw = [&] { return shown.frame()->pixelWidth(); };
    struct Step {
        double scale;
        int width;  // of the raster drawn from
        const char* why;
    } steps[] = {
        {1.0, 100, "the first raster is at the scale shown"},
        {1.03, 100, "a new scale keeps the raster at first"},
        {1.06, 100, "and while it keeps moving"},
        {1.06, 106, "held still, the picture is made at its size"},
        {1.06, 106, "and kept"},
        {1.5, 150, "past 10 % larger it is made again at once"},
        {1.0, 150, "smaller down to 60 % keeps the larger raster"},
        {1.0, 100, "held still, its size again"},
        {0.5, 50, "below 60 % it is made again at once"},
    };
    for (auto& st : steps) {
        bmp->setScale(st.scale);
        EXPECT_EQ(draw(), st.width) << st.why;
    }
    // Drawn twice in one frame (a screenshot beside the window), the scale
    // has not held still: both draws show the same picture.
    bmp->setScale(0.52);
    EXPECT_EQ(draw(), 50);
    shown.render();
    EXPECT_EQ(bmp->soleTexture()->pixelWidth(), 50) << "the same frame drawn again";
    EXPECT_EQ(draw(), 52) << "the next frame";
}

// A picture that breathes and blinks: each frame is made at the size the
// others have while the scale moves, so each frame is rasterised once.
TEST_F(SymbolCache, TheFramesOfAPictureWhoseScaleMovesShareOneRaster) {
    Shown shown(dir, "e");
    ASSERT_EQ(shown.bmp->totalFrames(), 2);
    auto draw = [&](double scale, int frame) {
        shown.bmp->setScale(scale);
        shown.bmp->setFrame(frame);
        return shown.frame();
    };
    const Texture* open = draw(1.0, 1);
    ASSERT_EQ(open->pixelWidth(), 100);
    EXPECT_EQ(draw(1.02, 1), open);
    const Texture* closed = draw(1.04, 2);
    EXPECT_EQ(closed->pixelWidth(), 100) << "a new frame while the scale moves: the size the open one has";
    EXPECT_EQ(draw(1.06, 1), open) << "the first frame found again";
    EXPECT_EQ(draw(1.08, 2), closed);
    EXPECT_EQ(draw(1.05, 1), open);
    EXPECT_EQ(shown.ctx.symbols().cachedCount(), 2u) << "one raster a frame";
    // Held still, the frame shown is made at its very size.
    EXPECT_EQ(draw(1.05, 1)->pixelWidth(), 105);
    EXPECT_EQ(draw(1.05, 2)->pixelWidth(), 105) << "a new frame of a picture held still: at its size";
}

}  // namespace
