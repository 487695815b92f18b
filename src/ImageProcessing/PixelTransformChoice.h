#pragma once

#include "ImageProcessing/CMatrix3x3.h"

// Shared by the picture colour transforms: whether the process uses the SSE2 fixed-point
// variants (decided once, at static initialisation) and the identity test of SetMatrix.
bool PixelTransformsUseSse2();
bool IsNearIdentity(const CMatrix3x3<double>& matrix);
