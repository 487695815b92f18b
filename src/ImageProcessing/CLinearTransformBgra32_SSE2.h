#pragma once

#include "ImageProcessing/CMatrix3x3.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The Q12 fixed-point transform of 32-bit B, G, R, A pictures: four pixels per SSE2 step with the
// alpha lanes passed through (weight 1.0), the rest of each row pixel by pixel with alpha untouched.
// Every matrix value must lie strictly between -8 and 8.
class CLinearTransformBgra32_SSE2 {
public:
    explicit CLinearTransformBgra32_SSE2(const CMatrix3x3<double>& matrix);

    void Transform(uint8_t* data, int width, int height, int stride) const;

private:
    int16_t m_q[3][3];
#if defined(__SSE2__)
    __m128i m_coef[3]; // lanes B, G, R, A twice; vector r: coefficient of input (c + r) % 3 into c
#endif
};
