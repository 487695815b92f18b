#pragma once

#include <cstdint>

// Red/cyan anaglyphs of stereo pictures, mixed in linear light with one least-squares matrix per
// eye. Pixels are B, G, R followed by pad bytes (0 for 24-bit, 1 for 32-bit) that are neither read
// nor written; source strides may be negative (rows stored bottom-up).
void AnaglyphFrom2Bgr(uint8_t* dst, int dstPad, int dstStride, const uint8_t* left, int leftPad,
                      int leftStride, const uint8_t* right, int rightPad, int rightStride, int width,
                      int height);
// Top half left eye, bottom half right eye (TLBR) or the other way round (TRBL); the anaglyph,
// width x height/2, replaces the top half. height must be even.
void AnaglyphFrom2BgrVerticalTLBR(uint8_t* picture, int pad, int stride, int width, int height);
void AnaglyphFrom2BgrVerticalTRBL(uint8_t* picture, int pad, int stride, int width, int height);
// Left half of each row left eye, right half right eye (LR) or the other way round (RL); the
// anaglyph, width/2 x height, is written from the start with dstStride <= srcStride. width even.
void AnaglyphFrom2BgrHorizontalLR(uint8_t* picture, int pad, int dstStride, int srcStride, int width,
                                  int height);
void AnaglyphFrom2BgrHorizontalRL(uint8_t* picture, int pad, int dstStride, int srcStride, int width,
                                  int height);
