/*
 * Adds one buffer of signed 16-bit samples into another in place, optionally scaling the sum by 2
 * or 4, with saturation instead of wraparound. Each scale has a scalar and, where SSE2 is compiled
 * in, a vector form built from shared templates, and the dispatching entry points choose between
 * them on first use. Both forms must give identical results, since callers cannot tell which one
 * ran.
 */
#include "ImageProcessing/Int16BufAdd.h"

#include "ImageProcessing/SimdChoice.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using AddFn = void (*)(int16_t*, const int16_t*, int);

// Scale 1 clamps to the signed range; 2 and 4 cut negative light to 0.
template <int Scale> void addPlain(int16_t* dst, const int16_t* src, int count) {
    constexpr int low = Scale == 1 ? -32768 : 0;
    for (int i = 0; i < count; ++i) {
        // The sum is formed in int, so even four times the extreme 16-bit sum fits before
        // clamping.
        const int v = Scale * (dst[i] + src[i]);
        dst[i] = static_cast<int16_t>(v < low ? low : (v > 32767 ? 32767 : v));
    }
}

#if defined(__SSE2__)
template <int Scale> void addSse2(int16_t* dst, const int16_t* src, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        __m128i v =
            _mm_adds_epi16(_mm_loadu_si128(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        // Negatives are cut before doubling. An early saturated sum does no harm, as it would end
        // at 32767 anyway.
        if constexpr (Scale > 1) {
            v = _mm_max_epi16(v, _mm_setzero_si128());
            v = _mm_adds_epi16(v, v);
        }
        // Scale 4 is two saturating doublings: 5000 + 4000 gives 9000, then 18000, then 32767,
        // just as the scalar clamp of 36000 does.
        if constexpr (Scale > 2) {
            v = _mm_adds_epi16(v, v);
        }
        _mm_storeu_si128(d, v);
    }
    // Finishes the last 0 to 7 samples; a count of 19 leaves 3.
    addPlain<Scale>(dst + i, src + i, count - i);
}
#endif

} // namespace

void Int16BufAdd_plain(int16_t* dst, const int16_t* src, int count) {
    addPlain<1>(dst, src, count);
}
void Int16BufAdd2_plain(int16_t* dst, const int16_t* src, int count) {
    addPlain<2>(dst, src, count);
}
void Int16BufAdd4_plain(int16_t* dst, const int16_t* src, int count) {
    addPlain<4>(dst, src, count);
}
#if defined(__SSE2__)
void Int16BufAdd_sse2(int16_t* dst, const int16_t* src, int count) {
    addSse2<1>(dst, src, count);
}
void Int16BufAdd2_sse2(int16_t* dst, const int16_t* src, int count) {
    addSse2<2>(dst, src, count);
}
void Int16BufAdd4_sse2(int16_t* dst, const int16_t* src, int count) {
    addSse2<4>(dst, src, count);
}
#endif

// Function-local statics: chosen once per process, thread-safely, on the first call.
void Int16BufAdd(int16_t* dst, const int16_t* src, int count) {
    static const AddFn fn = PickSse2<AddFn>(Int16BufAdd_plain, OSTRIVANE_SSE2(Int16BufAdd_sse2));
    fn(dst, src, count);
}

void Int16BufAdd2(int16_t* dst, const int16_t* src, int count) {
    static const AddFn fn = PickSse2<AddFn>(Int16BufAdd2_plain, OSTRIVANE_SSE2(Int16BufAdd2_sse2));
    fn(dst, src, count);
}

void Int16BufAdd4(int16_t* dst, const int16_t* src, int count) {
    static const AddFn fn = PickSse2<AddFn>(Int16BufAdd4_plain, OSTRIVANE_SSE2(Int16BufAdd4_sse2));
    fn(dst, src, count);
}
