#pragma once

#include "ImageProcessing/CLinearTransformBgr24_SSE2.h"
#include "ImageProcessing/CMatrix3x3.h"
#include "ImageProcessing/PixelTransformChoice.h"

#include <cmath>
#include <cstdint>
#include <optional>

// A linear colour transform of 24- or 32-bit pictures in place (the first three bytes of each
// pixel; a fourth is left alone). SetMatrix picks the identity (nothing to do), the SSE2
// fixed-point variant `FixedTransform` (when the process uses SSE2 and every coefficient fits Q12)
// or the plain floating-point variant. One object is used by one thread at a time.
template <int BytesPerPixel, class FixedTransform> class CPixelTransform {
public:
    CPixelTransform() = default;
    explicit CPixelTransform(const CMatrix3x3<double>& matrix) { SetMatrix(matrix); }

    void SetMatrix(const CMatrix3x3<double>& matrix) {
        if (IsNearIdentity(matrix)) {
            m_transform = &identity;
            return;
        }
        // A coefficient of magnitude 8 or more does not fit Q12: such matrices take the float variant.
        if (PixelTransformsUseSse2() && CLinearTransformBgr24_SSE2::FitsFixedPoint(matrix)) {
            m_fixed.emplace(matrix);
            m_transform = &fixedPoint;
            return;
        }
        for (int k = 0; k < 9; ++k) {
            m_coefficients[k] = static_cast<float>((&matrix.x00)[k]);
        }
        m_transform = &floatingPoint;
    }

    void Transform(uint8_t* data, int width, int height, int stride) const {
        m_transform(*this, data, width, height, stride);
    }

    // The plain variant: channel j = floor(sum of x_ij c_i in single precision + 0.5), clamped;
    // coefficients[3 j + i] is x_ij.
    static void TransformPlain(const float (&x)[9], uint8_t* data, int width, int height, int stride) {
        for (int row = 0; row < height; ++row) {
            uint8_t* p = data + static_cast<long>(row) * stride;
            for (int i = 0; i < width; ++i, p += BytesPerPixel) {
                const float c0 = p[0], c1 = p[1], c2 = p[2];
                for (int j = 0; j < 3; ++j) {
                    const float v = x[3 * j] * c0 + x[3 * j + 1] * c1 + x[3 * j + 2] * c2 + 0.5f;
                    p[j] = static_cast<uint8_t>(
                        v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(std::floor(v))));
                }
            }
        }
    }

private:
    using TransformFn = void (*)(const CPixelTransform&, uint8_t*, int, int, int);

    static void identity(const CPixelTransform&, uint8_t*, int, int, int) {}
    static void fixedPoint(const CPixelTransform& self, uint8_t* data, int width, int height, int stride) {
        self.m_fixed->Transform(data, width, height, stride);
    }
    static void floatingPoint(const CPixelTransform& self, uint8_t* data, int width, int height, int stride) {
        TransformPlain(self.m_coefficients, data, width, height, stride);
    }

    std::optional<FixedTransform> m_fixed;
    float m_coefficients[9] = {};
    TransformFn m_transform = &identity;
};
