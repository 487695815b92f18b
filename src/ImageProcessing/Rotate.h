#pragma once

#include <cstdint>

// Clockwise rotations into a second buffer. For 90 and 270 the destination is height pixels wide
// and width pixels high; for 180 it has the source's size. Source and destination must not overlap.
#define OSTRIVANE_ROTATE(name)                                                                               \
    void name(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride)

OSTRIVANE_ROTATE(Rotate_RGB32_90);
OSTRIVANE_ROTATE(Rotate_RGB32_180);
OSTRIVANE_ROTATE(Rotate_RGB32_270);
OSTRIVANE_ROTATE(Rotate_RGB32_90_opt); // same result, in 128 x 128 tiles
OSTRIVANE_ROTATE(Rotate_RGB32_270_opt);
OSTRIVANE_ROTATE(Rotate_RGB24_90);
OSTRIVANE_ROTATE(Rotate_RGB24_180);
OSTRIVANE_ROTATE(Rotate_RGB24_270);
OSTRIVANE_ROTATE(Rotate_RGB24_90_opt);
OSTRIVANE_ROTATE(Rotate_RGB24_270_opt);
OSTRIVANE_ROTATE(Rotate_byte_90);
OSTRIVANE_ROTATE(Rotate_byte_180);
OSTRIVANE_ROTATE(Rotate_byte_270);
// Packed 4:2:2: width and height are taken as even; a turn by 90 or 270 averages the chroma of
// the two source rows of each 2 x 2 block.
OSTRIVANE_ROTATE(Rotate_yuyv_90);
OSTRIVANE_ROTATE(Rotate_yuyv_180);
OSTRIVANE_ROTATE(Rotate_yuyv_270);
OSTRIVANE_ROTATE(Rotate_uyvy_90);
OSTRIVANE_ROTATE(Rotate_uyvy_180);
OSTRIVANE_ROTATE(Rotate_uyvy_270);
#undef OSTRIVANE_ROTATE

// Planar 4:2:0: the width x height luma plane and the width/2 x height/2 chroma planes.
#define OSTRIVANE_ROTATE_YUV12(name)                                                                         \
    void name(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v, int vStride,   \
              int width, int height, uint8_t* dstY, int dstYStride, uint8_t* dstU, int dstUStride,           \
              uint8_t* dstV, int dstVStride)
OSTRIVANE_ROTATE_YUV12(Rotate_YUV12_90);
OSTRIVANE_ROTATE_YUV12(Rotate_YUV12_180);
OSTRIVANE_ROTATE_YUV12(Rotate_YUV12_270);
#undef OSTRIVANE_ROTATE_YUV12
