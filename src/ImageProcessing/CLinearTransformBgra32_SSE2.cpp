/*
 * Applies a colour matrix in place to rows of 32-bit pixels, using the same Q12 rounding as the
 * 24-bit transform. The constructor stores the coefficients twice: as a plain table for leftover
 * pixels and as three vectors arranged by diagonals. Transform multiplies each vector by the
 * pixels rotated by 0, 1 and 2 channels, so that the three products in a lane add up to one output
 * channel.
 */
#include "ImageProcessing/CLinearTransformBgra32_SSE2.h"

#include "ImageProcessing/CLinearTransformBgr24_SSE2.h"
#include "ImageProcessing/FixedPointPixel.h"

CLinearTransformBgra32_SSE2::CLinearTransformBgra32_SSE2(const CMatrix3x3<double>& matrix) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m_q[i][j] = CLinearTransformBgr24_SSE2::ToQ12(matrix.at(i, j));
        }
    }
#if defined(__SSE2__)
    for (int r = 0; r < 3; ++r) {
        alignas(16) int16_t lanes[8];
        for (int l = 0; l < 8; ++l) {
            const int c = l % 4;
            // For r = 1 the lanes hold q[1][0], q[2][1] and q[0][2], matching pixels rotated to G,
            // R, B. Alpha gets 4096 once and 0 twice, so 255 comes back as 32640 * 4096 / 65536 =
            // 2040, then 255.
            lanes[l] = c == 3 ? static_cast<int16_t>(r == 0 ? 4096 : 0) : m_q[(c + r) % 3][c];
        }
        m_coef[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
#endif
}

#if defined(__SSE2__)
namespace {

// Lane c of each pixel gets its channel (c + 1) % 3 or (c + 2) % 3; alpha stays in lane 3.
inline __m128i rotate1(__m128i x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 0, 2, 1)), _MM_SHUFFLE(3, 0, 2, 1));
}
inline __m128i rotate2(__m128i x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 0, 2)), _MM_SHUFFLE(3, 1, 0, 2));
}

} // namespace
#endif

void CLinearTransformBgra32_SSE2::Transform(uint8_t* data, int width, int height, int stride) const {
    const int blocks = width / 4;
    for (int row = 0; row < height; ++row) {
        uint8_t* p = data + static_cast<long>(row) * stride;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (int b = 0; b < blocks; ++b, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i halves[2] = {_mm_srli_epi16(_mm_unpacklo_epi8(zero, bytes), 1),
                                 _mm_srli_epi16(_mm_unpackhi_epi8(zero, bytes), 1)};
            for (__m128i& v : halves) {
                __m128i sum = _mm_mulhi_epi16(v, m_coef[0]);
                // Saturation matters for large weights: three channels of 255 at weight 7 add up
                // to 42840, which would wrap to a negative number and be packed as 0 instead of
                // 255. v is overwritten only after both rotations have read it.
                sum = _mm_adds_epi16(sum, _mm_mulhi_epi16(rotate1(v), m_coef[1]));
                sum = _mm_adds_epi16(sum, _mm_mulhi_epi16(rotate2(v), m_coef[2]));
                v = _mm_srai_epi16(sum, 3);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(halves[0], halves[1]));
        }
        const int done = 4 * blocks;
#else
        const int done = 0;
        (void)blocks;
#endif
        for (int x = done; x < width; ++x, p += 4) {
            TransformPixelQ12(m_q, p);
        }
    }
}
