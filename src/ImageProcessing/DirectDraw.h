#pragma once

#include <cstdint>

// Drawing straight into 24- and 32-bit pictures (bytes B, G, R and A; colour words 0xAARRGGBB),
// everything clipped to the picture.

// Text in the built-in 16-pixel font; a negative length draws up to the terminating zero. flip != 0:
// the picture is stored top row first.
void DrawTextDirect(uint8_t* img, int imgW, int imgH, int pxBytes, const char* text, int length, int x, int y,
                    uint32_t foreground, uint32_t background, uint8_t flip);
// A one-pixel line on packed 32-bit rows; the end point is not drawn.
void DrawImageLine32(uint8_t* img, int imgW, int imgH, int x0, int y0, int x1, int y1, uint32_t colour);
// Blends a colour into a rectangle; depth 0: 3 bytes per pixel, 1: 4.
void DrawImageColorRect(uint8_t* img, int imgW, int imgH, int imgRowBytes, int depth, int x, int y, int width,
                        int height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
void DrawImageFillColorRect24(uint8_t* img, int imgW, int imgH, int imgRowBytes, int x, int y, int width,
                              int height, uint8_t red, uint8_t green, uint8_t blue);
void DrawImageFillColorRect32(uint8_t* img, int imgW, int imgH, int imgRowBytes, int x, int y, int width,
                              int height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// Blits of 32-bit pictures at (x, y): blended with the source alpha, premultiplied, or copied.
void DrawImage_32_32(uint8_t* dst, int dstW, int dstH, int dstRowBytes, const uint8_t* src, int srcW,
                     int srcH, int srcRowBytes, int x, int y);
void DrawImage_32_32premult(uint8_t* dst, int dstW, int dstH, int dstRowBytes, const uint8_t* src, int srcW,
                            int srcH, int srcRowBytes, int x, int y);
void DrawImage_32_32_copy(uint8_t* dst, int dstW, int dstH, int dstRowBytes, const uint8_t* src, int srcW,
                          int srcH, int srcRowBytes, int x, int y);
