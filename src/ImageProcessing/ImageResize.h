#pragma once

#include <cstdint>

// Rescaling of a source region (x, y, regionW, regionH) into a dstW x dstH destination, in 16.16
// fixed point. 32- and 24-bit kernels treat the bytes of a pixel as independent channels. Taps are
// held inside the region (the edge sample repeats) and a region smaller than a kernel's taps is
// sampled with the nearest kernel instead.

// ---- Front ends. bitsPerPixel is 12 (planar 4:2:0 planes one after another), 24 or 32.
// flags: 0 nearest; bit 0 bilinear when enlarging both ways; bit 1 area filter when not enlarging.
void ImageResize(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                 int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes, int bitsPerPixel, int flags);
void ImageResizeNearest(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                        int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes, int bitsPerPixel);
// Fits the region into the destination keeping its shape and paints the bars in the fill colour.
void ImageResizeAspect(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                       int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes, int bitsPerPixel,
                       double aspectNum, double aspectDen, int flags, uint8_t fillR, uint8_t fillG,
                       uint8_t fillB);
// Rows packed in both pictures, rowBytes each.
void ResizeHeightNearest(const uint8_t* src, int srcH, int rowBytes, uint8_t* dst, int dstH);

// ---- Kernels on a region (the common argument list).
using ResizeKernel = void (*)(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y,
                              int regionW, int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);

void ResizeNearest_32(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                      int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeNearest_24(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                      int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeNearest_uyvy(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                        int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
// Packed 4:2:2 (U, Y0, V, Y1) with the plain 32-bit filters' weights; x is taken as even.
void ResizeBiline_uyvy(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                       int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_uyvy_2x(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                          int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_uyvy_3x(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                          int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
// Plain 32-bit filters write bytes 0 to 2; the SSE2 ones all four bytes.
void ResizeBiline_32(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                     int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBiline_24(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                     int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBiline_32_sse2(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                          int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBiline_24_sse2(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                          int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_32_2x(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                        int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_24_2x(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                        int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_32_2x_sse2(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y,
                             int regionW, int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_24_2x_mmx(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y,
                            int regionW, int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_32_2x_mmx(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y,
                            int regionW, int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_32_3x(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                        int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_24_3x(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y, int regionW,
                        int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_32_3x_sse2(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y,
                             int regionW, int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_24_3x_mmx(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y,
                            int regionW, int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);
void ResizeBicube_32_3x_mmx(const uint8_t* src, int srcW, int srcH, int srcRowBytes, int x, int y,
                            int regionW, int regionH, uint8_t* dst, int dstW, int dstH, int dstRowBytes);

// ---- Planar 4:2:0 kernels: explicit planes; the filters resample the whole srcW x srcH picture.
void ResizeNearest_yuv12(const uint8_t* srcY, int srcW, int srcH, int srcRowBytes, const uint8_t* srcU,
                         int srcChromaRowBytes, const uint8_t* srcV, int x, int y, int regionW, int regionH,
                         uint8_t* dstY, int dstW, int dstH, int dstRowBytes, uint8_t* dstU,
                         int dstChromaRowBytes, uint8_t* dstV);
using ResizePlanarKernel = void (*)(const uint8_t* srcY, int srcW, int srcH, int srcRowBytes,
                                    const uint8_t* srcU, int srcChromaRowBytes, const uint8_t* srcV,
                                    uint8_t* dstY, int dstW, int dstH, int dstRowBytes, uint8_t* dstU,
                                    int dstChromaRowBytes, uint8_t* dstV);
void ResizeBiline_yuv12(const uint8_t* srcY, int srcW, int srcH, int srcRowBytes, const uint8_t* srcU,
                        int srcChromaRowBytes, const uint8_t* srcV, uint8_t* dstY, int dstW, int dstH,
                        int dstRowBytes, uint8_t* dstU, int dstChromaRowBytes, uint8_t* dstV);
void ResizeBicube_yuv12_2x(const uint8_t* srcY, int srcW, int srcH, int srcRowBytes, const uint8_t* srcU,
                           int srcChromaRowBytes, const uint8_t* srcV, uint8_t* dstY, int dstW, int dstH,
                           int dstRowBytes, uint8_t* dstU, int dstChromaRowBytes, uint8_t* dstV);
void ResizeBicube_yuv12_3x(const uint8_t* srcY, int srcW, int srcH, int srcRowBytes, const uint8_t* srcU,
                           int srcChromaRowBytes, const uint8_t* srcV, uint8_t* dstY, int dstW, int dstH,
                           int dstRowBytes, uint8_t* dstU, int dstChromaRowBytes, uint8_t* dstV);
