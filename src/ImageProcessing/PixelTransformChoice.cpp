/*
 * Reads the processor's SSE2 support once into a constant, and compares a matrix with identity
 * element by element, stopping at the first difference above 1/256.
 */
#include "ImageProcessing/PixelTransformChoice.h"

#include "ImageProcessing/CpuFeatures.h"

#include <cmath>

namespace {
const bool g_useSse2 = SSE2Support() != 0;
}

bool PixelTransformsUseSse2() {
    return g_useSse2;
}

bool IsNearIdentity(const CMatrix3x3<double>& matrix) {
    constexpr double kTolerance = 0.00390625;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (std::fabs(matrix.at(i, j) - (i == j ? 1.0 : 0.0)) > kTolerance) {
                return false;
            }
        }
    }
    return true;
}
