/*
 * Transforms rows of 16-bit triplets in place, keeping the high 16 bits of each weighted sum.
 * Callers go through s_funcTransform, which is picked once during static initialization, so other
 * static initializers must not rely on it. The vector version hands its leftover triplets to the
 * generic one.
 */
#include "ImageProcessing/CLinearTransformInt16x3.h"

#include "ImageProcessing/CpuFeatures.h"

CLinearTransformInt16x3::CLinearTransformInt16x3(const int16_t (&coefficients)[3][3])
    : m_kernel(coefficients) {}

void CLinearTransformInt16x3::Transform_Generic(const CLinearTransformInt16x3& transform, int16_t* data,
                                                int triplets) {
    const auto& q = transform.m_kernel.coefficients();
    for (int t = 0; t < triplets; ++t, data += 3) {
        // All three inputs are read first because the loop overwrites them.
        const int c0 = data[0], c1 = data[1], c2 = data[2];
        for (int j = 0; j < 3; ++j) {
            // A weight of 16384 turns 20000 into 5000; the division truncates toward zero.
            const int v = (c0 * q[0][j] + c1 * q[1][j] + c2 * q[2][j]) / 65536;
            data[j] = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
        }
    }
}

void CLinearTransformInt16x3::Transform_SSE2(const CLinearTransformInt16x3& transform, int16_t* data,
                                             int triplets) {
    int done = 0;
#if defined(__SSE2__)
    // Eight triplets fill exactly three vectors; without SSE2, done stays 0 and the generic call
    // takes everything.
    for (; done + 8 <= triplets; done += 8) {
        __m128i* p = reinterpret_cast<__m128i*>(data + 3 * done);
        const __m128i in[3] = {_mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2)};
        __m128i out[3];
        transform.m_kernel.apply<3>(in, out);
        for (int k = 0; k < 3; ++k) {
            _mm_storeu_si128(p + k, out[k]);
        }
    }
#endif
    Transform_Generic(transform, data + 3 * done, triplets - done);
}

const CLinearTransformInt16x3::TransformFn CLinearTransformInt16x3::s_funcTransform =
    SSE2Support() ? &CLinearTransformInt16x3::Transform_SSE2 : &CLinearTransformInt16x3::Transform_Generic;
