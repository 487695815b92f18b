#pragma once

#include <cstdint>

// Exchange of the first and third byte of every 24- or 32-bit pixel (B, G, R <-> R, G, B).

// In place. A non-zero stride other than the row length swaps row by row; otherwise the rows are
// taken as contiguous. bits other than 24 or 32 do nothing.
void ColordepthConvert_swap(uint8_t* buffer, int width, int height, int stride, int bits);
// Copying; the stride is shared by source and destination. Without SSE2 (or for a width not a
// multiple of 4) the 32-bit copy leaves the destination's fourth byte unwritten.
void ColordepthConvert_swap_to(const uint8_t* src, uint8_t* dst, int width, int height, int stride, int bits);

void ColordepthConvert_swap_24(uint8_t* buffer, int width, int height, int stride);
void ColordepthConvert_swap_32(uint8_t* buffer, int width, int height, int stride);
void ColordepthConvert_swap_24_short(uint8_t* buffer, int width, int height);
void ColordepthConvert_swap_32_short(uint8_t* buffer, int width, int height);
void ColordepthConvert_swap_24_copy(const uint8_t* src, uint8_t* dst, int width, int height, int stride);
void ColordepthConvert_swap_32_copy(const uint8_t* src, uint8_t* dst, int width, int height, int stride);
// SSE2, four pixels a step: the in-place forms over width * height consecutive pixels (a multiple
// of 4), the copying forms row by row; the 32-bit copy keeps the fourth byte.
void ColordepthConvert_swap_24_sse2(uint8_t* buffer, int width, int height);
void ColordepthConvert_swap_32_sse2(uint8_t* buffer, int width, int height);
void ColordepthConvert_swap_24_copy_sse2(const uint8_t* src, uint8_t* dst, int width, int height, int stride);
void ColordepthConvert_swap_32_copy_sse2(const uint8_t* src, uint8_t* dst, int width, int height, int stride);
