/*
 * Mixes two eye pictures into one anaglyph, row by row. Each row pair is expanded to linear 16-bit
 * triplets in a per-thread work area, weighted by its eye's matrix, added and converted back to
 * gamma bytes. The four packed-layout functions only work out where each eye starts and pass the
 * same buffer as source and target, which relies on both source rows being read before the output
 * row is written.
 */
#include "ImageProcessing/Anaglyph.h"

#include "ImageProcessing/CLinearTransformInt16x3.h"
#include "ImageProcessing/ColordepthConvert.h"
#include "ImageProcessing/Int16BufAdd.h"

#include <cstddef>
#include <vector>

namespace {

// Q14 coefficients as [input][output], channels B, G, R.
const CLinearTransformInt16x3& leftEye() {
    // The left eye feeds mainly the R column, the right eye B and G. Over both matrices the
    // columns add up to 16384, 16367 and 16384, where 16384 is 1.0, so white stays practically
    // white; changing one matrix alone upsets that balance.
    static const int16_t q[3][3] = {{-279, -393, 2687}, {-819, -1016, 7356}, {-786, -1016, 7160}};
    static const CLinearTransformInt16x3 transform(q);
    return transform;
}

const CLinearTransformInt16x3& rightEye() {
    static const int16_t q[3][3] = {{20218, 147, -115}, {-1524, 12468, -524}, {-426, 6177, -180}};
    static const CLinearTransformInt16x3 transform(q);
    return transform;
}

// Two rows of linear triplets, kept per thread between frames and grown when a wider picture comes.
std::vector<int16_t>& workArea(int width) {
    thread_local std::vector<int16_t> area;
    // Three channels for each of two rows: a width of 1920 needs 11520 values. The area never
    // shrinks, and a later call with a wider picture on the same thread may move it.
    const size_t needed = static_cast<size_t>(width) * 6;
    if (area.size() < needed) {
        area.resize(needed);
    }
    return area;
}

} // namespace

void AnaglyphFrom2Bgr(uint8_t* dst, int dstPad, int dstStride, const uint8_t* left, int leftPad,
                      int leftStride, const uint8_t* right, int rightPad, int rightStride, int width,
                      int height) {
    if (!dst || !left || !right || width <= 0 || height <= 0) {
        return;
    }
    const CLinearTransformInt16x3& l = leftEye();
    const CLinearTransformInt16x3& r = rightEye();
    std::vector<int16_t>& area = workArea(width);
    int16_t* first = area.data();
    int16_t* second = first + 3L * width;
    for (int y = 0; y < height; ++y) {
        BTGamma8x3PadToLinearInt16x3(first, left + static_cast<long>(y) * leftStride, leftPad, width);
        // The transform divides by 65536 while the weights are Q14, so a weight of 1.0 leaves a
        // quarter of the value; both rows carry this scale into the addition.
        CLinearTransformInt16x3::s_funcTransform(l, first, width);
        BTGamma8x3PadToLinearInt16x3(second, right + static_cast<long>(y) * rightStride, rightPad, width);
        CLinearTransformInt16x3::s_funcTransform(r, second, width);
        Int16BufAdd4(first, second, 3 * width);
        LinearInt16x3ToBTGamma8x3Pad(dst + static_cast<long>(y) * dstStride, dstPad, first, width);
    }
}

void AnaglyphFrom2BgrVerticalTLBR(uint8_t* picture, int pad, int stride, int width, int height) {
    const uint8_t* bottom = picture + static_cast<long>(height / 2) * stride;
    AnaglyphFrom2Bgr(picture, pad, stride, picture, pad, stride, bottom, pad, stride, width, height / 2);
}

void AnaglyphFrom2BgrVerticalTRBL(uint8_t* picture, int pad, int stride, int width, int height) {
    const uint8_t* bottom = picture + static_cast<long>(height / 2) * stride;
    AnaglyphFrom2Bgr(picture, pad, stride, bottom, pad, stride, picture, pad, stride, width, height / 2);
}

void AnaglyphFrom2BgrHorizontalLR(uint8_t* picture, int pad, int dstStride, int srcStride, int width,
                                  int height) {
    // At width 1920 with one pad byte the right half starts 960 * 4 = 3840 bytes into the row.
    // With positive strides and dstStride no larger than srcStride, output rows never reach source
    // rows still to be read.
    const uint8_t* rightHalf = picture + static_cast<long>(width / 2) * (3 + pad);
    AnaglyphFrom2Bgr(picture, pad, dstStride, picture, pad, srcStride, rightHalf, pad, srcStride, width / 2,
                     height);
}

void AnaglyphFrom2BgrHorizontalRL(uint8_t* picture, int pad, int dstStride, int srcStride, int width,
                                  int height) {
    const uint8_t* rightHalf = picture + static_cast<long>(width / 2) * (3 + pad);
    AnaglyphFrom2Bgr(picture, pad, dstStride, rightHalf, pad, srcStride, picture, pad, srcStride, width / 2,
                     height);
}
