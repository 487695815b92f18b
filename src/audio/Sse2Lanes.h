#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

// Lane helpers shared by the SSE2 audio loops. Internal to the audio library.
namespace sse2_lanes {

inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
// Swaps the two bytes of every 16-bit lane.
inline __m128i swap16(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
// Reverses the four bytes of every 32-bit lane.
inline __m128i swap32(__m128i v) {
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    return swap16(v);
}
// NaN lanes become 0.0; the rest is limited to [lo, hi] and truncated toward zero.
inline __m128i clampTruncate(__m128 x, __m128 lo, __m128 hi) {
    x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, lo), hi));
}

} // namespace sse2_lanes
#endif
