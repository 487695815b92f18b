// YUV to RGB members: golden pixels, then every member on random pictures with odd widths and
// strides against its own rule, with the untouched bytes of the destination checked too.
#include "ImageProcessing/ColordepthConvert.h"

#include "TestPictures.h"
#include "YuvModels.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using PackedFn = void (*)(const uint8_t*, int, int, int, uint8_t*, int);
using PlanarFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, int, int, int, uint8_t*, int, int,
                          int);

// The rule decides three things in the expected picture: the arithmetic, how many pixels at the
// end of a row stay unwritten, and what happens to the fourth byte.
enum class Rule { Plain, Sse2 };

// Writes one pixel of the expected picture: three bytes, or four when the member writes the fourth.
void putPixel(uint8_t* p, const Bgra& c, int pixelBytes, Rule rule, bool swapRB = false, int alpha = -1) {
    // Swapping here changes only where the two values are stored; the colour itself is computed in
    // the same way for both byte orders.
    p[0] = swapRB ? c[2] : c[0];
    p[1] = c[1];
    p[2] = swapRB ? c[0] : c[2];
    // A given alpha wins over the rule. With three-byte pixels p[3] already belongs to the next
    // pixel or to the padding, so it must not be written, whatever the rule.
    if (pixelBytes == 4 && alpha >= 0) {
        p[3] = static_cast<uint8_t>(alpha);
    } else if (pixelBytes == 4 && rule == Rule::Sse2) {
        p[3] = c[3];
    }
}

// rounding reaches only the plain model; the SSE2 model takes no such term, so an SSE2 case gives
// the same result with 256 or 128. Both coefficient sets are passed and the one that does not
// belong to the rule is ignored.
Bgra rule(Rule r, int y, int u, int v, const Coefficients& plain, const Coefficients& sse, int rounding) {
    return r == Rule::Plain ? PlainRule(y, u, v, plain, rounding) : Sse2Rule(y, u, v, sse);
}

TEST(ColordepthConvertYuv, GoldenPixels) {
    // UYVY groups (U, Y0, V, Y1) = (128, 16, 128, 235); the plain member leaves the fourth byte.
    struct Case {
        const char* name;
        PackedFn fn;
        // These are the first two pixels in B, G, R, fourth byte order. The SSE2 member ends at
        // 253 for white and puts the same scaled luma into the fourth byte.
        Bgra first, second;
    } cases[] = {
        {"plain", ColordepthConvert_uyvy_32, {1, 1, 1, 0xEE}, {255, 255, 255, 0xEE}},
        {"sse2", ColordepthConvert_uyvy_32_sse2, {0, 0, 0, 0}, {253, 253, 253, 253}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The group is given twice because the SSE2 members convert four pixels at a time and
        // would write nothing for a width of 2.
        uint8_t src[8] = {128, 16, 128, 235, 128, 16, 128, 235};
        uint8_t dst[16];
        std::fill(std::begin(dst), std::end(dst), 0xEE);
        c.fn(src, 4, 1, 8, dst, 16);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dst[i], c.first[i]) << "byte " << i;
            EXPECT_EQ(dst[4 + i], c.second[i]) << "byte " << 4 + i;
        }
    }

    // The packed members round with 256, the planar ones with 128: (82, 90, 240).
    uint8_t packed[4] = {90, 82, 240, 82};
    uint8_t packedOut[6];
    // The rounding term decides the blue byte of this red: 1 with 256 here, 0 with 128 in the
    // planar call below. Green is 1 and red 255 in both.
    ColordepthConvert_uyvy_24(packed, 2, 1, 4, packedOut, 6);
    EXPECT_EQ((Bgra{packedOut[0], packedOut[1], packedOut[2], 0}), (Bgra{1, 1, 255, 0}));
    uint8_t y[4] = {82, 82, 82, 82}, u = 90, v = 240, planarOut[12];
    // One U and one V byte serve the whole 2x2 block, so both chroma strides are 1.
    ColordepthConvert_yuv12_rgb24(y, &u, &v, 2, 1, 1, planarOut, 2, 2, 6);
    EXPECT_EQ((Bgra{planarOut[0], planarOut[1], planarOut[2], 0}), (Bgra{0, 1, 255, 0}));

    // Planar: Y 235 is white and Y 16 black.
    uint8_t white[4] = {235, 235, 16, 16}, grey = 128, rgb[16];
    ColordepthConvert_yuv12_rgb32(white, &grey, &grey, 2, 1, 1, rgb, 2, 2, 8);
    // Bytes 3 and 7 are left out, as the plain member does not write them and rgb has no start
    // values. Row 0 is white and row 1 black with the same chroma, so this also shows that each
    // row takes its own luma.
    for (int i : {0, 1, 2, 4, 5, 6}) {
        EXPECT_EQ(rgb[i], 255);
        EXPECT_EQ(rgb[8 + i], 0);
    }
}

TEST(ColordepthConvertYuv, V210GoldenGroupAndWidths) {
    // One group: U0 Y0 V0 | Y1 U1 Y2 | V1 Y3 U2 | Y4 V2 Y5, 10-bit; the 8-bit value is bits 2-9.
    auto word = [](int a, int b, int c) { return static_cast<uint32_t>(a | (b << 10) | (c << 20)); };
    // The luma fields alternate between 64 and 940, which become 64 >> 2 = 16 and 940 >> 2 = 235,
    // and each chroma field is 512, which becomes 128. A luma field read from the wrong place thus
    // gives a wrong level or mid grey.
    const uint32_t group[4] = {word(512, 64, 512), word(940, 512, 64), word(512, 940, 512),
                               word(64, 512, 940)};
    uint8_t src[16];
    std::memcpy(src, group, 16);
    uint8_t dst[18];
    ColordepthConvert_v210_24(src, 6, 1, 16, dst, 18);
    const uint8_t expected[6] = {1, 255, 1, 255, 1, 255}; // Y 16, 235, ... with grey chroma (rounding 256)
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dst[3 * i], expected[i]) << "pixel " << i;
        EXPECT_EQ(dst[3 * i + 2], expected[i]) << "pixel " << i;
    }

    // Width 1926 reads 321 groups; 1924 leaves the last 4 pixels unwritten.
    for (int width : {1926, 1924}) {
        SCOPED_TRACE(width);
        // The source holds whole groups only: 321 * 16 = 5136 bytes for 1926 pixels and 320 * 16 =
        // 5120 for 1924. The last four pixels of 1924 have no input bytes at all.
        TestPicture in = TestPicture::random(1, (width / 6) * 16, (width / 6) * 16, 7);
        // 0x11 marks the destination so that pixels left alone can be recognised.
        TestPicture out(1, 4 * width, 4 * width, 0x11);
        ColordepthConvert_v210_32(in.data(), width, 1, in.stride, out.data(), out.stride);
        const int written = (width / 6) * 6;
        EXPECT_EQ(written, width == 1926 ? 1926 : 1920);
        // For 1926 this loop has nothing to do; for 1924 it checks pixels 1920 to 1923.
        for (int x = written; x < width; ++x) {
            EXPECT_EQ(out.row(0)[4 * x], 0x11);
        }
    }
}

// One row of the table for the packed 4:2:2 members. The HDYC members share the UYVY byte order
// and differ only in their coefficients, so uyvy is true for them as well.
struct PackedCase {
    const char* name;
    PackedFn fn;
    bool uyvy;
    const Coefficients* plain;
    const Coefficients* sse;
    int pixelBytes;
    Rule rule;
};

// Expected destination of a full-size packed member, written over a copy of the destination.
void expectPacked(const PackedCase& c, const TestPicture& src, int width, int height, TestPicture& expected) {
    // Plain members convert whole pairs, SSE2 members whole groups of four: width 22 gives 22 and
    // 20 pixels, width 3 gives 2 and 0. The rest of the row keeps what the destination held
    // before.
    const int pixels = c.rule == Rule::Plain ? width & ~1 : width & ~3;
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = src.row(r);
        for (int x = 0; x < pixels; ++x) {
            // Two neighbouring pixels share one four-byte group and so its chroma. Pixel 5 uses
            // bytes 8 to 11.
            const uint8_t* g = s + 4 * (x / 2);
            const int u = c.uyvy ? g[0] : g[1], v = c.uyvy ? g[2] : g[3];
            // An odd x takes the second luma of the group. For pixel 5 that is g[3] in UYVY order
            // and g[2] in YUYV order.
            const int y = c.uyvy ? g[1 + 2 * (x & 1)] : g[2 * (x & 1)];
            putPixel(expected.row(r) + x * c.pixelBytes, rule(c.rule, y, u, v, *c.plain, *c.sse, 256),
                     c.pixelBytes, c.rule);
        }
    }
}

TEST(ColordepthConvertYuv, PackedMembersFollowTheirRules) {
    const PackedCase cases[] = {
        {"uyvy_32", ColordepthConvert_uyvy_32, true, &kPlain601, &kSse601, 4, Rule::Plain},
        {"uyvy_24", ColordepthConvert_uyvy_24, true, &kPlain601, &kSse601, 3, Rule::Plain},
        {"uyvy_32_sse2", ColordepthConvert_uyvy_32_sse2, true, &kPlain601, &kSse601, 4, Rule::Sse2},
        {"uyvy_24_sse2", ColordepthConvert_uyvy_24_sse2, true, &kPlain601, &kSse601, 3, Rule::Sse2},
        {"hdyc_32", ColordepthConvert_hdyc_32, true, &kPlain709, &kSse709, 4, Rule::Plain},
        {"hdyc_24", ColordepthConvert_hdyc_24, true, &kPlain709, &kSse709, 3, Rule::Plain},
        {"hdyc_32_sse2", ColordepthConvert_hdyc_32_sse2, true, &kPlain709, &kSse709, 4, Rule::Sse2},
        {"hdyc_24_sse2", ColordepthConvert_hdyc_24_sse2, true, &kPlain709, &kSse709, 3, Rule::Sse2},
        {"yuvs_32", ColordepthConvert_yuvs_32, false, &kPlain601, &kSse601, 4, Rule::Plain},
        {"yuvs_24", ColordepthConvert_yuvs_24, false, &kPlain601, &kSse601, 3, Rule::Plain},
        {"yuvs_32_sse2", ColordepthConvert_yuvs_32_sse2, false, &kPlain601, &kSse601, 4, Rule::Sse2},
        {"yuvs_24_sse2", ColordepthConvert_yuvs_24_sse2, false, &kPlain601, &kSse601, 3, Rule::Sse2},
    };
    // The widths cover less than a pair, less than four pixels, exact units and every kind of
    // remainder after them.
    const int widths[] = {1, 3, 4, 6, 7, 13, 22, 37};
    for (const PackedCase& c : cases) {
        for (int width : widths) {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            const int height = 3;
            // The used part of a source row has only whole pairs, so an odd last pixel has no
            // input. The 6 bytes of padding make the stride differ from the row length, and the
            // width doubles as the seed.
            const TestPicture src = TestPicture::random(height, 4 * (width / 2), 4 * (width / 2) + 6, width);
            TestPicture actual(height, width * c.pixelBytes, width * c.pixelBytes + 5);
            // Both pictures start out equal, so after the call any byte outside the expected
            // pixels that differs was written wrongly.
            TestPicture expected = actual;
            c.fn(src.data(), width, height, src.stride, actual.data(), actual.stride);
            expectPacked(c, src, width, height, expected);
            EXPECT_EQ(actual.bytes, expected.bytes);
        }
    }
}

// The half-size members turn each block of 2x2 source pixels into one pixel. The expected value
// averages Y, U and V first and converts afterwards; averaging converted colours would round and
// clip differently.
TEST(ColordepthConvertYuv, HalfSizeMembersFollowTheirRules) {
    struct Case {
        const char* name;
        PackedFn fn;
        const Coefficients* plain;
        const Coefficients* sse;
        int pixelBytes;
        Rule rule;
    } cases[] = {
        {"uyvy_32_reduce2x", ColordepthConvert_uyvy_32_reduce2x, &kPlain601, &kSse601, 4, Rule::Plain},
        {"uyvy_24_reduce2x", ColordepthConvert_uyvy_24_reduce2x, &kPlain601, &kSse601, 3, Rule::Plain},
        {"uyvy_32_reduce2x_sse2", ColordepthConvert_uyvy_32_reduce2x_sse2, &kPlain601, &kSse601, 4,
         Rule::Sse2},
        {"uyvy_24_reduce2x_sse2", ColordepthConvert_uyvy_24_reduce2x_sse2, &kPlain601, &kSse601, 3,
         Rule::Sse2},
        {"hdyc_32_reduce2x", ColordepthConvert_hdyc_32_reduce2x, &kPlain709, &kSse709, 4, Rule::Plain},
        {"hdyc_24_reduce2x_sse2", ColordepthConvert_hdyc_24_reduce2x_sse2, &kPlain709, &kSse709, 3,
         Rule::Sse2},
    };
    for (const Case& c : cases) {
        for (int width : {2, 4, 6, 9, 20, 38, 44}) {
            for (int height : {1, 2, 5}) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + "x" +
                             std::to_string(height));
                const TestPicture src =
                    TestPicture::random(height, 4 * (width / 2), 4 * (width / 2) + 2, width + height);
                const int dstWidth = width / 2;
                // A height of 1 gives no output row, but the picture keeps one so that there are
                // bytes to check for stray writes.
                TestPicture actual(height / 2 > 0 ? height / 2 : 1, dstWidth * c.pixelBytes + 1,
                                   dstWidth * c.pixelBytes + 3);
                TestPicture expected = actual;
                c.fn(src.data(), width, height, src.stride, actual.data(), actual.stride);
                // The SSE2 members take four source pixels for two results: width 6 gives 3 pixels
                // in the plain rule and 2 in the SSE2 rule, width 2 gives 1 and 0.
                const int outPixels = c.rule == Rule::Plain ? width / 2 : (width / 4) * 2;
                for (int j = 0; j < height / 2; ++j) {
                    for (int k = 0; k < outPixels; ++k) {
                        // One four-byte group holds both pixels of a pair, so output pixel k needs
                        // group k of two rows: four lumas, but only two values each of U and V.
                        const uint8_t* a = src.row(2 * j) + 4 * k;
                        const uint8_t* b = src.row(2 * j + 1) + 4 * k;
                        int y, u, v;
                        if (c.rule == Rule::Plain) {
                            // The plain average cuts off, the SSE2 one rounds up at each stage.
                            // Lumas of 1, 0, 0, 0 give 1 >> 2 = 0 here, but (1 + 0 + 1) >> 1 = 1
                            // in the other branch.
                            y = (a[1] + a[3] + b[1] + b[3]) >> 2;
                            u = (a[0] + b[0]) >> 1;
                            v = (a[2] + b[2]) >> 1;
                        } else {
                            // The two rows are averaged before the two columns. The order matters
                            // because of the rounding in between.
                            y = (((a[1] + b[1] + 1) >> 1) + ((a[3] + b[3] + 1) >> 1) + 1) >> 1;
                            u = (a[0] + b[0] + 1) >> 1;
                            v = (a[2] + b[2] + 1) >> 1;
                        }
                        putPixel(expected.row(j) + k * c.pixelBytes,
                                 rule(c.rule, y, u, v, *c.plain, *c.sse, 256), c.pixelBytes, c.rule);
                    }
                }
                EXPECT_EQ(actual.bytes, expected.bytes);
            }
        }
    }
}

TEST(ColordepthConvertYuv, V210MembersFollowTheirRules) {
    struct Case {
        const char* name;
        PackedFn fn;
        int pixelBytes;
        Rule rule;
    } cases[] = {
        {"v210_32", ColordepthConvert_v210_32, 4, Rule::Plain},
        {"v210_24", ColordepthConvert_v210_24, 3, Rule::Plain},
        {"v210_32_sse2", ColordepthConvert_v210_32_sse2, 4, Rule::Sse2},
        {"v210_24_sse2", ColordepthConvert_v210_24_sse2, 3, Rule::Sse2},
    };
    for (const Case& c : cases) {
        // Width 5 has no whole group, so nothing may be written; 11 converts 6 pixels and 50
        // converts 48.
        for (int width : {5, 6, 11, 12, 50}) {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            const int height = 2, groups = width / 6;
            TestPicture src = TestPicture::random(height, 16 * groups, 16 * groups + 8, width);
            // Byte 3 of each little-endian word holds bits 24 to 31. The stride, 16 * groups + 8,
            // is a multiple of 4, so the step of 4 stays on word boundaries across rows.
            for (size_t i = 3; i < src.bytes.size(); i += 4) {
                src.bytes[i] &= 0x3f; // bits 30-31 are zero in valid input
            }
            TestPicture actual(height, width * c.pixelBytes, width * c.pixelBytes + 2);
            TestPicture expected = actual;
            c.fn(src.data(), width, height, src.stride, actual.data(), actual.stride);
            for (int r = 0; r < height; ++r) {
                for (int g = 0; g < groups; ++g) {
                    uint32_t w[4];
                    // Copying the group gives proper 32-bit words without reading the byte buffer
                    // through a pointer of another type.
                    std::memcpy(w, src.row(r) + 16 * g, 16);
                    // Takes the upper 8 bits of a 10-bit field: field 1 is shifted by 12. The two
                    // lowest bits are dropped without rounding, so 940 to 943 all give 235.
                    auto f = [&](int i, int field) {
                        return static_cast<int>((w[i] >> (10 * field + 2)) & 0xff);
                    };
                    // The fields run on across the words in the order U, Y, V, Y, so the lumas sit
                    // at a different place in each word. These two lines are that order written
                    // out.
                    const int y[6] = {f(0, 1), f(1, 0), f(1, 2), f(2, 1), f(3, 0), f(3, 2)};
                    const int u[3] = {f(0, 0), f(1, 1), f(2, 2)}, v[3] = {f(0, 2), f(2, 0), f(3, 1)};
                    for (int i = 0; i < 6; ++i) {
                        // Chroma i / 2 serves two pixels: pixels 4 and 5 share u[2] and v[2].
                        putPixel(expected.row(r) + (6 * g + i) * c.pixelBytes,
                                 rule(c.rule, y[i], u[i / 2], v[i / 2], kPlain709, kSse709, 256),
                                 c.pixelBytes, c.rule);
                    }
                }
            }
            EXPECT_EQ(actual.bytes, expected.bytes);
        }
    }
}

TEST(ColordepthConvertYuv, PlanarMembersFollowTheirRules) {
    struct Case {
        const char* name;
        PlanarFn fn;
        int pixelBytes;
        Rule rule;
        bool swapRB;
        int alpha; // -1: unwritten or the SSE2 luma
    } cases[] = {
        {"rgb32", ColordepthConvert_yuv12_rgb32, 4, Rule::Plain, false, -1},
        {"rgb24", ColordepthConvert_yuv12_rgb24, 3, Rule::Plain, false, -1},
        {"rgb32_alpha255", ColordepthConvert_yuv12_rgb32_alpha255, 4, Rule::Plain, false, 255},
        {"BGR32", ColordepthConvert_yuv12_BGR32, 4, Rule::Plain, true, -1},
        {"BGR24", ColordepthConvert_yuv12_BGR24, 3, Rule::Plain, true, -1},
        {"BGR32_alpha255", ColordepthConvert_yuv12_BGR32_alpha255, 4, Rule::Plain, true, 255},
        {"rgb32_sse2", ColordepthConvert_yuv12_rgb32_sse2, 4, Rule::Sse2, false, -1},
        {"BGR32_sse2", ColordepthConvert_yuv12_BGR32_sse2, 4, Rule::Sse2, true, -1},
    };
    for (const Case& c : cases) {
        // The widths 7, 8 and 9 lie around the unit of eight pixels that the SSE2 members convert
        // at once; 17, 30 and 41 leave remainders after several units.
        for (int width : {1, 7, 8, 9, 17, 30, 41}) {
            for (int height : {1, 2, 5}) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + "x" +
                             std::to_string(height));
                // Plane sizes are kept at 1 or more so that the smallest pictures still have
                // chroma buffers to pass, even though no pixel uses them.
                const int cw = width / 2, ch = height / 2 > 0 ? height / 2 : 1;
                // The three planes have different strides and seeds, so a member that swaps U and
                // V or uses the wrong stride gives a different picture.
                const TestPicture y = TestPicture::random(height, width, width + 3, width * 7 + height);
                const TestPicture u = TestPicture::random(ch, cw > 0 ? cw : 1, cw + 5, width + 1);
                const TestPicture v = TestPicture::random(ch, cw > 0 ? cw : 1, cw + 2, width + 2);
                TestPicture actual(height, width * c.pixelBytes, width * c.pixelBytes + 7);
                TestPicture expected = actual;
                c.fn(y.data(), u.data(), v.data(), y.stride, u.stride, v.stride, actual.data(), width, height,
                     actual.stride);
                // Width 30 gives 30 columns in the plain rule and 24 in the SSE2 rule; width 7
                // gives 6 and 0.
                const int columns = c.rule == Rule::Plain ? width & ~1 : width & ~7;
                // Rows are converted in pairs, so height 5 leaves its last row untouched and
                // height 1 writes nothing.
                for (int r = 0; r < (height & ~1); ++r) {
                    for (int x = 0; x < columns; ++x) {
                        // Each chroma sample is used for two columns and two rows without
                        // blending: pixel 5 of row 3 takes sample 2 of chroma row 1.
                        const int cu = u.row(r / 2)[x / 2], cv = v.row(r / 2)[x / 2];
                        putPixel(expected.row(r) + x * c.pixelBytes,
                                 rule(c.rule, y.row(r)[x], cu, cv, kPlain601, kSse601, 128), c.pixelBytes,
                                 c.rule, c.swapRB, c.alpha);
                    }
                }
                EXPECT_EQ(actual.bytes, expected.bytes);
            }
        }
    }
}

TEST(ColordepthConvertYuv, DispatchersPickByProcessor) {
    // The same picture through each dispatcher, with and without SSE2, against the named members.
    const int width = 24, height = 4;
    // V210 needs 24 / 6 * 16 = 64 bytes for a row, the other formats 48. Random bytes serve every
    // format, since both sides of the comparison read them by the same rule.
    const TestPicture packed = TestPicture::random(height, 64, 64, 3); // V210 rows are the longest
    struct Case {
        const char* name;
        // Unlike the named members, the dispatchers take the bits per pixel, placed before the
        // destination stride.
        void (*dispatch)(const uint8_t*, int, int, int, uint8_t*, int, int);
        PackedFn plain32, sse32, plain24, sse24;
    } cases[] = {
        {"uyvy", ColordepthConvert_uyvy_rgb, ColordepthConvert_uyvy_32, ColordepthConvert_uyvy_32_sse2,
         ColordepthConvert_uyvy_24, ColordepthConvert_uyvy_24_sse2},
        {"hdyc", ColordepthConvert_hdyc_rgb, ColordepthConvert_hdyc_32, ColordepthConvert_hdyc_32_sse2,
         ColordepthConvert_hdyc_24, ColordepthConvert_hdyc_24_sse2},
        {"yuvs", ColordepthConvert_yuvs_rgb, ColordepthConvert_yuvs_32, ColordepthConvert_yuvs_32_sse2,
         ColordepthConvert_yuvs_24, ColordepthConvert_yuvs_24_sse2},
        {"v210", ColordepthConvert_v210_rgb, ColordepthConvert_v210_32, ColordepthConvert_v210_32_sse2,
         ColordepthConvert_v210_24, ColordepthConvert_v210_24_sse2},
        {"uyvy_reduce2x", ColordepthConvert_uyvy_rgb_reduce2x, ColordepthConvert_uyvy_32_reduce2x,
         ColordepthConvert_uyvy_32_reduce2x_sse2, ColordepthConvert_uyvy_24_reduce2x,
         ColordepthConvert_uyvy_24_reduce2x_sse2},
        {"hdyc_reduce2x", ColordepthConvert_hdyc_rgb_reduce2x, ColordepthConvert_hdyc_32_reduce2x,
         ColordepthConvert_hdyc_32_reduce2x_sse2, ColordepthConvert_hdyc_24_reduce2x,
         ColordepthConvert_hdyc_24_reduce2x_sse2},
    };
    for (const Case& c : cases) {
        for (bool simd : {true, false}) {
            // 16 bits is a depth the dispatchers have no member for; the call must then leave the
            // destination as it was.
            for (int bits : {32, 24, 16}) {
                SCOPED_TRACE(std::string(c.name) + (simd ? " sse2 " : " plain ") + std::to_string(bits));
                // The buffers fit the largest output, full size at 32 bits. The half-size members
                // write only part of them, and the 0x5A left in the rest is compared as well.
                std::vector<uint8_t> viaDispatch(4 * width * height, 0x5A), direct(4 * width * height, 0x5A);
                {
                    // The object exists only for the plain runs and only inside this block, so the
                    // choice it forces covers the dispatcher call and nothing after it.
                    std::unique_ptr<PlainVariantsOnly> plain(simd ? nullptr : new PlainVariantsOnly);
                    c.dispatch(packed.data(), width, height, packed.stride, viaDispatch.data(), bits,
                               4 * width);
                }
                // For 16 bits this picks a 24-bit member, but the check below keeps it from being
                // called, so direct stays at 0x5A throughout.
                PackedFn member = bits == 32 ? (simd ? c.sse32 : c.plain32) : (simd ? c.sse24 : c.plain24);
                if (bits != 16) {
                    member(packed.data(), width, height, packed.stride, direct.data(), 4 * width);
                }
                EXPECT_EQ(viaDispatch, direct);
            }
        }
    }
}

} // namespace
