#pragma once

#include <cstdint>

// Saturation table of the plain YUV to RGB members: the pointer addresses the element for 0;
// indices -320 .. 639 are valid (below 0 read 0, above 255 read 255), which covers every sum the
// conversion formulas give for 8-bit input.
extern const uint8_t* const ColorDepthByteClampPtr;
