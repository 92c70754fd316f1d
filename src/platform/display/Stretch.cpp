#include "platform/display/Stretch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/display/Turning.h"

// The vector loops: x86-64's, not the web's emulation of them.
#if defined(__SSE2__) && defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define PIMKO_STRETCH_SSE2 1
#include <immintrin.h>
#else
#define PIMKO_STRETCH_SSE2 0
#endif

namespace platform {

namespace {

// Weights in 128ths, as SDL's: two rows weighed stay below 32768, signed
// 16 bits for the multiply-adds.
constexpr int kOne = 128;

// Where the pixels of one side of the destination read, as SDL reckons it:
// a start and a step in 16.16 fixed point, and how many pixels at each end
// fall outside the source's outer pixel centres and take the edge pixel.
struct Side {
    std::int64_t start, step;
    int before = 0, after = 0;
    int n;
    Side(int src, int dst) : n(dst) {
        step = (static_cast<std::uint32_t>(src) << 16) / static_cast<std::uint32_t>(dst);
        // The first centre, (step + 1) / 2 (rounded as pixman does), less
        // half a pixel.
        start = ((step * 0x8000 + 0x8000) >> 16) - 0x8000;
        for (int i = 0; i < dst; ++i) {
            const std::int64_t at = start + i * step;
            if (at < 0)
                ++before;
            else if ((at >> 16) > src - 2)
                ++after;
        }
    }
    // Pixel i's first source pixel, and the second's weight in 128ths; the
    // ends take the edge pixel whole (the second, past it, weighs nothing).
    void at(int i, int last, int& index, int& frac) const {
        if (i < before) {
            index = 0, frac = 0;
        } else if (i >= n - after) {
            index = last, frac = 0;
        } else {
            const std::int64_t a = start + i * step;
            index = static_cast<int>(a >> 16), frac = static_cast<int>(a >> 9) & (kOne - 1);
        }
    }
};

// Kept from call to call: each destination column's source pixel (in lanes
// of `rows`, four a pixel) and its weights as a multiply-add pair, and the
// two source rows weighed, in 16 bits a byte, with a pixel to spare past
// the right edge (never weighed, but read beside the edge pixel).
struct Scratch {
    std::vector<std::int32_t> at;
    std::vector<std::uint32_t> weight;
    std::vector<std::uint16_t> rows;
    // The sixteen-wide loops keep the weighed rows a plane a byte, `plane`
    // lanes apart (0 when the rows are as above), so that a pixel and the
    // next sit side by side as a multiply-add pair. Each sixteen columns
    // read their pixels at once from each plane: the first of them, the
    // pair each column picks from those, and their weights, the last column
    // standing in past the end.
    int plane = 0;
    std::vector<std::int32_t> spanAt;
    std::vector<std::uint16_t> spanPick;
    std::vector<std::uint32_t> spanWeight;
};

// What one read of a plane holds: 32 lanes.
constexpr int kRead = 32;

void weighRowsPortable(const Uint8* __restrict r0, const Uint8* __restrict r1, int fh, std::uint16_t* __restrict v,
                       int bytes, int i) {
    const int f0 = kOne - fh;
    for (; i < bytes; ++i) v[i] = static_cast<std::uint16_t>(r0[i] * f0 + r1[i] * fh);
}

// Each column between its two weighed source pixels: bytes 0 and 2 of
// each side at once in the halves of 64 bits, then 1 and 3 (no sum passes
// 22 bits). Whichever the byte order, a byte's lane lands where it came
// from.
void weighColumnsPortable(const std::uint16_t* __restrict v, const std::int32_t* __restrict at,
                          const std::uint32_t* __restrict weight, Uint32* __restrict out, int n, int i) {
    constexpr std::uint64_t kLanes = 0x0000ffff0000ffffull, kBytes = 0x000000ff000000ffull;
    for (; i < n; ++i) {
        std::uint64_t a, b;
        std::memcpy(&a, v + at[i], 8);
        std::memcpy(&b, v + at[i] + 4, 8);
        const std::uint64_t f0 = weight[i] & 0xffff, f1 = weight[i] >> 16;
        const std::uint64_t even = (((a & kLanes) * f0 + (b & kLanes) * f1) >> 14) & kBytes;
        const std::uint64_t odd = ((((a >> 16) & kLanes) * f0 + ((b >> 16) & kLanes) * f1) >> 14) & kBytes;
        const auto pixel = static_cast<Uint32>(even | even >> 16 | odd << 8 | odd >> 8);
        std::memcpy(out + i, &pixel, 4);
    }
}

#if PIMKO_STRETCH_SSE2
int weighRowsSse2(const Uint8* __restrict r0, const Uint8* __restrict r1, int fh, std::uint16_t* __restrict v, int bytes) {
    const __m128i zero = _mm_setzero_si128(), k0 = _mm_set1_epi16(static_cast<short>(kOne - fh)),
                  k1 = _mm_set1_epi16(static_cast<short>(fh));
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i));
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), k0),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), k1));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), k0),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), k1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i + 8), hi);
    }
    return i;
}

// Four columns a step: each column's two pixels, byte beside byte, weighed
// in one multiply-add.
int weighColumnsSse2(const std::uint16_t* __restrict v, const std::int32_t* __restrict at,
                     const std::uint32_t* __restrict weight, Uint32* __restrict out, int n, int i) {
    auto column = [&](int k, __m128i w) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + at[k]));
        return _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(p, _mm_srli_si128(p, 8)), w), 14);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + i));
        const __m128i c0 = column(i, _mm_shuffle_epi32(w, 0x00)), c1 = column(i + 1, _mm_shuffle_epi32(w, 0x55));
        const __m128i c2 = column(i + 2, _mm_shuffle_epi32(w, 0xaa)), c3 = column(i + 3, _mm_shuffle_epi32(w, 0xff));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3)));
    }
    return i;
}

#define PIMKO_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

[[gnu::target("avx2")]] int weighRowsAvx2(const Uint8* __restrict r0, const Uint8* __restrict r1, int fh,
                                          std::uint16_t* __restrict v, int bytes) {
    const __m256i k0 = _mm256_set1_epi16(static_cast<short>(kOne - fh)), k1 = _mm256_set1_epi16(static_cast<short>(fh));
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        for (int h = 0; h < 32; h += 16) {
            const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + i + h)));
            const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + i + h)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + i + h),
                                _mm256_add_epi16(_mm256_mullo_epi16(a, k0), _mm256_mullo_epi16(b, k1)));
        }
    }
    return i;
}

// Columns k and k + 4 of the step, one a half: their pixels byte beside
// byte, weighed by their own pair of weights.
template <int K>
PIMKO_AVX2 __m256i columnsAvx2(const std::uint16_t* v, const std::int32_t* at, __m256i w, __m256i byteBeside) {
    const __m256i p = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + at[K]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + at[K + 4])), 1);
    return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(p, byteBeside), _mm256_shuffle_epi32(w, K * 0x55)), 14);
}

// Eight columns a step: 0 to 3 in the low halves, 4 to 7 in the high, so
// that packing leaves them in order.
[[gnu::target("avx2")]] int weighColumnsAvx2(const std::uint16_t* __restrict v, const std::int32_t* __restrict at,
                                             const std::uint32_t* __restrict weight, Uint32* __restrict out, int n) {
    const __m256i byteBeside =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + i));
        const std::int32_t* a = at + i;
        const __m256i c0 = columnsAvx2<0>(v, a, w, byteBeside), c1 = columnsAvx2<1>(v, a, w, byteBeside);
        const __m256i c2 = columnsAvx2<2>(v, a, w, byteBeside), c3 = columnsAvx2<3>(v, a, w, byteBeside);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_packus_epi16(_mm256_packs_epi32(c0, c1), _mm256_packs_epi32(c2, c3)));
    }
    return i;
}

// GCC 12's AVX-512 intrinsics start some results from an undefined vector
// and warn of it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define PIMKO_AVX512 [[gnu::target("avx512f,avx512bw,avx512dq,avx512vl")]]
#define PIMKO_AVX512_INLINE [[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::always_inline]] inline

// Sixteen pixels of the two rows, a and b, weighed by k into the planes.
PIMKO_AVX512_INLINE void weighRows16(__m512i a, __m512i b, __m512i k, __m512i planes01, __m512i planes23,
                                     std::uint16_t* v, int plane) {
    const __m512i lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), k);
    const __m512i hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), k);
    const __m512i p01 = _mm512_permutex2var_epi16(lo, planes01, hi), p23 = _mm512_permutex2var_epi16(lo, planes23, hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), _mm512_castsi512_si256(p01));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + plane), _mm512_extracti64x4_epi64(p01, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + 2 * plane), _mm512_castsi512_si256(p23));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + 3 * plane), _mm512_extracti64x4_epi64(p23, 1));
}

// Sixteen pixels a step: the two rows' bytes side by side weighed in one
// multiply-add of bytes (the sum stays below 32768), then each byte into
// its plane. A row weighs 128 as 64 and 64 with itself, 128 passing a
// signed byte. The last step's loads are masked to the row (masking them
// all costs twice the time where the rows are not in the cache) and fill
// the planes to the sixteen with 0.
PIMKO_AVX512 void weighRowsAvx512(const Uint8* __restrict r0, const Uint8* r1, int fh, std::uint16_t* __restrict v,
                                  int w, int plane) {
    if (fh == 0) r1 = r0;
    const int f0 = fh ? kOne - fh : kOne / 2, f1 = fh ? fh : kOne / 2;
    const __m512i k = _mm512_set1_epi16(static_cast<short>(f1 << 8 | f0));
    // Where pixel p's byte c lands of the 64 lanes the multiply-adds give:
    // each 16-byte quarter's first two pixels in the first, the rest in the
    // second.
    static constexpr auto planes = [] {
        std::array<std::uint16_t, 64> at{};
        for (int c = 0; c < 4; ++c)
            for (int p = 0; p < 16; ++p)
                at[static_cast<std::size_t>(16 * c + p)] =
                    static_cast<std::uint16_t>((p % 4 < 2 ? 0 : 32) + 8 * (p / 4) + 4 * (p % 2) + c);
        return at;
    }();
    const __m512i planes01 = _mm512_loadu_si512(planes.data()), planes23 = _mm512_loadu_si512(planes.data() + 32);
    int x = 0;
    for (; x + 16 <= w; x += 16)
        weighRows16(_mm512_loadu_si512(r0 + 4 * x), _mm512_loadu_si512(r1 + 4 * x), k, planes01, planes23, v + x, plane);
    if (x < w) {
        const __mmask64 m = (__mmask64{1} << (4 * (w - x))) - 1;
        weighRows16(_mm512_maskz_loadu_epi8(m, r0 + 4 * x), _mm512_maskz_loadu_epi8(m, r1 + 4 * x), k, planes01, planes23,
                    v + x, plane);
    }
}

PIMKO_AVX512_INLINE __m512i weighPlane(const std::uint16_t* p, __m512i pairs, __m512i w) {
    return _mm512_madd_epi16(_mm512_permutexvar_epi16(pairs, _mm512_loadu_si512(p)), w);
}

// Sixteen columns a step: a read of each plane, the pairs picked from it,
// each byte weighed in one multiply-add (22 bits at most) and the four put
// together. The last step's columns past n are masked.
PIMKO_AVX512 void weighColumnsAvx512(const std::uint16_t* __restrict v, int plane, const std::int32_t* __restrict spanAt,
                                     const std::uint16_t* __restrict pick, const std::uint32_t* __restrict weight,
                                     Uint32* __restrict out, int n) {
    const __m512i byte1 = _mm512_set1_epi32(0xff00), byte2 = _mm512_set1_epi32(0xff0000),
                  byte3 = _mm512_set1_epi32(static_cast<int>(0xff000000u));
    for (int i = 0, g = 0; i < n; i += 16, ++g) {
        const std::uint16_t* p = v + spanAt[g];
        const __m512i pairs = _mm512_loadu_si512(pick + 32 * g), w = _mm512_loadu_si512(weight + 16 * g);
        // Each byte's sum shifted down 14 into its place; a | (b & c).
        __m512i pixel = _mm512_srli_epi32(weighPlane(p, pairs, w), 14);
        pixel = _mm512_ternarylogic_epi32(pixel, _mm512_srli_epi32(weighPlane(p + plane, pairs, w), 6), byte1, 0xf8);
        pixel = _mm512_ternarylogic_epi32(pixel, _mm512_slli_epi32(weighPlane(p + 2 * plane, pairs, w), 2), byte2, 0xf8);
        pixel = _mm512_ternarylogic_epi32(pixel, _mm512_slli_epi32(weighPlane(p + 3 * plane, pairs, w), 10), byte3, 0xf8);
        if (n - i >= 16)
            _mm512_storeu_si512(out + i, pixel);
        else
            _mm512_mask_storeu_epi32(out + i, static_cast<__mmask16>((1u << (n - i)) - 1), pixel);
    }
}
#pragma GCC diagnostic pop
#endif

// The sixteen-wide loops' columns, or none (and false) when sixteen of them
// spread over more pixels than one read holds (shrinking by half or more).
bool spans(Scratch& s, int n) {
    const int spans = (n + 15) / 16;
    s.spanAt.resize(static_cast<std::size_t>(spans));
    s.spanPick.resize(static_cast<std::size_t>(spans) * kRead);
    s.spanWeight.resize(static_cast<std::size_t>(spans) * 16);
    for (int g = 0; g < spans; ++g) {
        const std::int32_t first = s.at[static_cast<std::size_t>(std::min(16 * g, n - 1))] / 4;
        s.spanAt[static_cast<std::size_t>(g)] = first;
        for (int j = 0; j < 16; ++j) {
            const auto c = static_cast<std::size_t>(std::min(16 * g + j, n - 1));
            const std::int32_t from = s.at[c] / 4 - first;
            if (from + 1 >= kRead) return false;
            const auto lane = static_cast<std::size_t>(16 * g + j);
            s.spanPick[2 * lane] = static_cast<std::uint16_t>(from);
            s.spanPick[2 * lane + 1] = static_cast<std::uint16_t>(from + 1);
            s.spanWeight[lane] = s.weight[c];
        }
    }
    return true;
}

void weighRows(turning::Kernel k, const Scratch& s, const Uint8* r0, const Uint8* r1, int fh, std::uint16_t* v, int w) {
    const int bytes = 4 * w;
    int i = 0;
#if PIMKO_STRETCH_SSE2
    if (s.plane) return weighRowsAvx512(r0, r1, fh, v, w, s.plane);
    if (k == turning::Kernel::Avx2 || k == turning::Kernel::Avx512) i = weighRowsAvx2(r0, r1, fh, v, bytes);
    if (k == turning::Kernel::Sse2) i = weighRowsSse2(r0, r1, fh, v, bytes);
#else
    (void)k, (void)s;
#endif
    weighRowsPortable(r0, r1, fh, v, bytes, i);
}

// Columns first .. first + n - 1 (first a multiple of sixteen for the
// sixteen-wide loop).
void weighColumns(turning::Kernel k, const Scratch& s, int first, Uint32* out, int n) {
    const std::uint16_t* v = s.rows.data();
    const std::int32_t* at = s.at.data() + first;
    const std::uint32_t* weight = s.weight.data() + first;
    int i = 0;
#if PIMKO_STRETCH_SSE2
    if (s.plane)
        return weighColumnsAvx512(v, s.plane, s.spanAt.data() + first / 16, s.spanPick.data() + 2 * first,
                                  s.spanWeight.data() + first, out, n);
    if (k == turning::Kernel::Avx2 || k == turning::Kernel::Avx512) i = weighColumnsAvx2(v, at, weight, out, n);
    if (k != turning::Kernel::Portable) i = weighColumnsSse2(v, at, weight, out, n, i);
#else
    (void)k;
#endif
    weighColumnsPortable(v, at, weight, out, n, i);
}

}  // namespace

struct Stretcher::Work {
    Scratch s;
    turning::Kernel k = turning::Kernel::Portable;
    Side across{1, 1}, down{1, 1};
    const Uint8* src = nullptr;
    int pitch = 0, sw = 0, sh = 0, dw = 0, dh = 0;
    // The source row pair last weighed, and the columns weighed of it.
    int row = -1, frac = -1, from = 0, to = 0;
    std::vector<Uint32> line;
    // Each source column's first destination column that reads it or one
    // past it, and one more for past the last.
    std::vector<int> firstReading;
};

Stretcher::Stretcher() : w_(std::make_unique<Work>()) {}
Stretcher::~Stretcher() = default;

bool Stretcher::begin(const void* pixels, int pitch, int sw, int sh, int dw, int dh) {
    if (dw <= 0 || dh <= 0) return SDL_SetError("stretch: nothing to fill"), false;
    if (sw <= 0 || sh <= 0) return SDL_SetError("stretch: an empty picture onto %dx%d", dw, dh), false;
    if (sw > SDL_MAX_UINT16 || sh > SDL_MAX_UINT16 || dw > SDL_MAX_UINT16 || dh > SDL_MAX_UINT16)
        return SDL_SetError("stretch: %dx%d onto %dx%d is too large to scale", sw, sh, dw, dh), false;
    Work& w = *w_;
    Scratch& s = w.s;
    w.row = w.frac = -1;
    // The pieces of one picture at one size: the same columns and weights.
    if (w.src == pixels && w.pitch == pitch && w.sw == sw && w.sh == sh && w.dw == dw && w.dh == dh &&
        w.k == turning::chosen())
        return true;
    w.k = turning::chosen();
    w.src = static_cast<const Uint8*>(pixels), w.pitch = pitch;
    w.sw = sw, w.sh = sh, w.dw = dw, w.dh = dh;
    w.across = Side(sw, dw), w.down = Side(sh, dh);
    s.at.resize(static_cast<std::size_t>(dw));
    s.weight.resize(static_cast<std::size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        int index = 0, frac = 0;
        w.across.at(x, sw - 1, index, frac);
        s.at[static_cast<std::size_t>(x)] = 4 * index;
        s.weight[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(frac) << 16 | static_cast<std::uint32_t>(kOne - frac);
    }
    // Indices only grow from column to column.
    w.firstReading.assign(static_cast<std::size_t>(sw) + 1, dw);
    for (int x = 0, c = 0; x < dw; ++x)
        for (; c <= s.at[static_cast<std::size_t>(x)] / 4; ++c) w.firstReading[static_cast<std::size_t>(c)] = x;
    // A plane holds the row, the sixteen's last step and the last read.
    s.plane = PIMKO_STRETCH_SSE2 && w.k == turning::Kernel::Avx512 && spans(s, dw) ? (sw + 15) / 16 * 16 + kRead : 0;
    if (s.plane) {
        s.rows.assign(4 * static_cast<std::size_t>(s.plane), 0);
    } else {
        const int bytes = 4 * sw;
        s.rows.resize(static_cast<std::size_t>(bytes) + 4);
        for (int i = bytes; i < bytes + 4; ++i) s.rows[static_cast<std::size_t>(i)] = 0;
    }
    return true;
}

std::pair<int, int> Stretcher::sourceRows(int y) const {
    int row = 0, frac = 0;
    w_->down.at(y, w_->sh - 1, row, frac);
    return {row, frac ? row + 1 : row};
}

std::pair<int, int> Stretcher::columnsReading(int first, int end) const {
    // A column reads its source pixel and the next.
    const auto& f = w_->firstReading;
    const int sw = w_->sw;
    return {f[static_cast<std::size_t>(std::clamp(first - 1, 0, sw))], f[static_cast<std::size_t>(std::clamp(end, 0, sw))]};
}

void Stretcher::row(int y, int x0, int n, Uint32* out) {
    if (n <= 0) return;
    Work& w = *w_;
    Scratch& s = w.s;
    int row = 0, frac = 0;
    w.down.at(y, w.sh - 1, row, frac);
    // The sixteen-wide loop makes whole sixteens of columns.
    int a = x0, b = x0 + n;
    if (s.plane) a = a / 16 * 16, b = std::min(w.dw, (b + 15) / 16 * 16);
    // The source columns those weigh: each its pixel and the next.
    const int from = s.at[static_cast<std::size_t>(a)] / 4;
    const int to = std::min(w.sw, s.at[static_cast<std::size_t>(b - 1)] / 4 + 2);
    // Rows by the same pair and weights (the edge's) weigh alike.
    if (row != w.row || frac != w.frac || from < w.from || to > w.to) {
        const Uint8* r0 = w.src + static_cast<std::ptrdiff_t>(row) * w.pitch;
        const Uint8* r1 = frac ? r0 + w.pitch : r0;
        weighRows(w.k, s, r0 + 4 * from, r1 + 4 * from, frac, s.rows.data() + (s.plane ? from : 4 * from), to - from);
        w.row = row, w.frac = frac, w.from = from, w.to = to;
    }
    if (a == x0 && b == x0 + n) return weighColumns(w.k, s, a, out, n);
    w.line.resize(static_cast<std::size_t>(b - a));
    weighColumns(w.k, s, a, w.line.data(), b - a);
    std::memcpy(out, w.line.data() + (x0 - a), static_cast<std::size_t>(n) * 4);
}

bool stretch(SDL_Surface* from, SDL_Surface* into) {
    if (!from || !into) return SDL_SetError("stretch: no surface"), false;
    if (from->format->format != into->format->format) return SDL_SetError("stretch: the surfaces' formats differ"), false;
    if (from->format->BytesPerPixel != 4 || from->format->format == SDL_PIXELFORMAT_ARGB2101010)
        return SDL_SetError("stretch: %s is not four bytes of a byte each",
                            SDL_GetPixelFormatName(from->format->format)),
               false;
    const int sw = from->w, sh = from->h, dw = into->w, dh = into->h;
    if (dw <= 0 || dh <= 0) return true;
    const bool lockFrom = SDL_MUSTLOCK(from), lockInto = SDL_MUSTLOCK(into);
    if (lockFrom && SDL_LockSurface(from) != 0) return false;
    if (lockInto && SDL_LockSurface(into) != 0) {
        if (lockFrom) SDL_UnlockSurface(from);
        return false;
    }
    thread_local Stretcher rows;
    const bool ok = rows.begin(from->pixels, from->pitch, sw, sh, dw, dh);
    for (int y = 0; ok && y < dh; ++y)
        rows.row(y, 0, dw, reinterpret_cast<Uint32*>(static_cast<Uint8*>(into->pixels) + static_cast<std::ptrdiff_t>(y) * into->pitch));
    if (lockInto) SDL_UnlockSurface(into);
    if (lockFrom) SDL_UnlockSurface(from);
    return ok;
}

}  // namespace platform
