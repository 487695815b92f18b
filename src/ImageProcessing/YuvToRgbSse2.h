#pragma once

#if defined(__SSE2__)
#include "ImageProcessing/YuvMatrix.h"

#include <cstring>
#include <emmintrin.h>

// The SSE2 arithmetic shared by the YUV to RGB members: eight pixels in 16-bit lanes,
// value = (74 (Y - 16) + cU (U - 128) + cV (V - 128)) >> 6 with saturating additions, then
// saturated to 0..255; the fourth byte gets the luma term alone.
struct YuvSse2Coefficients {
    __m128i luma, bu, gu, gv, rv, c16, c128;

    explicit YuvSse2Coefficients(const YuvMatrix& m)
        : luma(_mm_set1_epi16(74)), bu(_mm_set1_epi16(static_cast<short>(m.sBu))),
          gu(_mm_set1_epi16(static_cast<short>(m.sGu))), gv(_mm_set1_epi16(static_cast<short>(m.sGv))),
          rv(_mm_set1_epi16(static_cast<short>(m.sRv))), c16(_mm_set1_epi16(16)), c128(_mm_set1_epi16(128)) {
        // Hides the factors from the optimiser, which otherwise spells each constant product as a
        // chain of shifts and additions: one multiplication is fewer instructions.
        __asm__("" : "+x"(luma), "+x"(bu), "+x"(gu), "+x"(gv), "+x"(rv));
    }
};

// The chroma terms of eight pixels, shared by the rows that use the same chroma samples. The
// green sum of both chroma terms never saturates, so adding it to the luma term at once gives the
// same result as adding the two terms one after the other.
struct YuvSse2Chroma {
    __m128i b, g, r;
};

inline YuvSse2Chroma ChromaTermsSse2(__m128i u, __m128i v, const YuvSse2Coefficients& c) {
    const __m128i cu = _mm_sub_epi16(u, c.c128);
    const __m128i cv = _mm_sub_epi16(v, c.c128);
    return {_mm_mullo_epi16(cu, c.bu), _mm_add_epi16(_mm_mullo_epi16(cu, c.gu), _mm_mullo_epi16(cv, c.gv)),
            _mm_mullo_epi16(cv, c.rv)};
}

// y: eight 16-bit lumas. Answers the eight pixels as two vectors of four 32-bit pixels; SwapRB
// stores R, G, B, X instead of B, G, R, X.
template <bool SwapRB>
inline void LumaToRgbSse2(__m128i y, const YuvSse2Chroma& chroma, const YuvSse2Coefficients& c, __m128i& lo,
                          __m128i& hi) {
    const __m128i ly = _mm_mullo_epi16(_mm_sub_epi16(y, c.c16), c.luma);
    const __m128i b16 = _mm_srai_epi16(_mm_adds_epi16(ly, chroma.b), 6);
    const __m128i g16 = _mm_srai_epi16(_mm_adds_epi16(ly, chroma.g), 6);
    const __m128i r16 = _mm_srai_epi16(_mm_adds_epi16(ly, chroma.r), 6);
    const __m128i a16 = _mm_srai_epi16(ly, 6);
    // Bytes 0-7 hold the first channel, 8-15 the third; green and the fourth byte likewise.
    const __m128i outer = _mm_packus_epi16(SwapRB ? r16 : b16, SwapRB ? b16 : r16);
    const __m128i inner = _mm_packus_epi16(g16, a16);
    const __m128i bg = _mm_unpacklo_epi8(outer, inner);
    const __m128i ra = _mm_unpackhi_epi8(outer, inner);
    lo = _mm_unpacklo_epi16(bg, ra);
    hi = _mm_unpackhi_epi16(bg, ra);
}

// y, u, v: eight 16-bit samples each (u and v already repeated per pixel pair).
template <bool SwapRB>
inline void YuvToRgbSse2(__m128i y, __m128i u, __m128i v, const YuvSse2Coefficients& c, __m128i& lo,
                         __m128i& hi) {
    LumaToRgbSse2<SwapRB>(y, ChromaTermsSse2(u, v, c), c, lo, hi);
}

// Stores the first count (at most four) of four 32-bit pixels as 3-byte pixels. Each 64-bit
// half is packed to six bytes with shifts; nothing is written past the last pixel.
inline void StoreBgr24FromBgra(__m128i pixels, uint8_t* dst, int count = 4) {
    const __m128i low24 = _mm_set1_epi64x(0xffffff);
    const __m128i packed =
        _mm_or_si128(_mm_and_si128(pixels, low24),
                     _mm_and_si128(_mm_srli_epi64(pixels, 8), _mm_set1_epi64x(0xffffff000000)));
    if (count == 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
        const long long high = _mm_cvtsi128_si64(_mm_unpackhi_epi64(packed, packed));
        std::memcpy(dst + 6, &high, 6);
        return;
    }
    alignas(16) uint8_t tmp[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), packed);
    std::memcpy(dst, tmp, static_cast<size_t>(3 * (count < 2 ? count : 2)));
    if (count > 2) {
        std::memcpy(dst + 6, tmp + 8, static_cast<size_t>(3 * (count - 2)));
    }
}

// Stores the first count (at most eight) of the eight pixels held in lo and hi.
template <int PixelBytes> inline void StorePixels(__m128i lo, __m128i hi, uint8_t* dst, int count) {
    if constexpr (PixelBytes == 4) {
        if (count == 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), hi);
        } else if (count >= 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
            if (count == 6) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), hi);
            }
        } else if (count == 2) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), lo);
        }
    } else {
        StoreBgr24FromBgra(lo, dst, count < 4 ? count : 4);
        if (count > 4) {
            StoreBgr24FromBgra(hi, dst + 12, count - 4);
        }
    }
}
#endif
