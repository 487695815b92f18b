// SSE2 channel swaps. 32-bit pixels: masks and shifts within each 32-bit lane. 24-bit pixels: a
// 16-byte load holds five whole pixels, swapped by shifting the whole register two bytes each
// way; the sixteenth byte is kept, and the last pixels of a run go through scalar code.
#include "ImageProcessing/ColordepthConvertSwap.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

inline __m128i swap32Lanes(__m128i x) {
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xff00ff00u));
    const __m128i low = _mm_set1_epi32(0xff);
    return _mm_or_si128(_mm_and_si128(x, keep), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 16), low),
                                                             _mm_slli_epi32(_mm_and_si128(x, low), 16)));
}

// Five 3-byte pixels in bytes 0..14, byte 15 kept.
inline __m128i swap24Five(__m128i x) {
    const __m128i keep = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, -1);
    const __m128i first = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    const __m128i third = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    return _mm_or_si128(_mm_and_si128(x, keep), _mm_or_si128(_mm_and_si128(_mm_srli_si128(x, 2), first),
                                                             _mm_and_si128(_mm_slli_si128(x, 2), third)));
}

inline void swapCopy24Scalar(const uint8_t* s, uint8_t* d, long count) {
    for (long i = 0; i < count; ++i, s += 3, d += 3) {
        const uint8_t b = s[0];
        d[0] = s[2];
        d[1] = s[1];
        d[2] = b;
    }
}

// count pixels from s to d (d may equal s).
void swapCopy24(const uint8_t* s, uint8_t* d, long count) {
    long i = 0;
    // Four loads before four stores: in place, no load reads a byte a store of the same step
    // has just written. The last load ends at byte 3 (i + 15) + 16 of the run. The first load of
    // the next step shares its first byte with the last store of this one (the kept sixteenth
    // byte), so it is made before the stores: read after them it would wait for the store to
    // retire. Both reads see the byte as it was, and the stores keep their order.
    if (count >= 21) {
        __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        for (;;) {
            const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i + 15));
            const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i + 30));
            const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i + 45));
            const bool more = count - (i + 20) >= 21;
            const __m128i next =
                more ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i + 60)) : x0;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i), swap24Five(x0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i + 15), swap24Five(x1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i + 30), swap24Five(x2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i + 45), swap24Five(x3));
            i += 20;
            if (!more) {
                break;
            }
            x0 = next;
        }
    }
    for (; count - i >= 6; i += 5) { // 16 bytes must lie within the run
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * i), swap24Five(x));
    }
    swapCopy24Scalar(s + 3 * i, d + 3 * i, count - i);
}

} // namespace

void ColordepthConvert_swap_32_sse2(uint8_t* buffer, int width, int height) {
    const long count = static_cast<long>(width) * height;
    for (long i = 0; i + 4 <= count; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(buffer + 4 * i);
        _mm_storeu_si128(p, swap32Lanes(_mm_loadu_si128(p)));
    }
}

void ColordepthConvert_swap_24_sse2(uint8_t* buffer, int width, int height) {
    const long count = (static_cast<long>(width) * height) & ~3L;
    swapCopy24(buffer, buffer, count);
}

void ColordepthConvert_swap_32_copy_sse2(const uint8_t* src, uint8_t* dst, int width, int height,
                                         int stride) {
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * stride;
        uint8_t* d = dst + static_cast<long>(row) * stride;
        for (int x = 0; x + 4 <= width; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), swap32Lanes(v));
        }
    }
}

void ColordepthConvert_swap_24_copy_sse2(const uint8_t* src, uint8_t* dst, int width, int height,
                                         int stride) {
    for (int row = 0; row < height; ++row) {
        swapCopy24(src + static_cast<long>(row) * stride, dst + static_cast<long>(row) * stride, width & ~3);
    }
}
#endif
