#pragma once

#include "ImageProcessing/CpuFeatures.h"

// Names an SSE2 member where the compiler offers SSE2 intrinsics, and nothing elsewhere, so the
// dispatchers build on every target and fall back to the plain members.
#if defined(__SSE2__)
#define OSTRIVANE_SSE2(fn) (fn)
#else
#define OSTRIVANE_SSE2(fn) (static_cast<decltype(&fn)>(nullptr))
#endif

// The SSE2 member when it exists, the processor has SSE2 and the caller's size condition holds.
template <class Fn> inline Fn PickSse2(Fn plain, Fn simd, bool sizeCondition = true) {
    return simd != nullptr && sizeCondition && SSE2Support() != 0 ? simd : plain;
}
