/*
 * Declares the conversions in two layers: dispatchers that take the pixel depth at run time, and
 * the members they choose from, with depth and instruction set fixed by name. Members of one
 * family share a signature so that the dispatchers can hold them in one function pointer type;
 * changing one signature means changing the whole family. Argument order differs between families:
 * packed sources pass the size before the strides, planar sources pass the strides first, and
 * conversions to planar pair each plane with its stride. Most arguments are int, so a swapped pair
 * still compiles. Nothing is returned, so a caller gets no sign that a dispatcher ignored its
 * depth.
 */
#pragma once

#include <cstdint>

// Pixel-format conversion between the layouts of the video path. 32-bit RGB is B, G, R, X in
// memory; widths and heights count pixels, strides count bytes unless a comment says otherwise.
// Every function works on caller-owned buffers, allocates nothing and keeps no state. The plain
// and SSE2 variants round differently (8-bit and 6-bit coefficients); each is exact to its own rule.

// ---- Dispatchers: pick the SSE2 or plain member on every call; bits is 32 or 24, else no-op.
void ColordepthConvert_uyvy_rgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                int bits, int dstStride);
// The plain members read the same byte layout as the uyvy ones but apply the BT.709 matrix instead
// of BT.601. Picking the wrong one of the two gives shifted colours, not an error.
void ColordepthConvert_hdyc_rgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                int bits, int dstStride);
// The plain members use the BT.601 matrix like uyvy, with the YUY2 byte layout in place of UYVY.
void ColordepthConvert_yuvs_rgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                int bits, int dstStride);
// V210 packs six pixels into 16 bytes, so srcStride has to cover 16 bytes for each group of six:
// 1920 pixels take 320 groups, or 5120 bytes.
void ColordepthConvert_v210_rgb(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                int bits, int dstStride);
// Width and height are those of the source, while dstStride belongs to the reduced picture. The
// plain members turn 1920 x 1080 into 960 x 540.
void ColordepthConvert_uyvy_rgb_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                         uint8_t* dst, int bits, int dstStride);
// Takes source dimensions like the uyvy variant; its plain members differ from that variant in the
// matrix alone.
void ColordepthConvert_hdyc_rgb_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                         uint8_t* dst, int bits, int dstStride);
// Here bits is the last argument, after dstStride, whereas the packed dispatchers take bits before
// dstStride. For 24 bits the plain member runs even when SSE2 is present.
void ColordepthConvert_yuv12_rgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                 int uStride, int vStride, uint8_t* dst, int width, int height, int dstStride,
                                 int bits);
// Follows the same selection as ColordepthConvert_yuv12_rgb, but among the BGR members; 24 bits
// again goes to the plain one.
void ColordepthConvert_yuv12_bgr(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                 int uStride, int vStride, uint8_t* dst, int width, int height, int dstStride,
                                 int bits);
// Source rows are width pixels apart; dst receives the Y plane (stride width), then U and V
// (stride width / 2). flip != 0: the source rows are stored bottom-up.
void ColordepthConvert_RGB_yuv12(const uint8_t* src, uint8_t* dst, int width, int height, int bits,
                                 uint8_t flip);

// ---- Packed 4:2:2 and V210 to RGB (source, width, height, source stride, destination, stride).
void ColordepthConvert_uyvy_32(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride);
// Each destination pixel takes three bytes, so 640 pixels need a dstStride of at least 1920. Bytes
// between the row end and the stride are not written.
void ColordepthConvert_uyvy_24(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride);
// A direct call skips the processor test that ColordepthConvert_uyvy_rgb makes through PickSse2,
// so the caller must already know that SSE2 is available.
void ColordepthConvert_uyvy_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride);
void ColordepthConvert_uyvy_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride);
// Averages each 2 x 2 block of luma into one pixel. Chroma is averaged over the two rows alone,
// because 4:2:2 already shares one U and V between two neighbouring pixels.
void ColordepthConvert_uyvy_32_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                        uint8_t* dst, int dstStride);
void ColordepthConvert_uyvy_24_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                        uint8_t* dst, int dstStride);
// Chosen by the reduce2x dispatcher with unchanged arguments, so width and height are source
// dimensions here too.
void ColordepthConvert_uyvy_32_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride);
void ColordepthConvert_uyvy_24_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride);
// An odd width loses its last pixel, as conversion goes by pairs: 641 pixels give 320 pairs and
// 640 written pixels.
void ColordepthConvert_hdyc_32(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride);
void ColordepthConvert_hdyc_24(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride);
void ColordepthConvert_hdyc_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride);
void ColordepthConvert_hdyc_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride);
void ColordepthConvert_hdyc_32_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                        uint8_t* dst, int dstStride);
void ColordepthConvert_hdyc_24_reduce2x(const uint8_t* src, int width, int height, int srcStride,
                                        uint8_t* dst, int dstStride);
void ColordepthConvert_hdyc_32_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride);
void ColordepthConvert_hdyc_24_reduce2x_sse2(const uint8_t* src, int width, int height, int srcStride,
                                             uint8_t* dst, int dstStride);
// The plain yuvs members differ from the uyvy ones just in where Y, U and V are found within each
// four-byte group.
void ColordepthConvert_yuvs_32(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride);
void ColordepthConvert_yuvs_24(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride);
void ColordepthConvert_yuvs_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride);
void ColordepthConvert_yuvs_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride);
// Keeps the upper eight bits of each ten-bit sample and applies the BT.709 matrix. Whole groups of
// six pixels are converted, so a width of 1280 yields 213 groups and 1278 pixels.
void ColordepthConvert_v210_32(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride);
void ColordepthConvert_v210_24(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                               int dstStride);
// Shares its signature with the plain V210 member, which lets ColordepthConvert_v210_rgb swap one
// for the other.
void ColordepthConvert_v210_32_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride);
void ColordepthConvert_v210_24_sse2(const uint8_t* src, int width, int height, int srcStride, uint8_t* dst,
                                    int dstStride);

// ---- Planar 4:2:0 to RGB (Y, U, V planes and strides, destination, width, height, stride).
void ColordepthConvert_yuv12_rgb32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                   int uStride, int vStride, uint8_t* dst, int width, int height,
                                   int dstStride);
// ColordepthConvert_yuv12_rgb uses this for 24 bits whatever the processor; the planar group
// declares SSE2 members for 32-bit output only.
void ColordepthConvert_yuv12_rgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                   int uStride, int vStride, uint8_t* dst, int width, int height,
                                   int dstStride);
void ColordepthConvert_yuv12_rgb32_sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                        int uStride, int vStride, uint8_t* dst, int width, int height,
                                        int dstStride);
// Not among the choices of ColordepthConvert_yuv12_rgb; a caller that wants this variant has to
// name it.
void ColordepthConvert_yuv12_rgb32_alpha255(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                            int uStride, int vStride, uint8_t* dst, int width, int height,
                                            int dstStride);
void ColordepthConvert_yuv12_BGR32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                   int uStride, int vStride, uint8_t* dst, int width, int height,
                                   int dstStride);
// The 24-bit choice of ColordepthConvert_yuv12_bgr, with or without SSE2.
void ColordepthConvert_yuv12_BGR24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                   int uStride, int vStride, uint8_t* dst, int width, int height,
                                   int dstStride);
void ColordepthConvert_yuv12_BGR32_sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                        int uStride, int vStride, uint8_t* dst, int width, int height,
                                        int dstStride);
// Like its RGB counterpart, this is not reached through the dispatcher.
void ColordepthConvert_yuv12_BGR32_alpha255(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
                                            int uStride, int vStride, uint8_t* dst, int width, int height,
                                            int dstStride);

// ---- RGB to planar 4:2:0. The source stride counts pixels; the SSE2 members expect the Y stride
// to equal it.
void ColordepthConvert_32_yuv12(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride, uint8_t* u,
                                int uStride, uint8_t* v, int vStride, int width, int height);
// With the stride in pixels, a row must span a multiple of three bytes. A 641-pixel row of 1923
// bytes padded to 1924 cannot be described, since 1924 / 3 is not whole.
void ColordepthConvert_24_yuv12(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride, uint8_t* u,
                                int uStride, uint8_t* v, int vStride, int width, int height);
// The flip members serve sources whose first row in memory is the bottom of the picture.
// ColordepthConvert_RGB_yuv12 picks them when its flip argument is nonzero.
void ColordepthConvert_32_yuv12_flip(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width, int height);
void ColordepthConvert_24_yuv12_flip(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width, int height);
// The dispatcher's SSE2 choice for 32-bit sources whose width is not a multiple of 4.
void ColordepthConvert_32_yuv12_sse2(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width, int height);
// Used by the dispatcher at every width when SSE2 is present; the 24-bit path has no separate
// member for multiples of 4.
void ColordepthConvert_24_yuv12_sse2(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width, int height);
void ColordepthConvert_32_yuv12_flip_sse2(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                          uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                          int height);
void ColordepthConvert_24_yuv12_flip_sse2(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                          uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                          int height);
// The dispatcher calls this just for widths divisible by 4. It passes the same planes, strides and
// size as for the other members, so the suffix does not stand for a scaled picture.
void ColordepthConvert_32_yuv12_sse2_2x(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                        uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                        int height);
// Bottom-up counterpart of the member above, under the same width condition in the dispatcher.
void ColordepthConvert_32_yuv12_flip_sse2_2x(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                             uint8_t* u, int uStride, uint8_t* v, int vStride, int width,
                                             int height);
// ColordepthConvert_RGB_yuv12 does not choose this member; it is reached by a direct call.
void ColordepthConvert_32_yuv12_fast(const uint8_t* src, int srcStridePixels, uint8_t* y, int yStride,
                                     uint8_t* u, int uStride, uint8_t* v, int vStride, int width, int height);

// UYVY rows width * 2 bytes apart to planar 4:2:0; the ninth argument is not read.
void ColordepthConvert_uyvy_yuv12(const uint8_t* src, int width, uint8_t* y, int yStride, uint8_t* u,
                                  int uStride, uint8_t* v, int vStride, int unused, int height);

// ---- RGB to packed 4:2:2: source rows width * 4 (or 3) bytes apart, destination rows width * 2.
void ColordepthConvert_32_uyvy(const uint8_t* src, int width, int height, uint8_t* dst);
// No stride can be passed, so padded rows do not fit: a 1280-pixel row is read as 3840 bytes and
// written as 2560.
void ColordepthConvert_24_uyvy(const uint8_t* src, int width, int height, uint8_t* dst);
void ColordepthConvert_32_yuyv(const uint8_t* src, int width, int height, uint8_t* dst);
void ColordepthConvert_24_yuyv(const uint8_t* src, int width, int height, uint8_t* dst);

// ---- Repacking of width * height pixels as one run.
void ColordepthConvert_24_32(const uint8_t* src, int width, int height, uint8_t* dst);
void ColordepthConvert_32_24(const uint8_t* src, int width, int height, uint8_t* dst);
// Unlike the run-based repackers, this one takes strides for both sides and can therefore describe
// padded rows.
void ColordepthConvert_24_32_row(const uint8_t* src, int srcStride, int width, int height, uint8_t* dst,
                                 int dstStride);
// In place; the buffer must hold width * height * 4 bytes.
void ColordepthConvert_24_32_same(uint8_t* buffer, int width, int height);
void ColordepthConvert_32_24_same(uint8_t* buffer, int width, int height);
void ColordepthConvert_16_32(const uint8_t* src, int width, int height, uint8_t* dst);
void ColordepthConvert_16_24(const uint8_t* src, int width, int height, uint8_t* dst);
// Width and height come after both strides here, unlike in the neighbouring repackers.
void ColordepthConvert_ARGB_BGRA(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width,
                                 int height);
void ColordepthConvertSetAlphaChannel32(uint8_t* buffer, int width, int height, uint8_t value);

// ---- BT.709 gamma: 8-bit codes to 16-bit linear light (0 .. 32767) and back. skip is the
// number of bytes after each 3-byte pixel of the 8-bit side.
void BTGamma8x3PadToLinearInt16x3(int16_t* dst, const uint8_t* src, int skip, int pixelCount);
// The skip argument now belongs to the destination: 0 suits packed 24-bit pixels and 1 suits
// 32-bit pixels. The 16-bit side is read as triplets with no gap.
void LinearInt16x3ToBTGamma8x3Pad(uint8_t* dst, int skip, const int16_t* src, int pixelCount);
