#pragma once

#include "ImageProcessing/CLinearTransformBgra32_SSE2.h"
#include "ImageProcessing/CPixelTransform.h"

// The colour transform of 32-bit pictures in place.
using CPixelTransformBgra32 = CPixelTransform<4, CLinearTransformBgra32_SSE2>;
