// Turning a picture: every sampling loop the processor has gives, pixel for
// pixel and bit for bit, the plain bilinear blend weighed by alpha below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/Context.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Geometry.h"
#include "platform/display/Texture.h"
#include "platform/display/Turning.h"
#include "Kernels.h"

namespace {

using namespace platform;

// The blend every loop must give: four neighbours weighed by their alpha,
// (fx, fy) in 256ths from the first, colour rounded through one reciprocal.
Uint32 definition(Uint32 q0, Uint32 q1, Uint32 q2, Uint32 q3, Uint32 fx, Uint32 fy) {
    const Uint32 a0 = q0 >> 24, a1 = q1 >> 24, a2 = q2 >> 24, a3 = q3 >> 24;
    if ((a0 | a1 | a2 | a3) == 0) return 0;
    if ((a0 & a1 & a2 & a3) == 0xff) {
        const Uint32 fg = (fx * fy + 128) >> 8;
        const Uint32 k[4] = {256 - fx - fy + fg, fx - fg, fy - fg, fg};
        const Uint32 q[4] = {q0, q1, q2, q3};
        Uint32 out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            Uint32 sum = 128;
            for (int i = 0; i < 4; ++i) sum += k[i] * ((q[i] >> shift) & 0xff);
            out |= (sum >> 8) << shift;
        }
        return out;
    }
    const Uint32 w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    const Uint32 q[4] = {q0, q1, q2, q3};
    Uint32 k[4], sum = 0;
    for (int i = 0; i < 4; ++i) sum += k[i] = (w[i] >> 8) * (q[i] >> 24);
    const Uint32 alpha = (sum + 128) >> 8;
    if (alpha == 0) return 0;
    const std::uint64_t recip = ((std::uint64_t{1} << 32) + sum - 1) / sum;
    Uint32 out = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        std::uint64_t c = 0;
        for (int i = 0; i < 4; ++i) c += std::uint64_t{k[i]} * ((q[i] >> shift) & 0xff);
        out |= static_cast<Uint32>(std::min<std::uint64_t>(255, ((c + sum / 2) * recip) >> 32)) << shift;
    }
    return out;
}

struct Picture {
    std::string name;
    std::shared_ptr<SDL_Surface> surface;
    SDL_Rect ink;
};

std::shared_ptr<SDL_Surface> blank(int w, int h) {
    return {SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface};
}

Uint32& pixel(SDL_Surface& s, int x, int y) { return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s.pixels) + y * s.pitch)[x]; }

// A picture of w x h whose pixel (x, y) is `paint`'s, its colour at random.
Picture painted(const std::string& name, int w, int h, std::mt19937& rng, const std::function<Uint32(int, int)>& alpha,
                SDL_Rect ink = {0, 0, -1, -1}) {
    auto s = blank(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixel(*s, x, y) = alpha(x, y) << 24 | (rng() & 0xffffff);
    return {name, s, ink.w < 0 ? SDL_Rect{0, 0, w, h} : ink};
}

// The bounds of what the loop may read and how each sample comes out.
Uint32 texel(const Picture& p, int x, int y) {
    const int x0 = std::max(0, p.ink.x), y0 = std::max(0, p.ink.y);
    const int x1 = std::min(p.surface->w, p.ink.x + p.ink.w), y1 = std::min(p.surface->h, p.ink.y + p.ink.h);
    return x < x0 || y < y0 || x >= x1 || y >= y1 ? 0 : pixel(*p.surface, x, y);
}

Uint32 expected(const Picture& p, bool linear, std::int32_t U, std::int32_t V) {
    const int x = U >> 16, y = V >> 16;
    if (!linear) return texel(p, x, y);
    return definition(texel(p, x, y), texel(p, x + 1, y), texel(p, x, y + 1), texel(p, x + 1, y + 1), (U >> 8) & 0xff,
                      (V >> 8) & 0xff);
}

struct Tally {
    long opaque = 0, clear = 0, mixed = 0;
};

// Every row of the box the picture covers turned by `degrees` and scaled by
// `scale` about its middle, and a little beyond, each row from its own start
// and for its own length: the loops see runs of every alignment, reaching
// into the ink from every side. Returns the pixels that differ.
long compareTurned(const Picture& p, double degrees, double scale, bool linear, Tally& tally, std::string& first) {
    const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    const double w = p.surface->w, h = p.surface->h;
    const double reach = (std::abs(c) * w + std::abs(s) * h + std::abs(s) * w + std::abs(c) * h) * scale / 2 + 4;
    const int side = static_cast<int>(std::ceil(reach)) * 2;
    const auto dU = static_cast<std::int32_t>(std::lround(c / scale * 65536)),
               dV = static_cast<std::int32_t>(std::lround(-s / scale * 65536));
    std::vector<Uint32> got(static_cast<std::size_t>(side));
    long wrong = 0;
    for (int j = 0; j < side; ++j) {
        const int start = j % 7, n = side - start - j % 3;
        // The sample for the middle of pixel (start, j), the box's middle on
        // the picture's.
        const double X = start + 0.5 - side / 2.0, Y = j + 0.5 - side / 2.0;
        const double u = w / 2 + (c * X + s * Y) / scale - 0.5, v = h / 2 + (-s * X + c * Y) / scale - 0.5;
        const auto U = static_cast<std::int32_t>(std::llround(u * 65536)), V = static_cast<std::int32_t>(std::llround(v * 65536));
        turning::sampleRow(*p.surface, p.ink, linear, U, V, dU, dV, got.data(), n);
        for (int i = 0; i < n; ++i) {
            const std::int32_t Ui = U + i * dU, Vi = V + i * dV;
            const Uint32 want = expected(p, linear, Ui, Vi);
            if (linear) {
                const int x = Ui >> 16, y = Vi >> 16;
                Uint32 and4 = 0xff, or4 = 0;
                for (Uint32 q : {texel(p, x, y), texel(p, x + 1, y), texel(p, x, y + 1), texel(p, x + 1, y + 1)})
                    and4 &= q >> 24, or4 |= q >> 24;
                ++(and4 == 0xff ? tally.opaque : or4 == 0 ? tally.clear : tally.mixed);
            }
            if (got[static_cast<std::size_t>(i)] == want) continue;
            if (wrong++ == 0) {
                char line[160];
                std::snprintf(line, sizeof line, "row %d pixel %d (u %.3f, v %.3f): %08x, not %08x", j, start + i,
                              Ui / 65536.0, Vi / 65536.0, got[static_cast<std::size_t>(i)], want);
                first = line;
            }
        }
    }
    return wrong;
}

std::vector<Picture> made() {
    std::mt19937 rng(20261226);
    std::vector<Picture> out;
    out.push_back(painted("opaque, odd size", 37, 23, rng, [](int, int) { return 255u; }));
    // A soft rim; outside it nothing, yet colour left in the pixels.
    out.push_back(painted("soft disc", 61, 61, rng, [](int x, int y) {
        const double d = std::hypot(x + 0.5 - 30.5, y + 0.5 - 30.5);
        return static_cast<Uint32>(std::clamp((27 - d) * 60, 0.0, 255.0));
    }));
    // Alpha at random, weighted to the ends and the faintest levels (whose
    // blend may round to nothing).
    out.push_back(painted("translucent all over", 29, 41, rng, [&rng](int, int) {
        static const Uint32 levels[] = {0, 1, 2, 3, 127, 128, 254, 255};
        return rng() % 3 ? static_cast<Uint32>(rng() % 256) : levels[rng() % 8];
    }));
    // Opaque or nothing, in blocks: groups of samples with both.
    out.push_back(painted("hard-edged holes", 45, 33, rng, [](int x, int y) { return (x / 3 + y / 5) % 3 ? 255u : 0u; }));
    // The ink a part of the picture: what lies outside it, opaque here,
    // must read as nothing.
    out.push_back(painted("ink inside the picture", 40, 30, rng, [](int, int) { return 255u; }, SDL_Rect{5, 3, 26, 21}));
    out.push_back(painted("ink box past the picture", 24, 18, rng, [](int x, int) { return x % 5 ? 255u : 90u; },
                          SDL_Rect{-3, -2, 40, 40}));
    out.push_back(painted("one pixel wide", 1, 17, rng, [](int, int y) { return y % 4 ? 255u : 200u; }));
    out.push_back(painted("two pixels high", 19, 2, rng, [](int, int) { return 255u; }));
    return out;
}

TEST(Turning, EveryLoopGivesThePlainBlendBitForBit) {
    kernels::Kept kept;
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
    EXPECT_TRUE(turning::available(turning::Kernel::Sse2)) << "this processor turns pictures with plain C++";
    EXPECT_NE(turning::chosen(), turning::Kernel::Portable);
#endif
    const std::vector<Picture> pictures = made();
    struct Turn {
        double degrees, scale;
        bool linear;
    };
    std::vector<Turn> turns;
    for (double degrees : {0.0, 3.0, 30.0, 45.0, 90.0, 121.3, 180.0, 200.25, 271.5, 333.0})
        for (double scale : {0.4, 1.0, 1.7, 3.1}) turns.push_back({degrees, scale, true});
    for (double degrees : {0.0, 30.0, 200.25}) turns.push_back({degrees, 1.3, false});
    for (auto k : kernels::all) {
        if (!turning::choose(k)) continue;
        Tally tally;
        for (const Picture& p : pictures)
            for (const Turn& t : turns) {
                std::string first;
                EXPECT_EQ(compareTurned(p, t.degrees, t.scale, t.linear, tally, first), 0)
                    << kernels::name(k) << ", " << p.name << ", " << t.degrees << " degrees, scaled " << t.scale
                    << (t.linear ? "" : ", nearest") << ": first " << first;
            }
        // Samples between opaque, transparent and mixed neighbours, each in
        // plenty.
        EXPECT_GT(tally.opaque, 100000) << kernels::name(k);
        EXPECT_GT(tally.clear, 100000) << kernels::name(k);
        EXPECT_GT(tally.mixed, 50000) << kernels::name(k);
    }
}

// The night's planet, rocket and flame as the game rasterises them.
TEST(Turning, TheNightPicturesComeOutBitForBit) {
    kernels::Kept kept;
    Context ctx(Context::Options{PIMKO_ASSET_DIR, std::filesystem::temp_directory_path(), 800, 480, 1});
    for (const char* symbol : {"planet", "rocket", "rocket_flame"}) {
        auto b = Bitmap::fromSymbol(symbol);
        b->turns = true;
        b->prepare(1.5);
        const Texture* t = b->soleTexture();
        ASSERT_TRUE(t && t->surface()) << symbol;
        ASSERT_EQ(t->surface()->format->format, SDL_PIXELFORMAT_ARGB8888) << symbol;
        const Picture p{symbol, std::shared_ptr<SDL_Surface>(t->surface(), [](SDL_Surface*) {}), t->inkBox()};
        for (auto k : kernels::all) {
            if (!turning::choose(k)) continue;
            Tally tally;
            for (double degrees : {0.0, 16.5, 24.0, 97.0, 250.0})
                for (double scale : {0.5, 1.0}) {
                    std::string first;
                    EXPECT_EQ(compareTurned(p, degrees, scale, true, tally, first), 0)
                        << kernels::name(k) << ", " << symbol << ", " << degrees << " degrees, scaled " << scale << ": first "
                        << first;
                }
            EXPECT_GT(tally.opaque + tally.mixed, 10000) << symbol;
        }
    }
}

// Of n samples, those whose four neighbours lie in the ink's box, one by one.
turning::Stretch insideByWalking(const SDL_Rect& ink, std::int32_t U, std::int32_t V, std::int32_t dU, std::int32_t dV,
                                 int n) {
    int first = n, end = n;
    for (int i = 0; i < n; ++i) {
        const std::int64_t x = (U + std::int64_t{i} * dU) >> 16, y = (V + std::int64_t{i} * dV) >> 16;
        if (x >= ink.x && y >= ink.y && x + 1 < ink.x + ink.w && y + 1 < ink.y + ink.h) {
            if (first == n) first = i;
            end = i + 1;
        }
    }
    return {first, end};
}

// The stretch a run samples without checking its bounds is solved for, not
// walked: it must be exactly the walked one, whichever way the run crosses
// the box, however long its steps, and when it only grazes the box.
TEST(Turning, TheStretchInsideTheInkIsSolvedExactly) {
    std::mt19937 rng(7);
    const SDL_Rect boxes[] = {{0, 0, 40, 30}, {5, 3, 26, 21}, {-3, -2, 40, 40}, {7, 9, 2, 2}, {4, 4, 1, 9}};
    const std::int32_t steps[] = {65536, -65536, 1, -1, 0, 21845, -30001, 200000, -977777, 65535, 65537, 3 << 16};
    long checked = 0, partial = 0;
    for (const SDL_Rect& box : boxes)
        for (std::int32_t dU : steps)
            for (std::int32_t dV : steps)
                for (int k = 0; k < 40; ++k) {
                    // Starts about the box, some on its sides' very lines.
                    const auto around = [&](int lo, int size) {
                        const std::int32_t base = (lo - 3 + static_cast<int>(rng() % (size + 7))) * 65536;
                        return k % 4 == 0 ? base : k % 4 == 1 ? base - 1 : base + static_cast<std::int32_t>(rng() % 65536);
                    };
                    const std::int32_t U = around(box.x, box.w), V = around(box.y, box.h);
                    const int n = k % 5 == 0 ? static_cast<int>(rng() % 4) : static_cast<int>(rng() % 300);
                    const turning::Stretch want = insideByWalking(box, U, V, dU, dV, n);
                    const turning::Stretch got = turning::insideStretch(box, U, V, dU, dV, n);
                    ++checked, partial += want.first > 0 || want.end < n;
                    ASSERT_TRUE(got.first == want.first && got.end == want.end)
                        << "box " << box.x << "," << box.y << " " << box.w << "x" << box.h << ", from (" << U << ", "
                        << V << ") by (" << dU << ", " << dV << ") for " << n << ": [" << got.first << ", " << got.end
                        << "), not [" << want.first << ", " << want.end << ")";
                }
    EXPECT_GT(partial, checked / 3) << "too few runs cross the box's sides";
}

// Each row's run as the renderer has always bounded it: from the row's
// start, within the ink's box, its circle and every edge of its hull, a
// pixel wider each side for rounding.
turning::Run boundedByEveryEdge(const Texture& info, const Matrix& m, int x0, int y, int w, int cx, int cw,
                                bool linear) {
    const SDL_Surface* src = info.surface();
    const Rect& local = info.localRect();
    const SDL_Rect& inkBox = info.inkBox();
    const Texture::Circle circle = info.inkCircle();
    const std::vector<Point>& hull = info.inkHull();
    const Matrix inv = m.inverted();
    const double kx = src->w / local.w, ky = src->h / local.h;
    const int ix0 = std::max(0, inkBox.x), iy0 = std::max(0, inkBox.y);
    const int ix1 = std::min(src->w, inkBox.x + inkBox.w), iy1 = std::min(src->h, inkBox.y + inkBox.h);
    const double du = inv.a * kx, dv = inv.b * ky, half = linear ? 0 : 0.5;
    const double ulo = ix0 - 1, uhi = ix1, vlo = iy0 - 1, vhi = iy1;
    const Point p = inv.apply(Point{x0 + 0.5, y + 0.5});
    const double u0 = (p.x - local.x) * kx - 0.5 + half, v0 = (p.y - local.y) * ky - 0.5 + half;
    double first = 0, last = w;
    auto within = [&](double s0, double ds, double lo, double hi) {
        if (ds == 0) {
            if (s0 < lo || s0 >= hi) first = w, last = 0;
            return;
        }
        double a = (lo - s0) / ds, b = (hi - s0) / ds;
        if (a > b) std::swap(a, b);
        first = std::max(first, a), last = std::min(last, b);
    };
    within(u0, du, ulo, uhi);
    within(v0, dv, vlo, vhi);
    if (circle.r >= 0) {
        const double ex = u0 + 0.5 - circle.x, ey = v0 + 0.5 - circle.y, r = circle.r + 1.5;
        const double qa = du * du + dv * dv, qb = 2 * (du * ex + dv * ey), qc = ex * ex + ey * ey - r * r;
        const double disc = qb * qb - 4 * qa * qc;
        if (qa <= 0) {
            if (qc > 0) first = w, last = 0;
        } else if (disc <= 0) {
            first = w, last = 0;
        } else {
            const double root = std::sqrt(disc);
            first = std::max(first, (-qb - root) / (2 * qa)), last = std::min(last, (-qb + root) / (2 * qa));
        }
    }
    for (std::size_t e = 0; e < hull.size() && first < last; ++e) {
        const Point a = hull[e], b = hull[e + 1 < hull.size() ? e + 1 : 0];
        const double c0 = (b.x - a.x) * (v0 - a.y) - (b.y - a.y) * (u0 - a.x);
        const double c1 = (b.x - a.x) * dv - (b.y - a.y) * du;
        if (c1 > 0)
            first = std::max(first, -c0 / c1);
        else if (c1 < 0)
            last = std::min(last, -c0 / c1);
        else if (c0 < 0)
            first = w, last = 0;
    }
    if (ix1 <= ix0 || iy1 <= iy0) first = w, last = 0;
    const int is = first >= last ? cx + cw : std::clamp(static_cast<int>(std::floor(first)) - 1, cx, cx + cw);
    const int ie = first >= last ? cx + cw : std::clamp(static_cast<int>(std::ceil(last)) + 1, is, cx + cw);
    return {is, ie, std::llround(u0 * 65536.0), std::llround(v0 * 65536.0)};
}

// The box a picture turned through m covers, as the renderer takes it.
SDL_Rect coverOf(const Texture& t, const Matrix& m) {
    const Rect c = t.inkedCover(m);
    if (c.empty()) return {0, 0, 0, 0};
    const int x = static_cast<int>(std::floor(c.x)), y = static_cast<int>(std::floor(c.y));
    return {x, y, static_cast<int>(std::ceil(c.right())) - x, static_cast<int>(std::ceil(c.bottom())) - y};
}

std::shared_ptr<Texture> textureOf(const Picture& p) {
    SDL_Surface* s = SDL_ConvertSurface(p.surface.get(), p.surface->format, 0);
    return std::make_shared<Texture>(s, Rect{-s->w / 2.0, -s->h / 2.0, static_cast<double>(s->w), static_cast<double>(s->h)});
}

// Each row of a turned picture is set up from the edge of its hull it
// crosses, not from every edge: the runs must be those every edge gives,
// to the bit, in bands of any height and columns cut anywhere, and the
// turned box the pixels the runs and the plain blend give, whole or in
// pieces.
TEST(Turning, RowsAreBoundedAsByEveryEdgeOfTheHull) {
    Context ctx(Context::Options{PIMKO_ASSET_DIR, std::filesystem::temp_directory_path(), 800, 480, 1});
    struct Shape {
        std::string name;
        std::shared_ptr<Bitmap> bitmap;  // keeps the texture
        std::shared_ptr<Texture> own;
        const Texture* texture;
    };
    std::vector<Shape> shapes;
    for (const char* symbol : {"planet", "rocket", "rocket_flame"})
        for (double scale : {0.4, 1.0}) {
            auto b = Bitmap::fromSymbol(symbol);
            b->turns = true;
            b->prepare(scale);
            const Texture* t = b->soleTexture();
            ASSERT_TRUE(t && t->surface()) << symbol;
            shapes.push_back({symbol + std::string(" at ") + std::to_string(scale), b, nullptr, t});
        }
    std::mt19937 rng(99);
    {
        // A slanted wedge, hard-edged, and a soft disc.
        auto wedge = textureOf(painted("wedge", 61, 61, rng, [](int x, int y) {
            return y >= 5 && y < 58 && std::abs(x - (8 + 0.7 * y)) < 2 + y / 8.0 ? 255u : 0u;
        }));
        auto disc = textureOf(made()[1]);
        shapes.push_back({"wedge", nullptr, wedge, wedge.get()});
        shapes.push_back({"disc", nullptr, disc, disc.get()});
    }
    long rows = 0, hulls = 0, pixels = 0;
    std::vector<turning::Run> got;
    std::vector<Uint32> whole, pieces;
    for (const Shape& s : shapes) {
        const Texture& t = *s.texture;
        hulls += t.inkHull().size() >= 8;
        int turn = 0;
        for (double degrees : {0.0, 0.5, 7.0, 16.5, 30.0, 45.0, 90.0, 97.0, 135.0, 180.0, 200.25, 250.0, 271.5, 333.0})
            for (double scale : {0.5, 0.77, 1.0, 1.7, 3.0}) {
                ++turn;
                const bool linear = turn % 7 != 3;
                const Matrix m = Matrix{1, 0, 0, 1, 300.25 + turn % 3 * 0.3, 200.6 - turn % 4 * 0.15} *
                                 Matrix::fromProps(0, 0, scale, scale * (turn % 5 == 4 ? 1.3 : 1), degrees);
                const SDL_Rect box = coverOf(t, m);
                if (box.w <= 0 || box.h <= 0) continue;
                const std::string what = s.name + ", " + std::to_string(degrees) + " degrees, scaled " +
                                         std::to_string(scale) + (linear ? "" : ", nearest");
                // Bands of odd heights, each from its own first row, over
                // columns cut at odd places.
                const int cx = turn % 3 == 0 ? 0 : box.w / 3 + 1, cw = turn % 3 == 0 ? box.w : box.w / 2 + turn % 5;
                const int ccw = std::min(cw, box.w - cx);
                for (int y = 0, band = 1; y < box.h; y += band, band = band * 3 % 41 + 1) {
                    const int h = std::min(band, box.h - y);
                    got.assign(static_cast<std::size_t>(h), turning::Run{});
                    turning::rowRuns(t, m, box.x, box.y + y, box.w, h, cx, ccw, linear, got.data());
                    for (int j = 0; j < h; ++j) {
                        const turning::Run want = boundedByEveryEdge(t, m, box.x, box.y + y + j, box.w, cx, ccw, linear);
                        const turning::Run& r = got[static_cast<std::size_t>(j)];
                        ++rows;
                        ASSERT_TRUE(r.first == want.first && r.end == want.end && r.U == want.U && r.V == want.V)
                            << what << ", row " << y + j << ": [" << r.first << ", " << r.end << ") from (" << r.U
                            << ", " << r.V << "), not [" << want.first << ", " << want.end << ") from (" << want.U
                            << ", " << want.V << ")";
                    }
                }
                // The pixels, on a few of the turns: whole, against the
                // runs every edge gives sampled by the plain blend, and in
                // pieces against whole.
                if (turn % 4 != 1) continue;
                const Picture p{s.name, std::shared_ptr<SDL_Surface>(t.surface(), [](SDL_Surface*) {}), t.inkBox()};
                const std::size_t size = static_cast<std::size_t>(box.w) * box.h;
                whole.assign(size, 0xdeadbeef), pieces.assign(size, 0xdeadbeef);
                turning::turnRows(t, m, box.x, box.y, box.w, box.h, 0, box.w, linear, whole.data(), box.w * 4);
                const Matrix inv = m.inverted();
                const auto dU = static_cast<std::int32_t>(std::lround(inv.a * t.surface()->w / t.localRect().w * 65536.0));
                const auto dV = static_cast<std::int32_t>(std::lround(inv.b * t.surface()->h / t.localRect().h * 65536.0));
                long wrong = 0;
                std::string first;
                for (int j = 0; j < box.h; ++j) {
                    const turning::Run r = boundedByEveryEdge(t, m, box.x, box.y + j, box.w, 0, box.w, linear);
                    for (int i = 0; i < box.w; ++i) {
                        const Uint32 want = i < r.first || i >= r.end
                                                ? 0
                                                : expected(p, linear, static_cast<std::int32_t>(r.U + std::int64_t{i} * dU),
                                                           static_cast<std::int32_t>(r.V + std::int64_t{i} * dV));
                        const Uint32 at = whole[static_cast<std::size_t>(j) * box.w + i];
                        pixels += want != 0;
                        if (at != want && wrong++ == 0)
                            first = "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
                    }
                }
                EXPECT_EQ(wrong, 0) << what << ": pixels otherwise than the runs and the blend give, first " << first;
                for (int y = 0, band = 5; y < box.h; y += band, band = band * 7 % 37 + 1)
                    for (int x = 0, part = 3; x < box.w; x += part, part = part * 5 % 29 + 1) {
                        const int h = std::min(band, box.h - y), w = std::min(part, box.w - x);
                        turning::turnRows(t, m, box.x, box.y + y, box.w, h, x, w, linear,
                                          pieces.data() + static_cast<std::size_t>(y) * box.w + x, box.w * 4);
                    }
                EXPECT_TRUE(pieces == whole) << what << ": turned in pieces otherwise than whole";
            }
    }
    EXPECT_EQ(hulls, static_cast<long>(shapes.size())) << "pictures with hulls of few corners";
    EXPECT_GT(rows, 100000);
    EXPECT_GT(pixels, 200000);
}

}  // namespace
