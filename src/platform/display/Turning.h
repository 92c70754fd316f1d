#pragma once
// The loop that samples a turned picture, one row at a time. The renderer
// takes the fastest one the processor has; the others give the same pixels,
// bit for bit, and are there to be compared.
#include <SDL.h>

#include <cstdint>

namespace platform {
class Texture;
struct Matrix;
}  // namespace platform

namespace platform::turning {

enum class Kernel {
    Portable,  // plain C++, on every processor
    Sse2,      // four samples at a time
    Avx2,      // eight at a time
    Avx512,    // sixteen at a time, and so the blend and the scaling
};

bool available(Kernel k);
Kernel chosen();
// Until told otherwise; false (and nothing changed) when the processor
// lacks it.
bool choose(Kernel k);

// n samples of `picture` (ARGB8888) from (U, V) on by (dU, dV), in its
// pixels in 16.16 fixed point, each between its four nearest pixels
// (`linear`) or at the nearest; what lies outside `ink` is transparent.
void sampleRow(const SDL_Surface& picture, const SDL_Rect& ink, bool linear, std::int32_t U, std::int32_t V,
               std::int32_t dU, std::int32_t dV, Uint32* out, int n);

// Of n such samples, the stretch [first, end) whose four neighbours all lie
// in `ink` (first = end = n when none do).
struct Stretch {
    int first, end;
};
Stretch insideStretch(const SDL_Rect& ink, std::int32_t U, std::int32_t V, std::int32_t dU, std::int32_t dV, int n);

// A row of a picture turned through m into a box: the columns [first, end)
// whose samples may reach its ink (the others are transparent), and the
// sample at the box's first column, in the picture's pixels in 16.16 fixed
// point (column i's is i steps on from it).
struct Run {
    int first, end;
    std::int64_t U, V;
};
// Rows y0 .. y0 + h of the w-wide box at (x0, y0) of a picture that keeps
// its pixels (ARGB8888) turned through m, columns cx .. cx + cw of it, into
// out[0 .. h).
void rowRuns(const Texture& picture, const Matrix& m, int x0, int y0, int w, int h, int cx, int cw, bool linear,
             Run* out);
// Those rows turned into `out` (cw pixels a row, `pitch` bytes apart), as
// the renderer turns them.
void turnRows(const Texture& picture, const Matrix& m, int x0, int y0, int w, int h, int cx, int cw, bool linear,
              Uint32* out, int pitch);

}  // namespace platform::turning
