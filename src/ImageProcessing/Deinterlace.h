#pragma once

#include <cstdint>

// Deinterlacers. bits selects the layout: 32 and 24 (RGB), 16 (packed 4:2:2), 20 (V210). Row k
// of every picture starts at k * stride. The plain members truncate; the SSE2 members of 8-bit
// layouts round up (V210 truncates in both).

// Every row but the first and the last blended with its neighbours into dst; other bits write nothing.
void DeinterlaceBlend(const uint8_t* src, int width, int height, int bits, int stride, uint8_t* dst);
// In place: each odd row between two even rows becomes their average (bits 16, 24 or 32).
void DeinterlaceDiscard(uint8_t* picture, int width, int height, int bits, int stride);
// Weaves two fields of height rows into dst (2 * height rows), blending each line with the
// interpolation of the other field.
void DeinterlaceBlendField(const uint8_t* first, const uint8_t* second, int width, int height, int bits,
                           int stride, uint8_t* dst);

void DeinterlaceBlend_32(const uint8_t* src, int width, int height, int stride, uint8_t* dst);
void DeinterlaceBlend_24(const uint8_t* src, int width, int height, int stride, uint8_t* dst);
void DeinterlaceBlend_16(const uint8_t* src, int width, int height, int stride, uint8_t* dst);
void DeinterlaceBlend_v210(const uint8_t* src, int width, int height, int stride, uint8_t* dst);
void DeinterlaceBlend_32_sse2(const uint8_t* src, int width, int height, int stride, uint8_t* dst);
void DeinterlaceBlend_24_sse2(const uint8_t* src, int width, int height, int stride, uint8_t* dst);
void DeinterlaceBlend_16_sse2(const uint8_t* src, int width, int height, int stride, uint8_t* dst);
// Contiguous rows: totalBytes = rowLength * height.
void DeinterlaceBlend_sse2(const uint8_t* src, long totalBytes, int rowLength, uint8_t* dst);
void DeinterlaceBlend_v210_sse2(const uint8_t* src, int width, int height, int stride, uint8_t* dst);

void DeinterlaceDiscard_32(uint8_t* picture, int width, int height, int stride);
void DeinterlaceDiscard_24(uint8_t* picture, int width, int height, int stride);
void DeinterlaceDiscard_32_sse2(uint8_t* picture, int width, int height, int stride);
void DeinterlaceDiscard_24_sse2(uint8_t* picture, int width, int height, int stride);

void DeinterlaceBlendField_32(const uint8_t* first, const uint8_t* second, int width, int height, int stride,
                              uint8_t* dst);
void DeinterlaceBlendField_24(const uint8_t* first, const uint8_t* second, int width, int height, int stride,
                              uint8_t* dst);
void DeinterlaceBlendField_16(const uint8_t* first, const uint8_t* second, int width, int height, int stride,
                              uint8_t* dst);
// Blends whole strides (the stride is also the row length), for any layout.
void DeinterlaceBlendField_sse2(const uint8_t* first, const uint8_t* second, uint8_t* dst, int stride,
                                int height);
