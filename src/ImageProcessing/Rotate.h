#pragma once

#include <cstdint>

// Clockwise rotations into a second buffer. For 90 and 270 the destination is height pixels wide
// and width pixels high; for 180 it has the source's size. Source and destination must not overlap.

void Rotate_RGB32_90(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_RGB32_180(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_RGB32_270(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_RGB32_90_opt(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                         int dstStride); // same result, in 128 x 128 tiles
void Rotate_RGB32_270_opt(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                          int dstStride);
void Rotate_RGB24_90(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_RGB24_180(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_RGB24_270(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_RGB24_90_opt(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                         int dstStride);
void Rotate_RGB24_270_opt(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                          int dstStride);
void Rotate_byte_90(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_byte_180(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_byte_270(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
// Packed 4:2:2: width and height are taken as even; a turn by 90 or 270 averages the chroma of
// the two source rows of each 2 x 2 block.
void Rotate_yuyv_90(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_yuyv_180(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_yuyv_270(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_uyvy_90(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_uyvy_180(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);
void Rotate_uyvy_270(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst, int dstStride);

// Planar 4:2:0: the width x height luma plane and the width/2 x height/2 chroma planes.
void Rotate_YUV12_90(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                     int vStride, int width, int height, uint8_t* dstY, int dstYStride, uint8_t* dstU,
                     int dstUStride, uint8_t* dstV, int dstVStride);
void Rotate_YUV12_180(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                      int vStride, int width, int height, uint8_t* dstY, int dstYStride, uint8_t* dstU,
                      int dstUStride, uint8_t* dstV, int dstVStride);
void Rotate_YUV12_270(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                      int vStride, int width, int height, uint8_t* dstY, int dstYStride, uint8_t* dstU,
                      int dstUStride, uint8_t* dstV, int dstVStride);
