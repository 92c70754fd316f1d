#pragma once
// The loop that samples a turned picture, one row at a time. The renderer
// takes the fastest one the processor has; the others give the same pixels,
// bit for bit, and are there to be compared.
#include <SDL.h>

#include <cstdint>

namespace platform::turning {

enum class Kernel {
    Portable,  // plain C++, on every processor
    Sse2,      // four samples at a time
    Avx2,      // eight at a time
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

}  // namespace platform::turning
