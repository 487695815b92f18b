#pragma once

#include "ImageProcessing/CLinearTransformBgra32_SSE2.h"
#include "ImageProcessing/CMatrix3x3.h"

#include <cstdint>
#include <optional>

// A linear colour transform of 32-bit pictures in place. SetMatrix picks the identity (nothing
// to do), the SSE2 fixed-point variant (when the process uses SSE2 and every coefficient fits Q12)
// or the plain floating-point variant. One object is used by one thread at a time.
class CPixelTransformBgra32 {
public:
    CPixelTransformBgra32() = default;
    explicit CPixelTransformBgra32(const CMatrix3x3<double>& matrix) { SetMatrix(matrix); }

    void SetMatrix(const CMatrix3x3<double>& matrix);
    void Transform(uint8_t* data, int width, int height, int stride) const {
        m_transform(*this, data, width, height, stride);
    }

    // The plain variant: channel j = floor(sum of x_ij c_i in single precision + 0.5), clamped;
    // coefficients[3 j + i] is x_ij.
    static void TransformPlain(const float (&coefficients)[9], uint8_t* data, int width, int height,
                               int stride);

private:
    using TransformFn = void (*)(const CPixelTransformBgra32&, uint8_t*, int, int, int);

    static void identity(const CPixelTransformBgra32&, uint8_t*, int, int, int) {}
    static void fixedPoint(const CPixelTransformBgra32& self, uint8_t* data, int width, int height,
                           int stride);
    static void floatingPoint(const CPixelTransformBgra32& self, uint8_t* data, int width, int height,
                              int stride);

    std::optional<CLinearTransformBgra32_SSE2> m_fixed;
    float m_coefficients[9] = {};
    TransformFn m_transform = &identity;
};
