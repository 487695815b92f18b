/*
 * Applies a colour matrix in place to rows of 24-bit pixels. The constructor turns the matrix into
 * Q12 integers held by the kernel; Transform then runs whole blocks of sixteen pixels through it
 * and gives the remaining pixels the same coefficients one at a time. Callers check the matrix
 * with FitsFixedPoint beforehand, since the constructor doesn't.
 */
#include "ImageProcessing/CLinearTransformBgr24_SSE2.h"

#include "ImageProcessing/FixedPointPixel.h"

#include <cmath>

namespace {

Period3Transform kernelFor(const CMatrix3x3<double>& matrix) {
    int16_t q[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            q[i][j] = CLinearTransformBgr24_SSE2::ToQ12(matrix.at(i, j));
        }
    }
    return Period3Transform(q);
}

} // namespace

CLinearTransformBgr24_SSE2::CLinearTransformBgr24_SSE2(const CMatrix3x3<double>& matrix)
    : m_kernel(kernelFor(matrix)) {}

int16_t CLinearTransformBgr24_SSE2::ToQ12(double x) {
    // 1.0 becomes 4096 and -0.5 becomes -2048.
    return static_cast<int16_t>(std::lround(4096.0 * x));
}

bool CLinearTransformBgr24_SSE2::FitsFixedPoint(const CMatrix3x3<double>& matrix) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double v = matrix.at(i, j);
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (!(v > -8.0 && v < 8.0)) {
                return false;
            }
        }
    }
    return true;
}

void CLinearTransformBgr24_SSE2::Transform(uint8_t* data, int width, int height, int stride) const {
    const auto& q = m_kernel.coefficients();
    const int blocks = width / 16;
    for (int row = 0; row < height; ++row) {
        uint8_t* p = data + static_cast<long>(row) * stride;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (int b = 0; b < blocks; ++b, p += 48) {
            __m128i in[6], out[6];
            for (int k = 0; k < 3; ++k) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                // v * 128: the byte in the upper half of a lane, shifted right by one.
                in[2 * k] = _mm_srli_epi16(_mm_unpacklo_epi8(zero, bytes), 1);
                // Stopping at v * 128 keeps 255 at 32640, inside the signed 16-bit range the
                // multiplication needs.
                in[2 * k + 1] = _mm_srli_epi16(_mm_unpackhi_epi8(zero, bytes), 1);
            }
            m_kernel.apply<6>(in, out);
            for (int k = 0; k < 3; ++k) {
                // The high half of (v * 128) * Q12 is the result times 8, hence the shift by 3.
                // For v = 200 and weight 0.5: 25600 * 2048 / 65536 = 800, then 100. The pack
                // clamps to 0..255.
                const __m128i lo = _mm_srai_epi16(out[2 * k], 3), hi = _mm_srai_epi16(out[2 * k + 1], 3);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k), _mm_packus_epi16(lo, hi));
            }
        }
        const int done = 16 * blocks;
#else
        const int done = 0;
        (void)blocks;
#endif
        // A width of 1000 leaves 8 pixels after 62 blocks; bytes beyond the row's width stay
        // untouched.
        for (int x = done; x < width; ++x, p += 3) {
            TransformPixelQ12(q, p);
        }
    }
}
