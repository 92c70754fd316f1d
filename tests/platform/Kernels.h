#pragma once
// The loops a test holds to one another: every kernel, the one chosen put
// back when the test is done, and their names for messages.
#include "platform/display/Turning.h"

namespace platform::kernels {

inline constexpr turning::Kernel all[] = {turning::Kernel::Portable, turning::Kernel::Sse2, turning::Kernel::Avx2,
                                          turning::Kernel::Avx512};

class Kept {
public:
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept() { turning::choose(was_); }

private:
    turning::Kernel was_ = turning::chosen();
};

inline const char* name(turning::Kernel k) {
    switch (k) {
        case turning::Kernel::Portable: return "portable";
        case turning::Kernel::Sse2: return "SSE2";
        case turning::Kernel::Avx2: return "AVX2";
        case turning::Kernel::Avx512: return "AVX-512";
    }
    return "?";
}

}  // namespace platform::kernels
