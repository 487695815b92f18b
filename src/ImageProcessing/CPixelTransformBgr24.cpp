/*
 * Prepares and runs the in-place colour transform of 24-bit pictures. SetMatrix stores a function
 * pointer together with the data its target needs, and fixedPoint or floatingPoint later reads
 * that data back through self.
 */
#include "ImageProcessing/CPixelTransformBgr24.h"

#include "ImageProcessing/PixelTransformChoice.h"

#include <cmath>

void CPixelTransformBgr24::SetMatrix(const CMatrix3x3<double>& matrix) {
    if (IsNearIdentity(matrix)) {
        m_transform = &identity;
        return;
    }
    // A coefficient of magnitude 8 or more does not fit Q12: such matrices take the float variant.
    if (PixelTransformsUseSse2() && CLinearTransformBgr24_SSE2::FitsFixedPoint(matrix)) {
        // Filled before the pointer is switched, because fixedPoint dereferences m_fixed without a
        // check.
        m_fixed.emplace(matrix);
        m_transform = &fixedPoint;
        return;
    }
    for (int k = 0; k < 9; ++k) {
        m_coefficients[k] = static_cast<float>((&matrix.x00)[k]);
    }
    m_transform = &floatingPoint;
}

void CPixelTransformBgr24::fixedPoint(const CPixelTransformBgr24& self, uint8_t* data, int width, int height,
                                      int stride) {
    self.m_fixed->Transform(data, width, height, stride);
}

void CPixelTransformBgr24::floatingPoint(const CPixelTransformBgr24& self, uint8_t* data, int width,
                                         int height, int stride) {
    TransformPlain(self.m_coefficients, data, width, height, stride);
}

void CPixelTransformBgr24::TransformPlain(const float (&x)[9], uint8_t* data, int width, int height,
                                          int stride) {
    for (int row = 0; row < height; ++row) {
        uint8_t* p = data + static_cast<long>(row) * stride;
        for (int i = 0; i < width; ++i, p += 3) {
            // The three inputs are copied first, since p[j] overwrites them while later channels
            // still need the old values.
            const float c0 = p[0], c1 = p[1], c2 = p[2];
            for (int j = 0; j < 3; ++j) {
                const float v = x[3 * j] * c0 + x[3 * j + 1] * c1 + x[3 * j + 2] * c2 + 0.5f;
                // The clamp comes before the integer cast, as converting a float outside the int
                // range is undefined. A sum of 99.6 gives v = 100.1 and stores 100.
                p[j] = static_cast<uint8_t>(
                    v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(std::floor(v))));
            }
        }
    }
}
