#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace resize {

// Eight unsigned 16-bit lanes (a pixel's channels in the low four) with the operators the SIMD
// filter rules use; products and sums wrap at 16 bits, which the rules never reach.
struct Lanes {
    __m128i v;
    Lanes() = default;
    explicit Lanes(__m128i x) : v(x) {}
    explicit Lanes(int c) : v(_mm_set1_epi16(static_cast<short>(c))) {}
    friend Lanes operator+(Lanes a, Lanes b) { return Lanes(_mm_add_epi16(a.v, b.v)); }
    friend Lanes operator-(Lanes a, Lanes b) { return Lanes(_mm_sub_epi16(a.v, b.v)); }
    friend Lanes operator*(Lanes a, Lanes b) { return Lanes(_mm_mullo_epi16(a.v, b.v)); }
    friend Lanes operator>>(Lanes a, int n) { return Lanes(_mm_srli_epi16(a.v, n)); }
};

} // namespace resize
#endif
