#pragma once

#include "ImageProcessing/CLinearTransformBgr24_SSE2.h"
#include "ImageProcessing/CPixelTransform.h"

// The colour transform of 24-bit pictures in place.
using CPixelTransformBgr24 = CPixelTransform<3, CLinearTransformBgr24_SSE2>;
