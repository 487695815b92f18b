#pragma once

#include "ImageProcessing/Period3Transform.h"

#include <cstdint>

// A 3x3 transform of buffers of signed 16-bit triplets with integer coefficients: each output is
// the sum of input x coefficient / 65536 (so 16384 scales by a quarter), saturated to 16 bits.
// The coefficients are given as coefficient[i][j], input channel i into output channel j.
class CLinearTransformInt16x3 {
public:
    using TransformFn = void (*)(const CLinearTransformInt16x3& transform, int16_t* data, int triplets);

    explicit CLinearTransformInt16x3(const int16_t (&coefficients)[3][3]);

    // Eight triplets per SSE2 step, the rest by the scalar rule.
    static void Transform_SSE2(const CLinearTransformInt16x3& transform, int16_t* data, int triplets);
    static void Transform_Generic(const CLinearTransformInt16x3& transform, int16_t* data, int triplets);

    // Chosen once, when the program's static objects are initialised.
    static const TransformFn s_funcTransform;

private:
    Period3Transform m_kernel;
};
