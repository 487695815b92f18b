#pragma once

#include "ImageProcessing/CMatrix3x3.h"
#include "ImageProcessing/Period3Transform.h"

#include <cstdint>

// The Q12 fixed-point transform of 24-bit B, G, R pictures: sixteen pixels (48 bytes) per SSE2
// step, the rest of each row pixel by pixel. Every matrix value must lie strictly between -8 and 8
// (FitsFixedPoint).
class CLinearTransformBgr24_SSE2 {
public:
    explicit CLinearTransformBgr24_SSE2(const CMatrix3x3<double>& matrix);

    void Transform(uint8_t* data, int width, int height, int stride) const;

    // Q12: the integer nearest to 4096 x, halves away from zero.
    static int16_t ToQ12(double x);
    static bool FitsFixedPoint(const CMatrix3x3<double>& matrix);

private:
    Period3Transform m_kernel;
};
