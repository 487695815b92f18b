// Gamma-coded 8-bit RGB to 16-bit linear light and back, through the BT.709 tables.
#include "ImageProcessing/ColordepthConvert.h"

#include "ImageProcessing/GammaTables.h"

// Each byte indexes the table directly. With skip 1 the source advances four bytes per pixel and
// the fourth is not read.
void BTGamma8x3PadToLinearInt16x3(int16_t* dst, const uint8_t* src, int skip, int pixelCount) {
    const GammaTables& t = GammaTables::instance();
    for (int i = 0; i < pixelCount; ++i, src += 3 + skip, dst += 3) {
        dst[0] = static_cast<int16_t>(t.toLinear[src[0]]);
        dst[1] = static_cast<int16_t>(t.toLinear[src[1]]);
        dst[2] = static_cast<int16_t>(t.toLinear[src[2]]);
    }
}

// Bytes passed over by skip are not written, so a fourth byte in the destination keeps its earlier
// value.
void LinearInt16x3ToBTGamma8x3Pad(uint8_t* dst, int skip, const int16_t* src, int pixelCount) {
    const GammaTables& t = GammaTables::instance();
    for (int i = 0; i < pixelCount; ++i, src += 3, dst += 3 + skip) {
        dst[0] = t.code(src[0]);
        dst[1] = t.code(src[1]);
        dst[2] = t.code(src[2]);
    }
}
