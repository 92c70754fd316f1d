#include "platform/display/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/display/Stretch.h"
#include "platform/display/Texture.h"
#include "platform/display/Turning.h"

// The vector loops: x86-64's, not the web's emulation of them.
#if defined(__SSE2__) && defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define PIMKO_TURN_SSE2 1
#include <immintrin.h>
#else
#define PIMKO_TURN_SSE2 0
#endif

namespace platform {

namespace {

Uint8 alphaByte(double a) { return static_cast<Uint8>(std::lround(std::clamp(a, 0.0, 1.0) * 255)); }

SDL_Vertex vertex(Point p, SDL_Color c, float u = 0, float v = 0) {
    return SDL_Vertex{SDL_FPoint{static_cast<float>(p.x), static_cast<float>(p.y)}, c, SDL_FPoint{u, v}};
}

// Keeps the part of a convex polygon inside one half-plane (Sutherland-Hodgman step).
template <typename Inside, typename Cut>
std::vector<Point> clipEdge(const std::vector<Point>& in, Inside inside, Cut cut) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        Point a = in[i], b = in[(i + 1) % in.size()];
        bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) out.push_back(cut(a, b));
    }
    return out;
}

std::vector<Point> clipToRect(std::vector<Point> poly, const Rect& r) {
    auto lerpX = [](Point a, Point b, double x) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    auto lerpY = [](Point a, Point b, double y) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    poly = clipEdge(poly, [&](Point p) { return p.x >= r.x; }, [&](Point a, Point b) { return lerpX(a, b, r.x); });
    poly = clipEdge(poly, [&](Point p) { return p.x <= r.right(); }, [&](Point a, Point b) { return lerpX(a, b, r.right()); });
    poly = clipEdge(poly, [&](Point p) { return p.y >= r.y; }, [&](Point a, Point b) { return lerpY(a, b, r.y); });
    poly = clipEdge(poly, [&](Point p) { return p.y <= r.bottom(); }, [&](Point a, Point b) { return lerpY(a, b, r.bottom()); });
    return poly;
}

}  // namespace

SDL_Texture* RendererTexture::get(const Renderer& r) const {
    return valid() && owner_.lock() == r.life() ? tex_ : nullptr;
}

bool RendererTexture::valid() const {
    auto life = owner_.lock();
    return tex_ && life && generation(*life) == generation_;
}

void RendererTexture::set(const Renderer& r, SDL_Texture* t, bool target) {
    reset();
    tex_ = t;
    owner_ = r.life();
    target_ = target;
    generation_ = generation(*r.life());
}

void RendererTexture::reset() {
    // A lost texture is still the renderer's to destroy; a gone renderer took it along.
    if (auto life = owner_.lock(); tex_ && life) SDL_DestroyTexture(tex_);
    tex_ = nullptr;
    owner_.reset();
}

// A picture scaled to one size, in the top left of a texture that may be
// larger (room for the sizes a breath or a flicker goes through), and the
// frame it was last drawn in.
struct Renderer::ScaledCopy {
    std::uint64_t serial = 0;
    SDL_Texture* source = nullptr;
    int w = 0, h = 0, roomW = 0, roomH = 0;
    Uint8 alpha = 255;  // faded into the copy
    Uint32 format = 0;
    bool linear = false;
    bool turned = false;    // a turned copy, made through m
    bool straight = false;  // streaming, scaled into by us, not by the renderer
    Matrix m;
    RendererTexture tex;
    long used = 0;
    std::size_t bytes() const { return static_cast<std::size_t>(roomW) * roomH * 4; }
    bool of(const Texture& info, SDL_Texture* t, bool lin) const {
        return !turned && serial == info.serial() && source == t && linear == lin;
    }
};

namespace {
// Frames a scaled copy waits unused (four seconds: a loop of a few seconds,
// a blink in a breath, finds its copies again rather than making them anew);
// copies of one picture kept at most.
constexpr long kScaledKeepFrames = 120;
constexpr int kScaledPerPicture = 2;
// Drawn at one scaled size in this many frames (those it is not drawn in,
// where nothing round it changed, do not count), a picture holds still
// there: it is scaled once into a copy and drawn from it.
constexpr int kScaledSteadyFrames = 3;
constexpr std::size_t kScaledMinBudget = 4u << 20;
// Pixels of the largest picture faded into a copy of its own.
constexpr int kFadedMost = 128 * 128;
}  // namespace

Renderer::Renderer(SDL_Renderer* r) : r_(r), life_(std::make_shared<RendererLife>(RendererLife{r})) {
    SDL_RendererInfo info;
    software_ = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    // A window without alpha takes an opaque picture of its own format as
    // a plain copy of rows; one with an alpha channel, pixel by pixel.
    if (SDL_Window* w = software_ ? SDL_RenderGetWindow(r) : nullptr)
        if (SDL_Surface* s = SDL_GetWindowSurface(w); s && s->format->BytesPerPixel == 4 && !s->format->Amask)
            opaqueFormat_ = s->format->format;
}

Renderer::~Renderer() = default;

void Renderer::beginFrame(int stageW, int stageH) {
    ++frame_;
    directKnown_ = false;  // a window may have been resized since
    // Half a stage of pictures at most; a few MiB on a small one.
    scaledBudget_ = std::max(kScaledMinBudget, static_cast<std::size_t>(std::max(stageW, 0)) *
                                                   static_cast<std::size_t>(std::max(stageH, 0)) * 2);
    std::erase_if(scaled_, [&](const std::unique_ptr<ScaledCopy>& c) {
        if (frame_ - c->used <= kScaledKeepFrames) return false;
        scaledBytes_ -= c->bytes();
        return true;
    });
    std::erase_if(scaledSizes_, [&](const ScaledSize& z) { return frame_ - z.frame > kScaledKeepFrames; });
}

bool Renderer::holdsScaled(const Texture& info, int w, int h) {
    auto it = std::find_if(scaledSizes_.begin(), scaledSizes_.end(),
                           [&](const ScaledSize& z) { return z.serial == info.serial(); });
    if (it == scaledSizes_.end()) {
        scaledSizes_.push_back(ScaledSize{info.serial(), w, h, frame_, 1});
        return false;
    }
    if (it->w != w || it->h != h) {
        *it = ScaledSize{info.serial(), w, h, frame_, 1};
        return false;
    }
    if (it->frame != frame_) it->frame = frame_, ++it->frames;
    return it->frames >= kScaledSteadyFrames;
}

SDL_Texture* Renderer::scaledCopy(const Texture& info, SDL_Texture* t, int w, int h, bool linear, Uint8 alpha) {
    // Scaled (or faded, at its size) as the software renderer does it, but
    // straight from the picture's pixels into a copy itself drawn straight.
    Uint32 from = 0;
    int access = 0, tw = 0, th = 0;
    const bool straight = software_ && direct_ && SDL_QueryTexture(t, &from, &access, &tw, &th) == 0 &&
                          access == SDL_TEXTUREACCESS_STREAMING &&
                          (alpha == 255 || (w == tw && h == th && from == SDL_PIXELFORMAT_ARGB8888));
    ScaledCopy* reuse = nullptr;
    int mine = 0;
    for (auto& c : scaled_) {
        if (!c->of(info, t, linear)) continue;
        if (!c->tex.valid()) continue;
        ++mine;
        if (c->w == w && c->h == h && c->alpha == alpha) {
            c->used = frame_;
            return c->tex.get(*this);
        }
        // Another size of it, not drawn this frame, with room for this one
        // (and an alpha of its own, to be faded).
        if (c->used < frame_ && c->roomW >= w && c->roomH >= h && (alpha == 255 || c->format == SDL_PIXELFORMAT_ARGB8888) &&
            c->straight == straight && (!reuse || c->used < reuse->used))
            reuse = c.get();
    }
    if (!reuse) {
        Uint32 format = 0;
        if (SDL_QueryTexture(t, &format, nullptr, nullptr, nullptr) != 0) return nullptr;
        // Faded, an opaque picture is no longer so.
        if (alpha < 255) format = SDL_PIXELFORMAT_ARGB8888;
        auto copy = std::make_unique<ScaledCopy>();
        copy->serial = info.serial(), copy->source = t, copy->linear = linear, copy->format = format;
        copy->roomW = w + w / 16 + 1, copy->roomH = h + h / 16 + 1;
        // The oldest go first to make room, and a picture's oldest copy when
        // it has enough; the new one is kept however large.
        auto oldest = [&](bool ofThis) {
            auto best = scaled_.end();
            for (auto it = scaled_.begin(); it != scaled_.end(); ++it)
                if ((!ofThis || (*it)->of(info, t, linear)) && (best == scaled_.end() || (*it)->used < (*best)->used))
                    best = it;
            return best;
        };
        // A copy let go whose texture has the room takes the new picture:
        // no fresh pixels to clear and fault in (each frame of a blink
        // takes a copy of its own, at every blink).
        std::unique_ptr<ScaledCopy> spare;
        auto drop = [&](std::vector<std::unique_ptr<ScaledCopy>>::iterator it) {
            const ScaledCopy& c = **it;
            scaledBytes_ -= c.bytes();
            if (!spare && !c.turned && c.straight == straight && c.format == format && c.roomW >= w && c.roomH >= h &&
                c.bytes() <= copy->bytes() / 4 * 5 && c.tex.get(*this))
                spare = std::move(*it);
            scaled_.erase(it);
        };
        if (mine >= kScaledPerPicture)
            if (auto it = oldest(true); it != scaled_.end() && (*it)->used < frame_) drop(it);
        while (!scaled_.empty() && scaledBytes_ + copy->bytes() > scaledBudget_) drop(oldest(false));
        if (spare) {
            spare->serial = copy->serial, spare->source = t, spare->linear = linear;
            copy = std::move(spare);
        } else {
            SDL_Texture* k = SDL_CreateTexture(r_, format, straight ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_TARGET,
                                               copy->roomW, copy->roomH);
            if (!k) return nullptr;
            ++copyTexturesMade_;
            copy->straight = straight;
            copy->tex.set(*this, k, !straight);
        }
        scaledBytes_ += copy->bytes();
        reuse = copy.get();
        scaled_.push_back(std::move(copy));
    }
    reuse->w = w, reuse->h = h, reuse->alpha = alpha, reuse->used = frame_;
    SDL_Texture* k = reuse->tex.get(*this);
    if (reuse->straight) {
        if (!scaleStraight(t, k, w, h, linear, alpha)) {
            // Not to be found again with pixels it does not have.
            reuse->w = reuse->h = 0;
            return nullptr;
        }
        return k;
    }
    // Into the copy, the picture as it is, faded by `alpha`: no blending.
    SDL_Texture* target = SDL_GetRenderTarget(r_);
    SDL_Rect viewport, clip;
    SDL_RenderGetViewport(r_, &viewport);
    const bool clipped = SDL_RenderIsClipEnabled(r_);
    SDL_RenderGetClipRect(r_, &clip);
    SDL_SetRenderTarget(r_, k);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(t, alpha);
    SDL_SetTextureScaleMode(t, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    const SDL_Rect into{0, 0, w, h};
    SDL_RenderCopy(r_, t, nullptr, &into);
    SDL_SetRenderTarget(r_, target);
    SDL_RenderSetViewport(r_, &viewport);
    SDL_RenderSetClipRect(r_, clipped ? &clip : nullptr);
    return k;
}

namespace {
// A pixel's four channels spread into 16-bit lanes (B, R, G, A from the
// bottom), so that one multiply weighs all four.
inline std::uint64_t spread(Uint32 q) {
    return static_cast<std::uint64_t>(q & 0x00ff00ffu) | static_cast<std::uint64_t>(q & 0xff00ff00u) << 24;
}

// The ink of a picture, in its pixels, as the turning reads it.
struct Ink {
    const Uint8* base;
    int pitch, x0, y0, x1, y1;
    // From one turned row to the next, in 16.16 fixed point.
    std::int32_t rowU = 0, rowV = 0;
    Uint32 at(int x, int y) const {
        if (x < x0 || y < y0 || x >= x1 || y >= y1) return 0;
        return reinterpret_cast<const Uint32*>(base + y * pitch)[x];
    }
};

// Four neighbours weighed by their alpha, (fx, fy) in 256ths from the
// first: a transparent neighbour lends no colour.
inline Uint32 blendQuad(Uint32 q0, Uint32 q1, Uint32 q2, Uint32 q3, Uint32 fx, Uint32 fy) {
    const Uint32 a0 = q0 >> 24, a1 = q1 >> 24, a2 = q2 >> 24, a3 = q3 >> 24;
    if ((a0 | a1 | a2 | a3) == 0) return 0;
    if ((a0 & a1 & a2 & a3) == 0xff) {
        // All four opaque: weights of 256 in all, every channel at once.
        const int f = static_cast<int>(fx), g = static_cast<int>(fy), fg = (f * g + 128) >> 8;
        const auto k0 = static_cast<std::uint64_t>(256 - f - g + fg), k1 = static_cast<std::uint64_t>(f - fg),
                   k2 = static_cast<std::uint64_t>(g - fg), k3 = static_cast<std::uint64_t>(fg);
        std::uint64_t sum =
            spread(q0) * k0 + spread(q1) * k1 + spread(q2) * k2 + spread(q3) * k3 + 0x0080008000800080ull;
        sum = (sum >> 8) & 0x00ff00ff00ff00ffull;
        return static_cast<Uint32>(sum & 0x00ff00ffu) | static_cast<Uint32>((sum >> 24) & 0xff00ff00u);
    }
    const Uint32 w0 = (256 - fx) * (256 - fy), w1 = fx * (256 - fy), w2 = (256 - fx) * fy, w3 = fx * fy;
    const Uint32 k0 = (w0 >> 8) * a0, k1 = (w1 >> 8) * a1, k2 = (w2 >> 8) * a2, k3 = (w3 >> 8) * a3;
    const Uint32 sum = k0 + k1 + k2 + k3;  // alpha times 256
    const Uint32 alpha = (sum + 128) >> 8;
    if (alpha == 0) return 0;
    auto channel = [=](int shift) {
        return k0 * ((q0 >> shift) & 0xff) + k1 * ((q1 >> shift) & 0xff) + k2 * ((q2 >> shift) & 0xff) +
               k3 * ((q3 >> shift) & 0xff);
    };
    // One division for the three: colour = channel / sum, rounded.
    const std::uint64_t recip = ((std::uint64_t{1} << 32) + sum - 1) / sum;
    auto mean = [=](int shift) {
        return static_cast<Uint32>(std::min<std::uint64_t>(255, ((channel(shift) + sum / 2) * recip) >> 32));
    };
    return alpha << 24 | mean(16) << 16 | mean(8) << 8 | mean(0);
}

// Which loop samples: the fastest the processor has unless told.
turning::Kernel bestKernel() {
#if PIMKO_TURN_SSE2
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return turning::Kernel::Avx512;
    if (__builtin_cpu_supports("avx2")) return turning::Kernel::Avx2;
    return turning::Kernel::Sse2;
#else
    return turning::Kernel::Portable;
#endif
}

turning::Kernel& kernel() {
    static turning::Kernel k = bestKernel();
    return k;
}

#if PIMKO_TURN_SSE2
// k steps of d, wrapping as the vectors do: steps far past the ink (a
// picture shrunk thousands of times) are never taken but must not overflow.
constexpr std::int32_t times(int k, std::int32_t d) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(d));
}

// Where a row a few rows on will read, to ask for it now: the picture is
// rarely in the cache (a frame's drawing passes between two turnings), and
// the slant defeats the machine's own prefetching.
struct Ahead {
    std::uint32_t u, v;
    Ahead(const Ink& ink, std::int32_t U, std::int32_t V)
        : u(static_cast<std::uint32_t>(U) + static_cast<std::uint32_t>(times(3, ink.rowU))),
          v(static_cast<std::uint32_t>(V) + static_cast<std::uint32_t>(times(3, ink.rowV))) {}
    void fetch(const Ink& ink, std::int32_t du, std::int32_t dv) const {
        const std::intptr_t x = static_cast<std::int32_t>(u + static_cast<std::uint32_t>(du)) >> 16,
                            y = static_cast<std::int32_t>(v + static_cast<std::uint32_t>(dv)) >> 16;
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(ink.base) +
                                                         static_cast<std::uintptr_t>((y + 1) * ink.pitch + x * 4)));
    }
    void step(std::int32_t du, std::int32_t dv) { u += static_cast<std::uint32_t>(du), v += static_cast<std::uint32_t>(dv); }
};

// The samples of a group of four whose bit in `plain` is clear, one by one:
// apart, so that the group's loop keeps nothing for them.
[[gnu::noinline, gnu::cold]] void blendMixed(const Ink& ink, std::int32_t U, std::int32_t V, std::int32_t dU,
                                             std::int32_t dV, Uint32* out, int plain) {
    for (int k = 0; k < 4; ++k, U += dU, V += dV)
        if (!(plain >> k & 1)) {
            const auto* r0 = reinterpret_cast<const Uint32*>(ink.base + (V >> 16) * ink.pitch) + (U >> 16);
            const auto* r1 = reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(r0) + ink.pitch);
            out[k] = blendQuad(r0[0], r0[1], r1[0], r1[1], (U >> 8) & 0xff, (V >> 8) & 0xff);
        }
}

// Four samples at a time, wholly inside the ink: their neighbours loaded
// into four vectors, one per corner, and weighed in 16-bit lanes (B and R,
// then G and A, of each pixel; each lane's sum stays below 65536). Samples
// between opaque neighbours take this path, those between transparent ones
// are nothing; any other sample of the four takes blendQuad. Returns how many
// it took, a multiple of four. Rows of up to 32767 pixels of up to 32767
// rows: an index is x + y * (pitch / 4) in one multiply-add of 16-bit lanes.
[[gnu::always_inline]] inline int turnFourBody(const Ink& ink, std::int32_t U, std::int32_t V, const std::int32_t dU,
                                               const std::int32_t dV, Uint32* __restrict out, const int n) {
    const auto* const row0 = reinterpret_cast<const Uint32*>(ink.base);
    const auto* const row1 = reinterpret_cast<const Uint32*>(ink.base + ink.pitch);
    Ahead ahead(ink, U, V);
    const __m128i low = _mm_set1_epi32(0x00ff00ff), half = _mm_set1_epi16(128), whole = _mm_set1_epi16(256);
    const __m128i across = _mm_set1_epi32(1 | (ink.pitch / 4) << 16);
    __m128i u = _mm_add_epi32(_mm_set1_epi32(U), _mm_setr_epi32(0, dU, times(2, dU), times(3, dU)));
    __m128i v = _mm_add_epi32(_mm_set1_epi32(V), _mm_setr_epi32(0, dV, times(2, dV), times(3, dV)));
    const __m128i du4 = _mm_set1_epi32(times(4, dU)), dv4 = _mm_set1_epi32(times(4, dV));
    int i = 0;
    for (; i + 4 <= n; i += 4, ahead.step(times(4, dU), times(4, dV))) {
        ahead.fetch(ink, 0, 0);
        // x in the low half of each lane, y in the high one.
        const __m128i at = _mm_madd_epi16(
            _mm_or_si128(_mm_srli_epi32(u, 16), _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(0xffff0000u)))),
            across);
        const auto at01 = _mm_cvtsi128_si64(at), at23 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at));
        const std::ptrdiff_t at0 = static_cast<std::int32_t>(at01), at1 = at01 >> 32,
                             at2 = static_cast<std::int32_t>(at23), at3 = at23 >> 32;
        auto pair = [](const Uint32* q) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)); };
        // Each pixel's left and right neighbours, then the four lefts and
        // the four rights.
        const __m128i t01 = _mm_unpacklo_epi32(pair(row0 + at0), pair(row0 + at1)),
                      t23 = _mm_unpacklo_epi32(pair(row0 + at2), pair(row0 + at3));
        const __m128i b01 = _mm_unpacklo_epi32(pair(row1 + at0), pair(row1 + at1)),
                      b23 = _mm_unpacklo_epi32(pair(row1 + at2), pair(row1 + at3));
        const __m128i q0 = _mm_unpacklo_epi64(t01, t23), q1 = _mm_unpackhi_epi64(t01, t23);
        const __m128i q2 = _mm_unpacklo_epi64(b01, b23), q3 = _mm_unpackhi_epi64(b01, b23);
        const __m128i all = _mm_and_si128(_mm_and_si128(q0, q1), _mm_and_si128(q2, q3));
        const __m128i any = _mm_or_si128(_mm_or_si128(q0, q1), _mm_or_si128(q2, q3));
        const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(any, 24), _mm_setzero_si128());
        const __m128i opaque = _mm_cmpeq_epi32(_mm_srai_epi32(all, 24), _mm_set1_epi32(-1));
        // Each sample's fractions in both 16-bit halves of its lane.
        const __m128i f = _mm_srli_epi16(
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(u, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0)), 8);
        const __m128i g = _mm_srli_epi16(
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0)), 8);
        u = _mm_add_epi32(u, du4), v = _mm_add_epi32(v, dv4);
        const __m128i k3 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(f, g), half), 8);
        const __m128i k1 = _mm_sub_epi16(f, k3), k2 = _mm_sub_epi16(g, k3);
        const __m128i k0 = _mm_sub_epi16(_mm_sub_epi16(whole, f), k2);
        auto weigh = [&](__m128i a, __m128i b, __m128i c, __m128i d) {
            return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, k0), _mm_mullo_epi16(b, k1)),
                                 _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, k2), _mm_mullo_epi16(d, k3)), half));
        };
        const __m128i br = weigh(_mm_and_si128(q0, low), _mm_and_si128(q1, low), _mm_and_si128(q2, low),
                                 _mm_and_si128(q3, low));
        const __m128i ga = weigh(_mm_srli_epi16(q0, 8), _mm_srli_epi16(q1, 8), _mm_srli_epi16(q2, 8),
                                 _mm_srli_epi16(q3, 8));
        const __m128i px = _mm_or_si128(_mm_srli_epi16(br, 8), _mm_andnot_si128(low, ga));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_andnot_si128(clear, px));
        const int plain = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(clear, opaque)));
        if (plain != 0xf) [[unlikely]]
            blendMixed(ink, U + i * dU, V + i * dV, dU, dV, out + i, plain);
    }
    return i;
}

int turnFour(const Ink& ink, std::int32_t U, std::int32_t V, std::int32_t dU, std::int32_t dV, Uint32* __restrict out,
             int n) {
    return turnFourBody(ink, U, V, dU, dV, out, n);
}

// AVX2's helpers, for lambdas take no target of their own.
#define PIMKO_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline
// Samples a and b of a row side by side, each with its right neighbour.
PIMKO_AVX2 __m256i pairs(const Uint32* r, std::ptrdiff_t a, std::ptrdiff_t b) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + a))),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + b)), 1);
}

PIMKO_AVX2 __m256i weigh(__m256i a, __m256i b, __m256i c, __m256i d, __m256i k0, __m256i k1, __m256i k2, __m256i k3) {
    return _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(a, k0), _mm256_mullo_epi16(b, k1)),
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c, k2), _mm256_mullo_epi16(d, k3)), _mm256_set1_epi16(128)));
}

// One colour of eight samples weighed by alpha, at bit `shift`: the
// corners' weights c0..c3, half their sum, and the reciprocals of the sums
// over 2^32 of the low and the high four.
template <int shift>
PIMKO_AVX2 __m256i meanOf(__m256i q0, __m256i q1, __m256i q2, __m256i q3, __m256i c0, __m256i c1, __m256i c2,
                          __m256i c3, __m256i halfSum, __m256d r0, __m256d r1) {
    const __m256i m = _mm256_set1_epi32(0xff);
    const __m256i total = _mm256_add_epi32(
        _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(c0, _mm256_and_si256(_mm256_srli_epi32(q0, shift), m)),
                             _mm256_mullo_epi32(c1, _mm256_and_si256(_mm256_srli_epi32(q1, shift), m))),
            _mm256_add_epi32(_mm256_mullo_epi32(c2, _mm256_and_si256(_mm256_srli_epi32(q2, shift), m)),
                             _mm256_mullo_epi32(c3, _mm256_and_si256(_mm256_srli_epi32(q3, shift), m)))),
        halfSum);
    const __m128i lo = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(total)), r0));
    const __m128i hi = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(total, 1)), r1));
    return _mm256_slli_epi32(_mm256_min_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), m), shift);
}

// Eight samples at a time in AVX2's wider vectors, the four-at-a-time loop
// taking what is left. Samples between translucent neighbours are blended
// in the vectors too: every term of the sums is an integer below 2^24 and
// each colour's product with the reciprocal below 2^49, so that doubles
// hold them exactly and the result is blendQuad's to the bit.
[[gnu::target("avx2")]] int turnEight(const Ink& ink, std::int32_t U, std::int32_t V, const std::int32_t dU,
                                          const std::int32_t dV, Uint32* __restrict out, const int n) {
    const auto* const row0 = reinterpret_cast<const Uint32*>(ink.base);
    const auto* const row1 = reinterpret_cast<const Uint32*>(ink.base + ink.pitch);
    Ahead ahead(ink, U, V);
    const __m256i low = _mm256_set1_epi32(0x00ff00ff), half = _mm256_set1_epi16(128), whole = _mm256_set1_epi16(256);
    const __m256i across = _mm256_set1_epi32(1 | (ink.pitch / 4) << 16);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(U), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dU)));
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(V), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dV)));
    const __m256i du8 = _mm256_set1_epi32(times(8, dU)), dv8 = _mm256_set1_epi32(times(8, dV));
    int i = 0;
    for (; i + 8 <= n; i += 8, ahead.step(times(8, dU), times(8, dV))) {
        ahead.fetch(ink, 0, 0), ahead.fetch(ink, times(4, dU), times(4, dV));
        const __m256i at = _mm256_madd_epi16(
            _mm256_or_si256(_mm256_srli_epi32(u, 16), _mm256_and_si256(v, _mm256_set1_epi32(static_cast<int>(0xffff0000u)))),
            across);
        const __m128i atLow = _mm256_castsi256_si128(at), atHigh = _mm256_extracti128_si256(at, 1);
        const long long a01 = _mm_cvtsi128_si64(atLow), a23 = _mm_extract_epi64(atLow, 1),
                        a45 = _mm_cvtsi128_si64(atHigh), a67 = _mm_extract_epi64(atHigh, 1);
        const std::ptrdiff_t at0 = static_cast<std::int32_t>(a01), at1 = a01 >> 32, at2 = static_cast<std::int32_t>(a23),
                             at3 = a23 >> 32, at4 = static_cast<std::int32_t>(a45), at5 = a45 >> 32,
                             at6 = static_cast<std::int32_t>(a67), at7 = a67 >> 32;
        // Samples k and k + 4 side by side.
        const __m256i t01 = _mm256_unpacklo_epi32(pairs(row0, at0, at4), pairs(row0, at1, at5)),
                      t23 = _mm256_unpacklo_epi32(pairs(row0, at2, at6), pairs(row0, at3, at7));
        const __m256i b01 = _mm256_unpacklo_epi32(pairs(row1, at0, at4), pairs(row1, at1, at5)),
                      b23 = _mm256_unpacklo_epi32(pairs(row1, at2, at6), pairs(row1, at3, at7));
        const __m256i q0 = _mm256_unpacklo_epi64(t01, t23), q1 = _mm256_unpackhi_epi64(t01, t23);
        const __m256i q2 = _mm256_unpacklo_epi64(b01, b23), q3 = _mm256_unpackhi_epi64(b01, b23);
        const __m256i all = _mm256_and_si256(_mm256_and_si256(q0, q1), _mm256_and_si256(q2, q3));
        const __m256i any = _mm256_or_si256(_mm256_or_si256(q0, q1), _mm256_or_si256(q2, q3));
        const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(any, 24), _mm256_setzero_si256());
        const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srai_epi32(all, 24), _mm256_set1_epi32(-1));
        const __m256i f = _mm256_srli_epi16(
            _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(u, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0)), 8);
        const __m256i g = _mm256_srli_epi16(
            _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0)), 8);
        u = _mm256_add_epi32(u, du8), v = _mm256_add_epi32(v, dv8);
        const __m256i fg = _mm256_mullo_epi16(f, g);
        const __m256i k3 = _mm256_srli_epi16(_mm256_add_epi16(fg, half), 8);
        const __m256i k1 = _mm256_sub_epi16(f, k3), k2 = _mm256_sub_epi16(g, k3);
        const __m256i k0 = _mm256_sub_epi16(_mm256_sub_epi16(whole, f), k2);
        const __m256i br = weigh(_mm256_and_si256(q0, low), _mm256_and_si256(q1, low), _mm256_and_si256(q2, low),
                                 _mm256_and_si256(q3, low), k0, k1, k2, k3);
        const __m256i ga = weigh(_mm256_srli_epi16(q0, 8), _mm256_srli_epi16(q1, 8), _mm256_srli_epi16(q2, 8),
                                 _mm256_srli_epi16(q3, 8), k0, k1, k2, k3);
        __m256i px = _mm256_andnot_si256(clear, _mm256_or_si256(_mm256_srli_epi16(br, 8), _mm256_andnot_si256(low, ga)));
        const __m256i plain = _mm256_or_si256(clear, opaque);
        if (!_mm256_testc_si256(plain, _mm256_set1_epi32(-1))) {
            // Weighed by alpha: each corner's weight in 256ths of its area,
            // from f * g alone (its low halves: f and g are both halves).
            const __m256i fl = _mm256_srli_epi32(_mm256_and_si256(fg, _mm256_set1_epi32(0xffff)), 8);
            const __m256i ce = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(fg, _mm256_set1_epi32(0xffff)),
                                                                  _mm256_set1_epi32(255)),
                                                 8);
            const __m256i f32 = _mm256_srli_epi32(f, 16), g32 = _mm256_srli_epi32(g, 16);
            const __m256i w0 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), f32), g32), fl);
            const __m256i w1 = _mm256_sub_epi32(f32, ce), w2 = _mm256_sub_epi32(g32, ce), w3 = fl;
            const __m256i c0 = _mm256_mullo_epi32(w0, _mm256_srli_epi32(q0, 24)),
                          c1 = _mm256_mullo_epi32(w1, _mm256_srli_epi32(q1, 24)),
                          c2 = _mm256_mullo_epi32(w2, _mm256_srli_epi32(q2, 24)),
                          c3 = _mm256_mullo_epi32(w3, _mm256_srli_epi32(q3, 24));
            const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(c0, c1), _mm256_add_epi32(c2, c3));
            const __m256i alpha = _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(128)), 8);
            // The reciprocal blendQuad rounds up, 2^32 / sum, exact as a
            // double's ceiling; a sum below 128 is no alpha and divides by
            // nothing here.
            const __m256i divisor = _mm256_max_epi32(sum, _mm256_set1_epi32(128));
            constexpr double kTwo32 = 4294967296.0;
            const __m256d r0 = _mm256_mul_pd(
                _mm256_ceil_pd(_mm256_div_pd(_mm256_set1_pd(kTwo32), _mm256_cvtepi32_pd(_mm256_castsi256_si128(divisor)))),
                _mm256_set1_pd(1 / kTwo32));
            const __m256d r1 = _mm256_mul_pd(
                _mm256_ceil_pd(_mm256_div_pd(_mm256_set1_pd(kTwo32), _mm256_cvtepi32_pd(_mm256_extracti128_si256(divisor, 1)))),
                _mm256_set1_pd(1 / kTwo32));
            const __m256i halfSum = _mm256_srli_epi32(sum, 1);
            __m256i soft = _mm256_or_si256(
                _mm256_or_si256(_mm256_slli_epi32(alpha, 24), meanOf<16>(q0, q1, q2, q3, c0, c1, c2, c3, halfSum, r0, r1)),
                _mm256_or_si256(meanOf<8>(q0, q1, q2, q3, c0, c1, c2, c3, halfSum, r0, r1),
                                meanOf<0>(q0, q1, q2, q3, c0, c1, c2, c3, halfSum, r0, r1)));
            soft = _mm256_andnot_si256(_mm256_cmpeq_epi32(alpha, _mm256_setzero_si256()), soft);
            px = _mm256_blendv_epi8(soft, px, plain);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), px);
    }
    return i + turnFourBody(ink, U + i * dU, V + i * dV, dU, dV, out + i, n - i);
}

// GCC 12's AVX-512 intrinsics start some results from an undefined vector
// and warn of it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// AVX-512's helpers, as AVX2's.
#define PIMKO_AVX512 [[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::always_inline]] inline

PIMKO_AVX512 __m512i weigh16(__m512i a, __m512i b, __m512i c, __m512i d, __m512i k0, __m512i k1, __m512i k2,
                             __m512i k3) {
    return _mm512_add_epi16(
        _mm512_add_epi16(_mm512_mullo_epi16(a, k0), _mm512_mullo_epi16(b, k1)),
        _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(c, k2), _mm512_mullo_epi16(d, k3)), _mm512_set1_epi16(128)));
}

// meanOf's sixteen: r0 and r1 the reciprocals of the low and the high eight.
template <int shift>
PIMKO_AVX512 __m512i meanOf16(__m512i q0, __m512i q1, __m512i q2, __m512i q3, __m512i c0, __m512i c1, __m512i c2,
                              __m512i c3, __m512i halfSum, __m512d r0, __m512d r1) {
    const __m512i m = _mm512_set1_epi32(0xff);
    const __m512i total = _mm512_add_epi32(
        _mm512_add_epi32(
            _mm512_add_epi32(_mm512_mullo_epi32(c0, _mm512_and_si512(_mm512_srli_epi32(q0, shift), m)),
                             _mm512_mullo_epi32(c1, _mm512_and_si512(_mm512_srli_epi32(q1, shift), m))),
            _mm512_add_epi32(_mm512_mullo_epi32(c2, _mm512_and_si512(_mm512_srli_epi32(q2, shift), m)),
                             _mm512_mullo_epi32(c3, _mm512_and_si512(_mm512_srli_epi32(q3, shift), m)))),
        halfSum);
    const __m256i lo = _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(total)), r0));
    const __m256i hi = _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(total, 1)), r1));
    return _mm512_slli_epi32(_mm512_min_epi32(_mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1), m), shift);
}

// 2^32 / d rounded up, over 2^32, for eight divisors.
PIMKO_AVX512 __m512d reciprocal(__m256i d) {
    constexpr double kTwo32 = 4294967296.0;
    return _mm512_mul_pd(_mm512_roundscale_pd(_mm512_div_pd(_mm512_set1_pd(kTwo32), _mm512_cvtepi32_pd(d)),
                                              _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC),
                         _mm512_set1_pd(1 / kTwo32));
}

// turnEight's sums sixteen samples at a time, each sample's two pairs of
// neighbours gathered as 64-bit words and parted into the four corners; the
// last few samples under a mask, so that it takes them all.
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl")]] int turnSixteen(const Ink& ink, std::int32_t U, std::int32_t V,
                                                                      const std::int32_t dU, const std::int32_t dV,
                                                                      Uint32* __restrict out, const int n) {
    const auto* const row0 = reinterpret_cast<const long long*>(ink.base);
    const auto* const row1 = reinterpret_cast<const long long*>(ink.base + ink.pitch);
    // Where each sample's lower row lies three rows on, from where it lies
    // now: asked for sample by sample, since sixteen cross as many rows as
    // they slant over.
    const __m512i ahead = _mm512_set1_epi32((times(3, ink.rowU) >> 16) + ((times(3, ink.rowV) >> 16) + 1) * (ink.pitch / 4));
    const __m512i low = _mm512_set1_epi32(0x00ff00ff), half = _mm512_set1_epi16(128), whole = _mm512_set1_epi16(256);
    const __m512i across = _mm512_set1_epi32(1 | (ink.pitch / 4) << 16);
    const __m512i steps = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // The left pixels of sixteen pairs, then the right ones.
    const __m512i lefts = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i rights = _mm512_add_epi32(lefts, _mm512_set1_epi32(1));
    __m512i u = _mm512_add_epi32(_mm512_set1_epi32(U), _mm512_mullo_epi32(steps, _mm512_set1_epi32(dU)));
    __m512i v = _mm512_add_epi32(_mm512_set1_epi32(V), _mm512_mullo_epi32(steps, _mm512_set1_epi32(dV)));
    const __m512i du16 = _mm512_set1_epi32(times(16, dU)), dv16 = _mm512_set1_epi32(times(16, dV));
    for (int i = 0; i < n; i += 16) {
        const __mmask16 live = n - i >= 16 ? __mmask16(0xffff) : static_cast<__mmask16>((1u << (n - i)) - 1);
        const __m512i at = _mm512_madd_epi16(
            _mm512_or_si512(_mm512_srli_epi32(u, 16), _mm512_and_si512(v, _mm512_set1_epi32(static_cast<int>(0xffff0000u)))),
            across);
        alignas(64) std::int32_t soon[16];
        _mm512_store_si512(soon, _mm512_add_epi32(at, ahead));
        for (const std::int32_t k : soon)
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(ink.base) +
                                                             static_cast<std::uintptr_t>(std::intptr_t{k} * 4)));
        const __m256i atLow = _mm512_castsi512_si256(at), atHigh = _mm512_extracti64x4_epi64(at, 1);
        const __mmask8 liveLow = static_cast<__mmask8>(live), liveHigh = static_cast<__mmask8>(live >> 8);
        const __m512i zero = _mm512_setzero_si512();
        const __m512i t0 = _mm512_mask_i32gather_epi64(zero, liveLow, atLow, row0, 4),
                      t1 = _mm512_mask_i32gather_epi64(zero, liveHigh, atHigh, row0, 4);
        const __m512i b0 = _mm512_mask_i32gather_epi64(zero, liveLow, atLow, row1, 4),
                      b1 = _mm512_mask_i32gather_epi64(zero, liveHigh, atHigh, row1, 4);
        const __m512i q0 = _mm512_permutex2var_epi32(t0, lefts, t1), q1 = _mm512_permutex2var_epi32(t0, rights, t1);
        const __m512i q2 = _mm512_permutex2var_epi32(b0, lefts, b1), q3 = _mm512_permutex2var_epi32(b0, rights, b1);
        const __m512i all = _mm512_and_si512(_mm512_and_si512(q0, q1), _mm512_and_si512(q2, q3));
        const __m512i any = _mm512_or_si512(_mm512_or_si512(q0, q1), _mm512_or_si512(q2, q3));
        const __mmask16 clear = _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(any, 24), zero);
        const __mmask16 opaque = _mm512_cmpeq_epi32_mask(_mm512_srli_epi32(all, 24), _mm512_set1_epi32(0xff));
        const __m512i f = _mm512_srli_epi16(
            _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(u, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0)), 8);
        const __m512i g = _mm512_srli_epi16(
            _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0)), 8);
        u = _mm512_add_epi32(u, du16), v = _mm512_add_epi32(v, dv16);
        const __m512i fg = _mm512_mullo_epi16(f, g);
        const __m512i k3 = _mm512_srli_epi16(_mm512_add_epi16(fg, half), 8);
        const __m512i k1 = _mm512_sub_epi16(f, k3), k2 = _mm512_sub_epi16(g, k3);
        const __m512i k0 = _mm512_sub_epi16(_mm512_sub_epi16(whole, f), k2);
        const __m512i br = weigh16(_mm512_and_si512(q0, low), _mm512_and_si512(q1, low), _mm512_and_si512(q2, low),
                                   _mm512_and_si512(q3, low), k0, k1, k2, k3);
        const __m512i ga = weigh16(_mm512_srli_epi16(q0, 8), _mm512_srli_epi16(q1, 8), _mm512_srli_epi16(q2, 8),
                                   _mm512_srli_epi16(q3, 8), k0, k1, k2, k3);
        __m512i px = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~clear),
                                            _mm512_or_si512(_mm512_srli_epi16(br, 8), _mm512_andnot_si512(low, ga)));
        const __mmask16 plain = clear | opaque;
        if (plain != 0xffff) {
            // Weighed by alpha, as turnEight weighs them.
            const __m512i fl = _mm512_srli_epi32(_mm512_and_si512(fg, _mm512_set1_epi32(0xffff)), 8);
            const __m512i ce = _mm512_srli_epi32(
                _mm512_add_epi32(_mm512_and_si512(fg, _mm512_set1_epi32(0xffff)), _mm512_set1_epi32(255)), 8);
            const __m512i f32 = _mm512_srli_epi32(f, 16), g32 = _mm512_srli_epi32(g, 16);
            const __m512i w0 = _mm512_add_epi32(_mm512_sub_epi32(_mm512_sub_epi32(_mm512_set1_epi32(256), f32), g32), fl);
            const __m512i w1 = _mm512_sub_epi32(f32, ce), w2 = _mm512_sub_epi32(g32, ce), w3 = fl;
            const __m512i c0 = _mm512_mullo_epi32(w0, _mm512_srli_epi32(q0, 24)),
                          c1 = _mm512_mullo_epi32(w1, _mm512_srli_epi32(q1, 24)),
                          c2 = _mm512_mullo_epi32(w2, _mm512_srli_epi32(q2, 24)),
                          c3 = _mm512_mullo_epi32(w3, _mm512_srli_epi32(q3, 24));
            const __m512i sum = _mm512_add_epi32(_mm512_add_epi32(c0, c1), _mm512_add_epi32(c2, c3));
            const __m512i alpha = _mm512_srli_epi32(_mm512_add_epi32(sum, _mm512_set1_epi32(128)), 8);
            const __m512i divisor = _mm512_max_epi32(sum, _mm512_set1_epi32(128));
            const __m512d r0 = reciprocal(_mm512_castsi512_si256(divisor)),
                          r1 = reciprocal(_mm512_extracti64x4_epi64(divisor, 1));
            const __m512i halfSum = _mm512_srli_epi32(sum, 1);
            const __m512i soft = _mm512_or_si512(
                _mm512_or_si512(_mm512_slli_epi32(alpha, 24),
                                meanOf16<16>(q0, q1, q2, q3, c0, c1, c2, c3, halfSum, r0, r1)),
                _mm512_or_si512(meanOf16<8>(q0, q1, q2, q3, c0, c1, c2, c3, halfSum, r0, r1),
                                meanOf16<0>(q0, q1, q2, q3, c0, c1, c2, c3, halfSum, r0, r1)));
            const __mmask16 none = _mm512_cmpeq_epi32_mask(alpha, zero);
            px = _mm512_mask_mov_epi32(px, static_cast<__mmask16>(~plain), _mm512_maskz_mov_epi32(~none, soft));
        }
        _mm512_mask_storeu_epi32(out + i, live, px);
    }
    return n;
}
#undef PIMKO_AVX512
#pragma GCC diagnostic pop
#undef PIMKO_AVX2
#endif

// Samples wholly inside the ink: no bounds to check.
void turnInside(const Ink& ink, std::int32_t U, std::int32_t V, const std::int32_t dU, const std::int32_t dV,
                Uint32* __restrict out, const int n) {
    int i = 0;
#if PIMKO_TURN_SSE2
    const turning::Kernel k = kernel();
    if (k != turning::Kernel::Portable && ink.pitch % 4 == 0 && ink.pitch / 4 < 32768 && ink.y1 < 32768) {
        i = k == turning::Kernel::Avx512 ? turnSixteen(ink, U, V, dU, dV, out, n)
            : k == turning::Kernel::Avx2 ? turnEight(ink, U, V, dU, dV, out, n)
                                         : turnFour(ink, U, V, dU, dV, out, n);
        U += i * dU, V += i * dV;
    }
#endif
    for (; i < n; ++i, U += dU, V += dV) {
        const auto* r0 = reinterpret_cast<const Uint32*>(ink.base + (V >> 16) * ink.pitch) + (U >> 16);
        const auto* r1 = reinterpret_cast<const Uint32*>(reinterpret_cast<const Uint8*>(r0) + ink.pitch);
        out[i] = blendQuad(r0[0], r0[1], r1[0], r1[1], (U >> 8) & 0xff, (V >> 8) & 0xff);
    }
}

// Whether sample i of those from (U, V) on by (dU, dV) has its four
// neighbours in the ink's box.
inline bool insideAt(const Ink& ink, std::int32_t U, std::int32_t V, std::int32_t dU, std::int32_t dV, int i) {
    const std::int64_t u = U + std::int64_t{i} * dU, v = V + std::int64_t{i} * dV;
    const std::int64_t x = u >> 16, y = v >> 16;
    return x >= ink.x0 && y >= ink.y0 && x + 1 < ink.x1 && y + 1 < ink.y1;
}

// The stretch below, its ends solved for from the box's four sides in
// doubles, a few samples wide of them, then walked in to the samples that
// are inside.
[[gnu::noinline]] turning::Stretch insideSolved(const Ink& ink, std::int32_t U, std::int32_t V, std::int32_t dU,
                                                std::int32_t dV, int n) {
    // x in [x0, x1 - 2] is u in [x0 << 16, (x1 - 1) << 16); the steps
    // there are good to far better than a step (|u| < 2^50, |dU| >= 1).
    double a = 0, b = n;
    auto within = [&](double s, std::int32_t d, double lo, double hi) {
        if (d == 0) {
            if (s < lo || s >= hi) b = 0;
            return;
        }
        const double r = 1.0 / d;
        double p = (lo - s) * r, q = (hi - s) * r;
        if (d < 0) std::swap(p, q);
        a = std::max(a, p), b = std::min(b, q);
    };
    within(U, dU, ink.x0 * 65536.0, (ink.x1 - 1) * 65536.0);
    within(V, dV, ink.y0 * 65536.0, (ink.y1 - 1) * 65536.0);
    int ia = std::max(0, static_cast<int>(std::min<double>(a, n)) - 2);
    int ib = std::min(n, static_cast<int>(std::max(b, 0.0)) + 3);
    while (ia < ib && !insideAt(ink, U, V, dU, dV, ia)) ++ia;
    while (ib > ia && !insideAt(ink, U, V, dU, dV, ib - 1)) --ib;
    if (ia >= ib) ia = ib = n;
    return {ia, ib};
}

// Of n samples from (U, V) on by (dU, dV), the stretch whose four
// neighbours all lie in the ink's box: the samples lie on a line and the
// box is convex, so they are one stretch. Mostly it is the whole run or
// ends a sample or two in from its ends; else it is solved for.
inline turning::Stretch insideOf(const Ink& ink, std::int32_t U, std::int32_t V, std::int32_t dU, std::int32_t dV,
                                 int n) {
    constexpr int kWalk = 4;
    auto inside = [&](int i) { return insideAt(ink, U, V, dU, dV, i); };
    int ia = 0;
    while (ia < n && ia < kWalk && !inside(ia)) ++ia;
    if (ia == n) return {n, n};
    if (ia < kWalk) {
        // Its first found; its last, if it is near the end.
        int ib = n;
        while (ib - 1 > ia && n - ib < kWalk && !inside(ib - 1)) --ib;
        if (inside(ib - 1)) return {ia, ib};
    }
    return insideSolved(ink, U, V, dU, dV, n);
}

// One run of n pixels of a turned row, sampled from (U, V) on by (dU, dV)
// in 16.16 fixed point. Everything by value, so that the stores to `out`
// make the compiler reload nothing.
void turnRun(const Ink ink, bool linear, std::int32_t U, std::int32_t V, const std::int32_t dU,
             const std::int32_t dV, Uint32* __restrict out, const int n) {
    // The middle of the run whose four neighbours all lie in the ink's box.
    int ia = n, ib = n;
    if (linear) {
        const turning::Stretch in = insideOf(ink, U, V, dU, dV, n);
        ia = in.first, ib = in.end;
    }
    for (int i = 0; i < n; ++i, U += dU, V += dV) {
        if (i == ia) {
            turnInside(ink, U, V, dU, dV, out + ia, ib - ia);
            U += (ib - ia) * dU, V += (ib - ia) * dV, i = ib;
            if (i >= n) break;
        }
        const int x = U >> 16, y = V >> 16;  // floors, below zero too
        if (x < ink.x0 - 1 || y < ink.y0 - 1 || x >= ink.x1 || y >= ink.y1) {
            out[i] = 0;
            continue;
        }
        if (!linear) {
            out[i] = ink.at(x, y);
            continue;
        }
        out[i] = blendQuad(ink.at(x, y), ink.at(x + 1, y), ink.at(x, y + 1), ink.at(x + 1, y + 1), (U >> 8) & 0xff,
                           (V >> 8) & 0xff);
    }
}

}  // namespace

bool turning::available(Kernel k) {
    if (k == Kernel::Portable) return true;
    const Kernel best = bestKernel();
    return best != Kernel::Portable &&
           (k == Kernel::Sse2 || k == best || (k == Kernel::Avx2 && best == Kernel::Avx512));
}

turning::Kernel turning::chosen() { return kernel(); }

bool turning::choose(Kernel k) {
    if (!available(k)) return false;
    kernel() = k;
    return true;
}

void turning::sampleRow(const SDL_Surface& picture, const SDL_Rect& ink, bool linear, std::int32_t U, std::int32_t V,
                        std::int32_t dU, std::int32_t dV, Uint32* out, int n) {
    const Ink in{static_cast<const Uint8*>(picture.pixels), picture.pitch, std::max(0, ink.x), std::max(0, ink.y),
                 std::min(picture.w, ink.x + ink.w), std::min(picture.h, ink.y + ink.h)};
    turnRun(in, linear, U, V, dU, dV, out, n);
}

turning::Stretch turning::insideStretch(const SDL_Rect& ink, std::int32_t U, std::int32_t V, std::int32_t dU,
                                        std::int32_t dV, int n) {
    return insideOf(Ink{nullptr, 0, ink.x, ink.y, ink.x + ink.w, ink.y + ink.h}, U, V, dU, dV, n);
}

namespace {
// std::llround's, halves away from zero, without the call.
inline std::int64_t nearest(double x) {
    if (!(std::abs(x) < 0x1p62)) return std::llround(x);
    const auto i = static_cast<std::int64_t>(x);  // towards zero
    const double rest = x - static_cast<double>(i);  // exact
    return i + (rest >= 0.5) - (rest <= -0.5);
}

// Each row's run of a box turned through m whose samples may reach the
// picture's ink (within its box, its circle and the hull of where samples
// reach it), and the row's first sample.
//
// The hull's edges are many, and each bounds a row on one side: the ones a
// row enters the hull by from the left, the others from the right. Of each
// side's chain of edges only the one the row crosses counts; along the
// chain the bounds rise to it and fall past it (the hull is convex), and
// from row to row it moves a step or so. So each row looks at the last
// row's edge and its neighbours only, and at every edge where a neighbour
// comes within rounding of it, or the hull is not a plain convex one: the
// bounds are those of every edge, to the bit.
class RowRuns {
public:
    RowRuns(const SDL_Surface* src, const Texture& info, const Rect& local, const Matrix& m, int x0, int y0, int w,
            int cx, int cw, bool linear);
    turning::Run operator()(int j);  // of row y0 + j
    const Ink& ink() const { return ink_; }
    bool linear() const { return half_ == 0; }
    int cx() const { return cx_; }
    int cw() const { return cw_; }
    std::int32_t dU() const { return dU_; }
    std::int32_t dV() const { return dV_; }

private:
    // Edges [start, start + size) round the hull, and the one the last row
    // crossed (none yet: size or more).
    struct Chain {
        std::size_t start = 0, size = 0, at = 0;
    };
    Point from(std::size_t e) const { return (*hull_)[e]; }
    Point to(std::size_t e) const { return (*hull_)[e + 1 < hull_->size() ? e + 1 : 0]; }
    double across(std::size_t e) const {
        const Point p = from(e), q = to(e);
        return (q.x - p.x) * dv_ - (q.y - p.y) * du_;
    }
    void edge(std::size_t e, double u0, double v0, double& first, double& last) const;
    bool along(Chain& c, double sign, double u0, double v0, double reach, double& bound) const;
    // Whether sample (u, v) lies well inside the ink's box, and its
    // circle, as a row's samples reach them.
    static constexpr double kDeep = 1e-6;
    bool inBox(double u, double v) const {
        return u >= ink_.x0 - 1 + kDeep && u <= ink_.x1 - kDeep && v >= ink_.y0 - 1 + kDeep && v <= ink_.y1 - kDeep;
    }
    bool inCircle(double u, double v) const {
        const double dx = u + 0.5 - circle_.x, dy = v + 0.5 - circle_.y, r = circle_.r + 1.5 - kDeep;
        return dx * dx + dy * dy <= r * r;
    }

    const Matrix inv_;
    const Rect local_;
    const int x0_, y0_, w_, cx_, cw_;
    const double kx_, ky_, du_, dv_, half_;
    const Texture::Circle circle_;
    const std::vector<Point>* hull_;
    Ink ink_;
    std::int32_t dU_, dV_;
    bool plain_ = false;       // the chains are good to walk
    double spread_ = 0;        // of the edges' bounds by the row's distance from them
    std::size_t odd_[4]{}, odds_ = 0;  // edges all but along a row: looked at always
    Chain enter_, leave_;
};

RowRuns::RowRuns(const SDL_Surface* src, const Texture& info, const Rect& local, const Matrix& m, int x0, int y0,
                 int w, int cx, int cw, bool linear)
    : inv_(m.inverted()),
      local_(local),
      x0_(x0),
      y0_(y0),
      w_(w),
      cx_(cx),
      cw_(cw),
      kx_(src->w / local.w),
      ky_(src->h / local.h),
      du_(inv_.a * kx_),
      dv_(inv_.b * ky_),
      half_(linear ? 0 : 0.5),
      circle_(info.inkCircle()),
      hull_(&info.inkHull()) {
    const SDL_Rect& inkBox = info.inkBox();
    const int tw = src->w, th = src->h;
    ink_ = Ink{static_cast<const Uint8*>(src->pixels),
               src->pitch,
               std::max(0, inkBox.x),
               std::max(0, inkBox.y),
               std::min(tw, inkBox.x + inkBox.w),
               std::min(th, inkBox.y + inkBox.h),
               static_cast<std::int32_t>(std::lround(inv_.c * kx_ * 65536.0)),
               static_cast<std::int32_t>(std::lround(inv_.d * ky_ * 65536.0))};
    // Sample positions in 16.16 fixed point; the nearest one is the smooth
    // one half a texel on.
    dU_ = static_cast<std::int32_t>(std::lround(du_ * 65536.0)), dV_ = static_cast<std::int32_t>(std::lround(dv_ * 65536.0));
    // The hull walked once: it must turn left at every corner, and its
    // edges split into one chain the rows enter by and one they leave by,
    // with at most a few edges all but along the rows between them.
    const std::size_t n = hull_->size();
    if (n < 3) return;
    // Each edge's side: 1 entering, -1 leaving, 0 all but along the rows.
    auto sideOf = [&](std::size_t e) {
        const Point p = from(e), q = to(e);
        const double c1 = across(e), size = std::abs((q.x - p.x) * dv_) + std::abs((q.y - p.y) * du_);
        return std::abs(c1) > 1e-6 * size ? (c1 > 0 ? 1 : -1) : 0;
    };
    // Each chain starts once round the hull, where its side follows another.
    int starts[2] = {0, 0}, before = sideOf(n - 1);
    for (std::size_t e = 0; e < n; ++e) {
        const Point p = from(e), q = to(e), r = to(e + 1 < n ? e + 1 : 0);
        if ((q.x - p.x) * (r.y - q.y) - (q.y - p.y) * (r.x - q.x) <= 0) return;
        const int side = sideOf(e);
        if (side == 0) {
            if (odds_ == std::size(odd_)) return;
            odd_[odds_++] = e;
        } else {
            Chain& c = side > 0 ? enter_ : leave_;
            if (side != before) c.start = e, ++starts[side > 0];
            ++c.size;
            spread_ = std::max(spread_, (std::abs(q.x - p.x) + std::abs(q.y - p.y)) / std::abs(across(e)));
        }
        before = side;
    }
    enter_.at = enter_.size, leave_.at = leave_.size;
    plain_ = starts[0] == 1 && starts[1] == 1;
}

// One edge's bound on the row from (u0, v0): the left of the edge.
void RowRuns::edge(std::size_t e, double u0, double v0, double& first, double& last) const {
    const Point p = from(e), q = to(e);
    const double c0 = (q.x - p.x) * (v0 - p.y) - (q.y - p.y) * (u0 - p.x);
    const double c1 = (q.x - p.x) * dv_ - (q.y - p.y) * du_;
    if (c1 > 0)
        first = std::max(first, -c0 / c1);
    else if (c1 < 0)
        last = std::min(last, -c0 / c1);
    else if (c0 < 0)
        first = w_, last = 0;
}

// A chain's bound on the row (sign 1: the largest of its edges', -1: the
// smallest), from the edge the last row crossed; false when a neighbour's
// comes within rounding of it.
bool RowRuns::along(Chain& c, double sign, double u0, double v0, double reach, double& bound) const {
    if (c.size == 0) {
        bound = -sign * INFINITY;
        return true;
    }
    const std::size_t n = hull_->size();
    // Edge k's bound as a fraction: -c0 / |c1|, the larger the further in
    // on either side; compared without dividing. d = 0: no edge.
    struct Cut {
        double n, d;
    };
    auto at = [&](std::size_t k) {
        const std::size_t e = c.start + k < n ? c.start + k : c.start + k - n;
        const Point p = from(e), q = to(e);
        const double c0 = (q.x - p.x) * (v0 - p.y) - (q.y - p.y) * (u0 - p.x);
        return Cut{-c0, sign * across(e)};
    };
    auto above = [](Cut a, Cut b) { return a.d != 0 && (b.d == 0 || a.n * b.d > b.n * a.d); };
    constexpr Cut none{0, 0};
    std::size_t k = c.at;
    if (k >= c.size) {
        // The first row: halving the chain to where the bounds stop rising
        // (a step off there at worst, which the climb below makes good).
        std::size_t lo = 0, hi = c.size - 1;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (above(at(mid + 1), at(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        k = lo;
    }
    Cut t = at(k), up = k + 1 < c.size ? at(k + 1) : none, down = none;
    if (above(up, t)) {
        do {
            down = t, t = up, ++k;
            up = k + 1 < c.size ? at(k + 1) : none;
        } while (above(up, t));
    } else {
        down = k > 0 ? at(k - 1) : none;
        while (above(down, t)) {
            up = t, t = down, --k;
            down = k > 0 ? at(k - 1) : none;
        }
    }
    c.at = k;
    // As every edge's is: -c0 / c1.
    bound = t.n / (sign * t.d);
    // Far above what rounding moves a bound by: the edges' products are
    // good to 2^-52 of the row's distance from them.
    const double margin = 1e-7 * (1 + std::abs(bound)) + 1e-10 * spread_ * reach;
    auto clear = [&](Cut o) { return o.d == 0 || t.n * o.d - o.n * t.d > margin * t.d * o.d; };
    return clear(up) && clear(down);
}

turning::Run RowRuns::operator()(int j) {
    // From the row's start each time: no drift from row to row.
    Point p = inv_.apply(Point{x0_ + 0.5, y0_ + j + 0.5});
    const double u0 = (p.x - local_.x) * kx_ - 0.5 + half_, v0 = (p.y - local_.y) * ky_ - 0.5 + half_;
    // A sample reaches ink when its top left neighbour is within a texel of
    // it: u in [x0 - 1, x1), v in [y0 - 1, y1).
    const double ulo = ink_.x0 - 1, uhi = ink_.x1, vlo = ink_.y0 - 1, vhi = ink_.y1;
    // A pixel wider on each side for rounding; the pixels in it check
    // for themselves.
    double first = 0, last = w_;
    // Within the hull of where samples reach ink: the left of each of its
    // edges. A row whose stretch in it starts and ends well inside the
    // ink's box, or its circle (both convex), is bounded by that no further.
    bool bounded = false, box = true, round = circle_.r >= 0;
    if (plain_) {
        double enter = 0, leave = 0;
        const double reach = std::abs(u0) + std::abs(v0) + ink_.x1 + ink_.y1 + 2;
        // Both chains walked, so that each keeps up with the rows.
        const bool entered = along(enter_, 1, u0, v0, reach, enter);
        if (along(leave_, -1, u0, v0, reach, leave) && entered) {
            first = std::max(first, enter), last = std::min(last, leave);
            for (std::size_t k = 0; k < odds_; ++k) edge(odd_[k], u0, v0, first, last);
            bounded = true;
            const double fu = u0 + first * du_, fv = v0 + first * dv_, lu = u0 + last * du_, lv = v0 + last * dv_;
            const bool empty = first >= last;
            box = !empty && !(inBox(fu, fv) && inBox(lu, lv));
            round = round && !empty && !(inCircle(fu, fv) && inCircle(lu, lv));
        }
    }
    if (box) {
        auto within = [&](double s0, double ds, double lo, double hi) {
            if (ds == 0) {
                if (s0 < lo || s0 >= hi) first = w_, last = 0;
                return;
            }
            double a = (lo - s0) / ds, b = (hi - s0) / ds;
            if (a > b) std::swap(a, b);
            first = std::max(first, a), last = std::min(last, b);
        };
        within(u0, du_, ulo, uhi);
        within(v0, dv_, vlo, vhi);
    }
    if (round) {
        // And within the ink's circle: a neighbour's middle lies within
        // a texel and a half of the sample (taken at its pixel's middle).
        const double ex = u0 + 0.5 - circle_.x, ey = v0 + 0.5 - circle_.y, r = circle_.r + 1.5;
        const double qa = du_ * du_ + dv_ * dv_, qb = 2 * (du_ * ex + dv_ * ey), qc = ex * ex + ey * ey - r * r;
        const double disc = qb * qb - 4 * qa * qc;
        if (qa <= 0) {
            if (qc > 0) first = w_, last = 0;
        } else if (disc <= 0) {
            first = w_, last = 0;
        } else {
            const double root = std::sqrt(disc);
            first = std::max(first, (-qb - root) / (2 * qa)), last = std::min(last, (-qb + root) / (2 * qa));
        }
    }
    if (!bounded)
        for (std::size_t e = 0; e < hull_->size() && first < last; ++e) edge(e, u0, v0, first, last);
    if (ink_.x1 <= ink_.x0 || ink_.y1 <= ink_.y0) first = w_, last = 0;
    const int is = first >= last ? cx_ + cw_ : std::clamp(static_cast<int>(std::floor(first)) - 1, cx_, cx_ + cw_);
    const int ie = first >= last ? cx_ + cw_ : std::clamp(static_cast<int>(std::ceil(last)) + 1, is, cx_ + cw_);
    return turning::Run{is, ie, nearest(u0 * 65536.0), nearest(v0 * 65536.0)};
}

// One picture turned (or skewed) through m into the box of `rows`, its rows
// j0 .. j0 + h: each pixel samples the picture where its centre falls,
// between its four nearest pixels or at the nearest, with what lies outside
// its ink (`inkBox`, in its pixels) transparent.
//
// Only the columns cx .. cx + cw of the box that `rows` makes are made,
// into `out`; each sample is where it falls in the whole box, so that the
// pieces of a box turned piece by piece are the pixels of the box turned
// whole.
void turnInto(RowRuns& rows, int j0, int h, Uint32* out, int pitch) {
    const Ink& ink = rows.ink();
    const bool linear = rows.linear();
    const int cx = rows.cx(), cw = rows.cw();
    const std::int32_t dU = rows.dU(), dV = rows.dV();
    // In tiles, so that the picture's pixels a tile samples stay in the
    // cache: along a turned row they lie on a slant across many rows.
    constexpr int kTile = 128;
    turning::Run runs[kTile];
    for (int jb = 0; jb < h; jb += kTile) {
        const int je = std::min(h, jb + kTile);
        for (int j = jb; j < je; ++j) {
            const turning::Run r = runs[j - jb] = rows(j0 + j);
            Uint32* row = reinterpret_cast<Uint32*>(reinterpret_cast<Uint8*>(out) + j * pitch);
            std::fill(row, row + (r.first - cx), 0u);
            std::fill(row + (r.end - cx), row + cw, 0u);
        }
        for (int ib = cx; ib < cx + cw; ib += kTile)
            for (int j = jb; j < je; ++j) {
                const turning::Run& r = runs[j - jb];
                const int is = std::max(r.first, ib), ie = std::min(r.end, ib + kTile);
                if (is >= ie) continue;
                Uint32* row = reinterpret_cast<Uint32*>(reinterpret_cast<Uint8*>(out) + j * pitch) - cx;
                turnRun(ink, linear, static_cast<std::int32_t>(r.U + std::int64_t{is} * dU),
                        static_cast<std::int32_t>(r.V + std::int64_t{is} * dV), dU, dV, row + is, ie - is);
            }
    }
}
}  // namespace

void turning::rowRuns(const Texture& picture, const Matrix& m, int x0, int y0, int w, int h, int cx, int cw,
                      bool linear, Run* out) {
    RowRuns rows(picture.surface(), picture, picture.localRect(), m, x0, y0, w, cx, cw, linear);
    for (int j = 0; j < h; ++j) out[j] = rows(j);
}

void turning::turnRows(const Texture& picture, const Matrix& m, int x0, int y0, int w, int h, int cx, int cw,
                       bool linear, Uint32* out, int pitch) {
    RowRuns rows(picture.surface(), picture, picture.localRect(), m, x0, y0, w, cx, cw, linear);
    turnInto(rows, 0, h, out, pitch);
}

namespace {
// How a picture's alpha is taken when it is blended: its own, faded
// (times the fade over 255, rounded down, as SDL fades a picture into a
// copy), or, for an opaque picture faded, the fade alone.
enum class Alpha { Own, Faded, Solid };

template <Alpha K>
inline Uint32 fadedPixel(Uint32 s, Uint32 fade) {
    if constexpr (K == Alpha::Own) return s;
    const Uint32 a = K == Alpha::Solid ? fade : (s >> 24) * fade / 255;
    return (s & 0xffffffu) | a << 24;
}

// A picture's pixel over the target's as SDL blends them, so that either
// way of drawing gives the same pixels: each channel s * a / 256 plus
// d * (255 - a) / 256, each part rounded down, the alpha's own as if the
// picture's were 255; clear keeps the target, opaque replaces it.
inline Uint32 blendOver(Uint32 s, Uint32 d) {
    const Uint32 a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    Uint32 out = (((a * 255) >> 8) + (((d >> 24) * (255 - a)) >> 8)) << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((s >> shift) & 0xff) * a >> 8) + (((d >> shift) & 0xff) * (255 - a) >> 8)) << shift;
    return out;
}

#if PIMKO_TURN_SSE2
// Of each pixel in 16-bit lanes, its part of the blend: the picture's by
// its alpha (the alpha's own by 255), the target's by the rest.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i blendHalf(__m256i s16, __m256i d16) {
    const __m256i k = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xff), 0xff);
    const __m256i alphaLanes = _mm256_set_epi16(0xff, 0, 0, 0, 0xff, 0, 0, 0, 0xff, 0, 0, 0, 0xff, 0, 0, 0);
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(s16, _mm256_or_si256(k, alphaLanes)), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(d16, _mm256_xor_si256(k, _mm256_set1_epi16(0xff))), 8));
}

// Eight pixels' alphas taken as K says, the fade in each 32-bit lane; a
// product of two bytes over 255 is (t + 1 + t / 256) / 256, rounded down.
template <Alpha K>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i fadeEight(__m256i s, __m256i fade) {
    if constexpr (K == Alpha::Own) return s;
    const __m256i rgb = _mm256_set1_epi32(0xffffff);
    if constexpr (K == Alpha::Solid) return _mm256_or_si256(_mm256_and_si256(s, rgb), _mm256_slli_epi32(fade, 24));
    const __m256i t = _mm256_madd_epi16(_mm256_srli_epi32(s, 24), fade);
    const __m256i a = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(t, _mm256_set1_epi32(1)), _mm256_srli_epi32(t, 8)), 8);
    return _mm256_or_si256(_mm256_and_si256(s, rgb), _mm256_slli_epi32(a, 24));
}

// Eight pixels at a time, as blendRow's four; answers how many it took.
template <Alpha K>
[[gnu::target("avx2")]] int blendEight(const Uint32* __restrict src, Uint32* __restrict dst, const int n, const Uint32 f) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(0xff), fade = _mm256_set1_epi32(static_cast<int>(f));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = fadeEight<K>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), fade);
        const __m256i a = _mm256_srli_epi32(s, 24);
        const __m256i clear = _mm256_cmpeq_epi32(a, zero), opaque = _mm256_cmpeq_epi32(a, full);
        if (_mm256_movemask_epi8(clear) == -1) continue;
        if (_mm256_movemask_epi8(opaque) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i mixed = _mm256_packus_epi16(blendHalf(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero)),
                                                  blendHalf(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero)));
        const __m256i out = _mm256_or_si256(_mm256_andnot_si256(_mm256_or_si256(clear, opaque), mixed),
                                            _mm256_or_si256(_mm256_and_si256(clear, d), _mm256_and_si256(opaque, s)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    return i;
}

// GCC 12 warns of the undefined vectors its AVX-512 intrinsics start from.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define PIMKO_AVX512 [[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::always_inline]] inline
// As blendHalf, sixteen pixels wide.
PIMKO_AVX512 __m512i blendHalf16(__m512i s16, __m512i d16) {
    const __m512i k = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(s16, 0xff), 0xff);
    const __m512i alphaLanes = _mm512_set1_epi64(0x00ff000000000000);
    return _mm512_add_epi16(_mm512_srli_epi16(_mm512_mullo_epi16(s16, _mm512_or_si512(k, alphaLanes)), 8),
                            _mm512_srli_epi16(_mm512_mullo_epi16(d16, _mm512_xor_si512(k, _mm512_set1_epi16(0xff))), 8));
}

// As fadeEight, sixteen pixels wide.
template <Alpha K>
PIMKO_AVX512 __m512i fadeSixteen(__m512i s, __m512i fade) {
    if constexpr (K == Alpha::Own) return s;
    const __m512i rgb = _mm512_set1_epi32(0xffffff);
    if constexpr (K == Alpha::Solid) return _mm512_ternarylogic_epi32(_mm512_slli_epi32(fade, 24), s, rgb, 0xf8);
    const __m512i t = _mm512_madd_epi16(_mm512_srli_epi32(s, 24), fade);
    const __m512i a = _mm512_srli_epi32(_mm512_add_epi32(_mm512_add_epi32(t, _mm512_set1_epi32(1)), _mm512_srli_epi32(t, 8)), 8);
    return _mm512_ternarylogic_epi32(_mm512_slli_epi32(a, 24), s, rgb, 0xf8);
}

// The pixels of `live` among the sixteen at src and dst blended; the
// others are neither read nor written.
template <Alpha K>
PIMKO_AVX512 void blendLive(const Uint32* __restrict src, Uint32* __restrict dst, const __mmask16 live, const __m512i fade) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i s = fadeSixteen<K>(_mm512_maskz_loadu_epi32(live, src), fade);
    const __m512i a = _mm512_srli_epi32(s, 24);
    // Lanes left out count as clear: they keep what is there.
    const __mmask16 clear = static_cast<__mmask16>(_mm512_cmpeq_epi32_mask(a, zero) | ~live);
    const __mmask16 opaque = _mm512_mask_cmpeq_epi32_mask(live, a, _mm512_set1_epi32(0xff));
    if (clear == 0xffff) return;
    if ((clear | opaque) == 0xffff) return _mm512_mask_storeu_epi32(dst, opaque, s);
    const __m512i d = _mm512_maskz_loadu_epi32(live, dst);
    const __m512i mixed = _mm512_packus_epi16(blendHalf16(_mm512_unpacklo_epi8(s, zero), _mm512_unpacklo_epi8(d, zero)),
                                              blendHalf16(_mm512_unpackhi_epi8(s, zero), _mm512_unpackhi_epi8(d, zero)));
    _mm512_mask_storeu_epi32(dst, static_cast<__mmask16>(~clear), _mm512_mask_mov_epi32(mixed, opaque, s));
}

// Sixteen pixels at a time, as blendEight's eight, the last few under a
// mask; takes them all.
template <Alpha K>
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl")]] int blendSixteen(const Uint32* __restrict src, Uint32* __restrict dst,
                                                                       const int n, const Uint32 f) {
    const __m512i fade = _mm512_set1_epi32(static_cast<int>(f));
    int i = 0;
    for (; i + 16 <= n; i += 16) blendLive<K>(src + i, dst + i, 0xffff, fade);
    if (i < n) blendLive<K>(src + i, dst + i, static_cast<__mmask16>((1u << (n - i)) - 1), fade);
    return n;
}
#undef PIMKO_AVX512
#pragma GCC diagnostic pop

// Four pixels' alphas taken as K says, as fadeEight's.
template <Alpha K>
inline __m128i fadeFour(__m128i s, __m128i fade) {
    if constexpr (K == Alpha::Own) return s;
    const __m128i rgb = _mm_set1_epi32(0xffffff);
    if constexpr (K == Alpha::Solid) return _mm_or_si128(_mm_and_si128(s, rgb), _mm_slli_epi32(fade, 24));
    const __m128i t = _mm_madd_epi16(_mm_srli_epi32(s, 24), fade);
    const __m128i a = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(t, _mm_set1_epi32(1)), _mm_srli_epi32(t, 8)), 8);
    return _mm_or_si128(_mm_and_si128(s, rgb), _mm_slli_epi32(a, 24));
}

// Four pixels at a time; answers how many it took.
template <Alpha K>
int blendFour(const Uint32* __restrict src, Uint32* __restrict dst, const int n, int i, const Uint32 f) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(0xff), ff = _mm_set1_epi16(0xff);
    const __m128i alphaLanes = _mm_set_epi16(0xff, 0, 0, 0, 0xff, 0, 0, 0), fade = _mm_set1_epi32(static_cast<int>(f));
    for (; i + 4 <= n; i += 4) {
        const __m128i s = fadeFour<K>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), fade);
        const __m128i a = _mm_srli_epi32(s, 24);
        const __m128i clear = _mm_cmpeq_epi32(a, zero), opaque = _mm_cmpeq_epi32(a, full);
        if (_mm_movemask_epi8(clear) == 0xffff) continue;
        if (_mm_movemask_epi8(opaque) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        auto half = [&](__m128i s16, __m128i d16) {
            // Each pixel's alpha in its four lanes.
            const __m128i k = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xff), 0xff);
            return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, _mm_or_si128(k, alphaLanes)), 8),
                                 _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_xor_si128(k, ff)), 8));
        };
        const __m128i mixed = _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                               half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
        const __m128i out = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(clear, opaque), mixed),
                                         _mm_or_si128(_mm_and_si128(clear, d), _mm_and_si128(opaque, s)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    return i;
}
#endif

// A row of a picture blended over the target's, its alpha taken as K
// says, by the kernel the turning takes (each gives the same pixels).
template <Alpha K>
void blendRowAs(const Uint32* __restrict src, Uint32* __restrict dst, const int n, const Uint32 fade) {
    int i = 0;
#if PIMKO_TURN_SSE2
    const turning::Kernel k = kernel();
    if (k == turning::Kernel::Avx512) i = blendSixteen<K>(src, dst, n, fade);
    if (k == turning::Kernel::Avx2) i = blendEight<K>(src, dst, n, fade);
    if (k != turning::Kernel::Portable) i = blendFour<K>(src, dst, n, i, fade);
#endif
    for (; i < n; ++i) dst[i] = blendOver(fadedPixel<K>(src[i], fade), dst[i]);
}

void blendRow(const Uint32* __restrict src, Uint32* __restrict dst, const int n, const Alpha as = Alpha::Own,
              const Uint32 fade = 255) {
    switch (as) {
        case Alpha::Own: return blendRowAs<Alpha::Own>(src, dst, n, fade);
        case Alpha::Faded: return blendRowAs<Alpha::Faded>(src, dst, n, fade);
        case Alpha::Solid: return blendRowAs<Alpha::Solid>(src, dst, n, fade);
    }
}
}  // namespace

bool Renderer::drawTurned(const Texture& info, const Matrix& m, Uint8 alpha, bool linear) {
    const SDL_Surface* src = info.surface();
    if (!src || src->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(src) || m.det() == 0) return false;
    const Rect& local = info.localRect();
    // Only as far as the ink reaches: a disc turns within its own box.
    const Rect cover = info.inkedCover(m);
    if (cover.empty()) return true;
    if (!std::isfinite(cover.x) || !std::isfinite(cover.y) || !std::isfinite(cover.w) || !std::isfinite(cover.h))
        return false;
    const SDL_Rect box{static_cast<int>(std::floor(cover.x)), static_cast<int>(std::floor(cover.y)),
                       static_cast<int>(std::ceil(cover.right()) - std::floor(cover.x)),
                       static_cast<int>(std::ceil(cover.bottom()) - std::floor(cover.y))};
    if (box.w <= 0 || box.h <= 0) return true;
    if (box.w > 16384 || box.h > 16384) return false;
    SDL_Rect clip;
    if (SDL_Surface* dst = alpha == 255 ? directTarget(clip) : nullptr) {
        // Straight into the target, a band of rows at a time: what it
        // turns is what it blends, in the cache still.
        SDL_Rect part;
        if (!SDL_IntersectRect(&box, &clip, &part)) return true;
        SDL_RenderFlush(r_);  // what was drawn before lands first
        constexpr int kBand = 32;
        band_.resize(static_cast<std::size_t>(part.w) * std::min(kBand, part.h));
        RowRuns runs(src, info, local, m, box.x, box.y, box.w, part.x - box.x, part.w, linear);
        for (int y = part.y; y < part.y + part.h; y += kBand) {
            const int rows = std::min(kBand, part.y + part.h - y);
            turnInto(runs, y - box.y, rows, band_.data(), part.w * 4);
            for (int j = 0; j < rows; ++j)
                blendRow(band_.data() + static_cast<std::size_t>(j) * part.w,
                         reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + (y + j) * dst->pitch) + part.x,
                         part.w);
        }
        ++straightDraws_;
        return true;
    }
    // Turned this way already (another rectangle of this frame, or a
    // picture holding still): drawn from that copy.
    ScaledCopy* copy = nullptr;
    for (auto& c : scaled_)
        if (c->turned && c->serial == info.serial() && c->linear == linear && c->tex.valid()) copy = c.get();
    const bool same = copy && copy->m.a == m.a && copy->m.b == m.b && copy->m.c == m.c && copy->m.d == m.d &&
                      copy->m.tx == m.tx && copy->m.ty == m.ty && copy->w == box.w && copy->h == box.h;
    if (!same) {
        if (!copy || copy->roomW < box.w || copy->roomH < box.h) {
            if (copy) {
                scaledBytes_ -= copy->bytes();
                std::erase_if(scaled_, [&](const auto& c) { return c.get() == copy; });
            }
            auto fresh = std::make_unique<ScaledCopy>();
            fresh->serial = info.serial(), fresh->linear = linear, fresh->turned = true;
            fresh->roomW = box.w + box.w / 8 + 1, fresh->roomH = box.h + box.h / 8 + 1;
            SDL_Texture* k = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, fresh->roomW,
                                               fresh->roomH);
            if (!k) return false;
            fresh->tex.set(*this, k);
            scaledBytes_ += fresh->bytes();
            copy = fresh.get();
            scaled_.push_back(std::move(fresh));
        }
        void* pixels = nullptr;
        int pitch = 0;
        const SDL_Rect into{0, 0, box.w, box.h};
        SDL_Texture* k = copy->tex.get(*this);
        if (!k || SDL_LockTexture(k, &into, &pixels, &pitch) != 0) return false;
        RowRuns runs(src, info, local, m, box.x, box.y, box.w, 0, box.w, linear);
        turnInto(runs, 0, box.h, static_cast<Uint32*>(pixels), pitch);
        SDL_UnlockTexture(k);
        copy->m = m, copy->w = box.w, copy->h = box.h;
    }
    copy->used = frame_;
    SDL_Texture* k = copy->tex.get(*this);
    SDL_SetTextureBlendMode(k, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(k, alpha);
    const SDL_Rect from{0, 0, box.w, box.h};
    SDL_RenderCopy(r_, k, &from, &box);
    return true;
}

bool Renderer::scaleStraight(SDL_Texture* t, SDL_Texture* k, int w, int h, bool linear, Uint8 alpha) {
    Uint32 format = 0;
    int tw = 0, th = 0;
    if (SDL_QueryTexture(t, &format, nullptr, &tw, &th) != 0) return false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
    if (alpha < 255) {
        // Faded at its size: each alpha times the fade, over 255, rounded down.
        void* into = nullptr;
        int intoPitch = 0;
        const SDL_Rect room{0, 0, w, h};
        const bool ok = w == tw && h == th && SDL_LockTexture(k, &room, &into, &intoPitch) == 0;
        for (int y = 0; ok && y < h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(pixels) + y * pitch);
            auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(into) + y * intoPitch);
            for (int x = 0; x < w; ++x) out[x] = (row[x] & 0xffffffu) | ((row[x] >> 24) * alpha / 255) << 24;
        }
        if (ok) SDL_UnlockTexture(k);
        SDL_UnlockTexture(t);
        return ok;
    }
    bool ok = false;
    SDL_Surface* into = nullptr;
    const SDL_Rect room{0, 0, w, h};
    if (SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(pixels, tw, th, 32, pitch, format)) {
        if (SDL_LockTextureToSurface(k, &room, &into) == 0) {
            // The software renderer's own scaling (ours is the same, faster), with no blending.
            ok = linear ? stretch(from, into) : SDL_SoftStretch(from, nullptr, into, nullptr) == 0;
            SDL_UnlockTexture(k);
        }
        SDL_FreeSurface(from);
    }
    SDL_UnlockTexture(t);
    return ok;
}

SDL_Surface* Renderer::straightTarget(SDL_Texture* t, bool opaque, SDL_Rect& clip) const {
    SDL_Surface* dst = directTarget(clip);
    if (!dst) return nullptr;
    // The software renderer's streaming textures are surfaces it lets us read.
    Uint32 format = 0;
    int access = 0;
    if (SDL_QueryTexture(t, &format, &access, nullptr, nullptr) != 0 || access != SDL_TEXTUREACCESS_STREAMING) return nullptr;
    if (opaque ? format != dst->format->format : format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
    return dst;
}

bool Renderer::drawStraight(SDL_Texture* t, const SDL_Rect& from, int x, int y, bool opaque, const Texture* info,
                            Uint8 fade) {
    SDL_Rect clip;
    SDL_Surface* dst = straightTarget(t, opaque, clip);
    if (!dst) return false;
    const SDL_Rect to{x, y, from.w, from.h};
    SDL_Rect part;
    if (!SDL_IntersectRect(&to, &clip, &part)) return true;
    const SDL_Rect src{from.x + part.x - x, from.y + part.y - y, part.w, part.h};
    SDL_RenderFlush(r_);  // what was drawn before lands first
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, &src, &pixels, &pitch) != 0) return false;
    // A picture's rows blend only where they have ink: what is clear around
    // it is not even read.
    const auto* inkRows = info && !opaque && static_cast<int>(info->inkRows().size()) == info->pixelHeight() ? &info->inkRows() : nullptr;
    const Alpha as = fade == 255 ? Alpha::Own : opaque ? Alpha::Solid : Alpha::Faded;
    for (int j = 0; j < part.h; ++j) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(pixels) + j * pitch);
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + (part.y + j) * dst->pitch) + part.x;
        if (opaque && fade == 255) {
            std::memcpy(out, row, static_cast<std::size_t>(part.w) * 4);
        } else if (inkRows) {
            const Texture::InkRow ink = (*inkRows)[static_cast<std::size_t>(src.y + j)];
            const int a = std::max(ink.first - src.x, 0), b = std::min(ink.end - src.x, part.w);
            if (b > a) blendRow(row + a, out + a, b - a, as, fade);
        } else {
            blendRow(row, out, part.w, as, fade);
        }
    }
    SDL_UnlockTexture(t);
    ++straightDraws_;
    return true;
}

bool Renderer::scaleInto(SDL_Texture* t, const Texture& info, const SDL_Rect& d, bool opaque, Uint8 fade) {
    SDL_Rect clip;
    SDL_Surface* dst = straightTarget(t, opaque, clip);
    int tw = 0, th = 0;
    if (!dst || SDL_QueryTexture(t, nullptr, nullptr, &tw, &th) != 0) return false;
    SDL_Rect part;
    if (!SDL_IntersectRect(&d, &clip, &part)) return true;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
    if (!stretcher_.begin(pixels, pitch, tw, th, d.w, d.h)) {
        SDL_UnlockTexture(t);
        return false;
    }
    SDL_RenderFlush(r_);  // what was drawn before lands first
    // A scaled pixel weighs only clear ones outside the columns that read
    // its source rows' ink: it would leave the target as it is.
    const auto& ink = info.inkRows();
    const bool inked = !opaque && static_cast<int>(ink.size()) == th;
    const Alpha as = fade == 255 ? Alpha::Own : opaque ? Alpha::Solid : Alpha::Faded;
    line_.resize(static_cast<std::size_t>(part.w));
    for (int y = part.y; y < part.y + part.h; ++y) {
        int a = part.x - d.x, b = a + part.w;
        if (inked) {
            const auto [r0, r1] = stretcher_.sourceRows(y - d.y);
            const Texture::InkRow i0 = ink[static_cast<std::size_t>(r0)], i1 = ink[static_cast<std::size_t>(r1)];
            const bool has0 = i0.end > i0.first, has1 = i1.end > i1.first;
            if (!has0 && !has1) continue;
            const int first = !has0 ? i1.first : !has1 ? i0.first : std::min(i0.first, i1.first);
            const int end = std::max(has0 ? i0.end : 0, has1 ? i1.end : 0);
            const auto [lo, hi] = stretcher_.columnsReading(first, end);
            a = std::max(a, lo), b = std::min(b, hi);
            if (b <= a) continue;
        }
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch) + d.x + a;
        if (opaque && fade == 255) {
            stretcher_.row(y - d.y, a, b - a, out);
        } else {
            stretcher_.row(y - d.y, a, b - a, line_.data());
            blendRow(line_.data(), out, b - a, as, fade);
        }
    }
    SDL_UnlockTexture(t);
    ++straightDraws_;
    return true;
}

std::size_t Renderer::turnedCopies() const {
    return static_cast<std::size_t>(std::count_if(scaled_.begin(), scaled_.end(), [](const auto& c) { return c->turned; }));
}

SDL_Surface* Renderer::directTarget(SDL_Rect& clip) const {
    if (!software_ || !direct_ || SDL_GetRenderTarget(r_)) return nullptr;
    if (!directKnown_) {
        directKnown_ = true;
        directSurface_ = nullptr;
        SDL_Surface* s = surface_;
        if (!s)
            if (SDL_Window* w = SDL_RenderGetWindow(r_)) s = SDL_GetWindowSurface(w);
        // Drawn at another scale (a resized window), SDL maps it.
        float sx = 0, sy = 0;
        SDL_RenderGetScale(r_, &sx, &sy);
        SDL_Rect view;
        SDL_RenderGetViewport(r_, &view);
        if (s && !SDL_MUSTLOCK(s) && s->format->BytesPerPixel == 4 && s->format->Rmask == 0xff0000u &&
            s->format->Gmask == 0xff00u && s->format->Bmask == 0xffu && sx == 1 && sy == 1 && view.x == 0 && view.y == 0)
            directSurface_ = s, directW_ = std::min(view.w, s->w), directH_ = std::min(view.h, s->h);
    }
    if (!directSurface_) return nullptr;
    clip = SDL_Rect{0, 0, directW_, directH_};
    if (SDL_RenderIsClipEnabled(r_)) {
        SDL_Rect c;
        SDL_RenderGetClipRect(r_, &c);
        if (!SDL_IntersectRect(&clip, &c, &clip)) clip = SDL_Rect{0, 0, 0, 0};
    }
    return directSurface_;
}

SDL_FRect Renderer::landing(const Rect& local, const Matrix& m, int tw, int th) {
    SDL_FRect dst{static_cast<float>(m.a * local.x + m.tx), static_cast<float>(m.d * local.y + m.ty),
                  static_cast<float>(m.a * local.w), static_cast<float>(m.d * local.h)};
    // Art is rasterised at the scale it is shown: when the texture is within
    // a pixel of the target, copy it 1:1 on whole pixels. That keeps it
    // sharp, and the software renderer then blits unscaled.
    if (std::abs(dst.w - tw) <= 1.0f && std::abs(dst.h - th) <= 1.0f) {
        dst.x = std::round(dst.x + (dst.w - tw) / 2);
        dst.y = std::round(dst.y + (dst.h - th) / 2);
        dst.w = static_cast<float>(tw);
        dst.h = static_cast<float>(th);
    }
    return dst;
}

void Renderer::setScaleMode(SDL_Texture* t, bool smoothing) {
    bool linear = smoothing || quality_ != "low";
    SDL_SetTextureScaleMode(t, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

SDL_Texture* Renderer::textureOf(Texture& t) {
    SDL_Texture* s = t.sdlTexture(*this);
    if (s && dropsPixels_) t.dropPixels();
    return s;
}

void Renderer::drawTexture(Texture& t, const Matrix& m, double alpha, bool smoothing) {
    drawTexture(textureOf(t), t.localRect(), m, alpha, smoothing, &t);
}

void Renderer::drawTexture(SDL_Texture* t, const Rect& local, const Matrix& m, double alpha, bool smoothing,
                           const Texture* info) {
    if (!t || local.empty() || alpha <= 0) return;
    Uint8 a = alphaByte(alpha);
    SDL_SetTextureAlphaMod(t, a);
    // Blending an opaque picture changes nothing, and costs.
    SDL_SetTextureBlendMode(t, info && info->opaque() && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    setScaleMode(t, smoothing);
    ++drawCalls_;
    if (m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0) {
        int tw = 0, th = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        SDL_FRect dst = landing(local, m, tw, th);
        // Where the target's pixels are at hand, a faded picture is blended
        // straight, faded as it goes. Elsewhere a small one (a star at rest)
        // is faded once into a copy: the software renderer's faded blend is
        // its slowest.
        SDL_Rect clip;
        const bool direct = software_ && info && directTarget(clip);
        const bool small = software_ && info && a < 255 && tw * th <= kFadedMost;
        if (dst.w == tw && dst.h == th) {
            const bool opaque = info && info->opaque();
            const bool straight = direct && straightTarget(t, opaque, clip);
            if (small && !straight) {
                if (SDL_Texture* k = scaledCopy(*info, t, tw, th, smoothing || quality_ != "low", a)) {
                    if (drawStraight(k, SDL_Rect{0, 0, tw, th}, static_cast<int>(dst.x), static_cast<int>(dst.y), false))
                        return;
                    SDL_SetTextureAlphaMod(k, 255);
                    SDL_SetTextureBlendMode(k, SDL_BLENDMODE_BLEND);
                    const SDL_Rect from{0, 0, tw, th};
                    SDL_RenderCopyF(r_, k, &from, &dst);
                    return;
                }
            }
            if (info && info->sparse() && info->pixelWidth() == tw && info->pixelHeight() == th) {
                for (const SDL_Rect& p : info->pieces()) {
                    SDL_FRect d{dst.x + p.x, dst.y + p.y, static_cast<float>(p.w), static_cast<float>(p.h)};
                    if (!shows(Rect{d.x, d.y, d.w, d.h})) continue;
                    if (straight && drawStraight(t, p, static_cast<int>(d.x), static_cast<int>(d.y), opaque, info, a)) continue;
                    SDL_RenderCopyF(r_, t, &p, &d);
                }
                return;
            }
            if (straight && drawStraight(t, SDL_Rect{0, 0, tw, th}, static_cast<int>(dst.x), static_cast<int>(dst.y), opaque,
                                         info && info->pixelWidth() == tw && info->pixelHeight() == th ? info : nullptr, a))
                return;
        }
        // Where the software renderer would put it: whole pixels, cut towards zero.
        SDL_Rect d{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w), static_cast<int>(dst.h)};
        if (software_ && info && (d.w != tw || d.h != th)) {
            if (d.w <= 0 || d.h <= 0) return;
            // Where the target is at hand, a picture whose scale moves is
            // scaled as it lands: only the rows and columns that show are
            // made, and no copy is kept that the next frame would not use.
            const bool linear = smoothing || quality_ != "low";
            if (direct && linear && !holdsScaled(*info, d.w, d.h) && scaleInto(t, *info, d, info->opaque(), a)) return;
            const bool fades = small && !direct;
            // Drawn straight, the copy is made at full alpha and faded as it
            // is blended: a glint does not make it anew.
            if (SDL_Texture* k = scaledCopy(*info, t, d.w, d.h, smoothing || quality_ != "low", fades ? a : 255)) {
                if ((direct || fades || a == 255) &&
                    drawStraight(k, SDL_Rect{0, 0, d.w, d.h}, d.x, d.y, info->opaque() && !fades, nullptr, fades ? 255 : a))
                    return;
                SDL_SetTextureAlphaMod(k, fades ? 255 : a);
                SDL_SetTextureBlendMode(k, info->opaque() && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                const SDL_Rect from{0, 0, d.w, d.h};
                SDL_RenderCopy(r_, k, &from, &d);
                return;
            }
        }
        SDL_RenderCopyF(r_, t, nullptr, &dst);
        return;
    }
    double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (software_ && info && info->keepsPixels() && drawTurned(*info, m, a, smoothing || quality_ != "low")) return;
    if (m.orthogonal()) {
        // Rotation and scale, possibly mirrored: SDL rotates about the centre.
        Point centre = m.apply(Point{local.x + local.w / 2, local.y + local.h / 2});
        double w = local.w * sx, h = local.h * sy;
        SDL_FRect dst{static_cast<float>(centre.x - w / 2), static_cast<float>(centre.y - h / 2),
                      static_cast<float>(w), static_cast<float>(h)};
        bool mirrored = m.det() < 0;
        double angle = std::atan2(m.b, m.a) * 180.0 / M_PI;
        SDL_RenderCopyExF(r_, t, nullptr, &dst, angle, nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return;
    }
    SDL_Color c{255, 255, 255, alphaByte(alpha)};
    Point p0 = m.apply(Point{local.x, local.y}), p1 = m.apply(Point{local.right(), local.y});
    Point p2 = m.apply(Point{local.right(), local.bottom()}), p3 = m.apply(Point{local.x, local.bottom()});
    SDL_Vertex v[4] = {vertex(p0, c, 0, 0), vertex(p1, c, 1, 0), vertex(p2, c, 1, 1), vertex(p3, c, 0, 1)};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r_, t, v, 4, idx, 6);
}

void Renderer::drawTextureThroughPolygon(SDL_Texture* t, const Rect& local, const Matrix& m,
                                         const std::vector<Point>& polygon, double alpha) {
    if (!t || local.empty() || polygon.size() < 3 || alpha <= 0) return;
    SDL_Color c{255, 255, 255, alphaByte(alpha)};
    std::vector<SDL_Vertex> verts;
    // Each fan triangle is clipped to the texture's square on its own: the
    // software renderer refuses texture coordinates outside 0..1.
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
        auto piece = clipToRect({polygon[0], polygon[i], polygon[i + 1]}, local);
        for (std::size_t k = 1; k + 1 < piece.size(); ++k) {
            for (Point p : {piece[0], piece[k], piece[k + 1]}) {
                float u = static_cast<float>(std::clamp((p.x - local.x) / local.w, 0.0, 1.0));
                float v = static_cast<float>(std::clamp((p.y - local.y) / local.h, 0.0, 1.0));
                verts.push_back(vertex(m.apply(p), c, u, v));
            }
        }
    }
    if (verts.empty()) return;
    setScaleMode(t, true);
    SDL_SetTextureAlphaMod(t, 255);
    ++drawCalls_;
    SDL_RenderGeometry(r_, t, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
}

void Renderer::fillPolygon(const std::vector<Point>& pts, SDL_Color c, double alpha) {
    if (pts.size() < 3 || alpha <= 0) return;
    c.a = alphaByte(alpha * c.a / 255.0);
    std::vector<SDL_Vertex> verts;
    verts.reserve((pts.size() - 2) * 3);
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        verts.push_back(vertex(pts[0], c));
        verts.push_back(vertex(pts[i], c));
        verts.push_back(vertex(pts[i + 1], c));
    }
    // Untextured geometry takes the renderer's draw blend mode.
    SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    ++drawCalls_;
    SDL_RenderGeometry(r_, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
}

void Renderer::fillTriangles(const std::vector<Point>& tris, SDL_Color c, double alpha) {
    if (tris.size() < 3 || alpha <= 0) return;
    c.a = alphaByte(alpha * c.a / 255.0);
    std::vector<SDL_Vertex> verts;
    verts.reserve(tris.size());
    for (auto& p : tris) verts.push_back(vertex(p, c));
    // Untextured geometry takes the renderer's draw blend mode.
    SDL_SetRenderDrawBlendMode(r_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    ++drawCalls_;
    SDL_RenderGeometry(r_, nullptr, verts.data(), static_cast<int>(verts.size() / 3 * 3), nullptr, 0);
}

void Renderer::fillRect(const Rect& d, SDL_Color c, double alpha) {
    if (alpha <= 0 || d.empty()) return;
    Uint8 a = alphaByte(alpha * c.a / 255.0);
    SDL_SetRenderDrawBlendMode(r_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, a);
    SDL_FRect fr{static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.w), static_cast<float>(d.h)};
    ++drawCalls_;
    SDL_RenderFillRectF(r_, &fr);
}

}  // namespace platform
