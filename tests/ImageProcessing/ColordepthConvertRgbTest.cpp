// RGB to 4:2:0 and 4:2:2, repacking and the gamma coder.
#include "ImageProcessing/ColordepthConvert.h"

#include "TestPictures.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using ToPlanarFn = void (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);

// Selects the luma formula of the expected planes. The two are close but not equal: pure green
// gives (129 * 255 + 4096) >> 8 = 144 in the plain one and ((64 * 255) >> 7) + 16 = 143 in the
// SSE2 one.
enum class Luma { Plain, Sse2 };
// Selects how four pixels become one chroma input. For the values 0, 0, 0, 1 Truncated gives 1 >>
// 2 = 0, while RoundedUp rounds at both of its stages and gives 1.
enum class Average { Truncated, RoundedUp };

// Destination planes for one call. The two chroma strides differ from each other, so a member that
// mixes them up writes to the wrong places. Chroma planes keep at least one row, also for a height
// of 1, where no chroma is written.
struct Planes {
    TestPicture y, u, v;
    Planes(int width, int height, int yStride)
        : y(height, width, yStride), u(height / 2 > 0 ? height / 2 : 1, width / 2, width / 2 + 3),
          v(height / 2 > 0 ? height / 2 : 1, width / 2, width / 2 + 1) {}
};

TEST(ColordepthConvertRgb, GoldenPixels) {
    struct Case {
        const char* name;
        ToPlanarFn fn;
        uint8_t whiteY, blackY;
    } cases[] = {
        {"plain", ColordepthConvert_32_yuv12, 235, 16},
        {"sse2", ColordepthConvert_32_yuv12_sse2, 235, 16},
        {"sse2_2x", ColordepthConvert_32_yuv12_sse2_2x, 235, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The level fills all four bytes of each pixel. A picture of 4x2 is the smallest that the
        // four-pixel-step member converts at all.
        for (uint8_t level : {255, 0}) {
            std::vector<uint8_t> src(4 * 4 * 2, level);
            uint8_t y[8], u[2], v[2];
            // The source stride is counted in pixels, the three destination strides in bytes.
            c.fn(src.data(), 4, y, 4, u, 2, v, 2, 4, 2);
            // White is (220 * 255 + 4096) >> 8 = 235 in the plain formula and ((110 * 255) >> 7) +
            // 16 = 235 in the SSE2 one. Black leaves only the offset of 16.
            EXPECT_EQ(y[0], level ? c.whiteY : c.blackY);
            EXPECT_EQ(y[7], level ? c.whiteY : c.blackY);
            // The chroma weights add up to zero (112 - 74 - 38), so any grey gives exactly 32768
            // >> 8 = 128.
            EXPECT_EQ(u[0], 128);
            EXPECT_EQ(v[1], 128);
        }
    }
}

// Each member runs on random pictures while the same result is computed here pixel by pixel over a
// copy of the destination. Comparing whole planes also catches writes into row padding, leftover
// columns and leftover rows.
TEST(ColordepthConvertRgb, PlanarMembersFollowTheirRules) {
    struct Case {
        const char* name;
        ToPlanarFn fn;
        int pixelBytes;
        bool flip;
        Luma luma;
        Average average;
        int step; // pixels per whole unit
    } cases[] = {
        {"32", ColordepthConvert_32_yuv12, 4, false, Luma::Plain, Average::Truncated, 2},
        {"24", ColordepthConvert_24_yuv12, 3, false, Luma::Plain, Average::Truncated, 2},
        {"32_flip", ColordepthConvert_32_yuv12_flip, 4, true, Luma::Plain, Average::Truncated, 2},
        {"24_flip", ColordepthConvert_24_yuv12_flip, 3, true, Luma::Plain, Average::Truncated, 2},
        {"32_sse2", ColordepthConvert_32_yuv12_sse2, 4, false, Luma::Sse2, Average::Truncated, 2},
        {"24_sse2", ColordepthConvert_24_yuv12_sse2, 3, false, Luma::Sse2, Average::Truncated, 2},
        {"32_flip_sse2", ColordepthConvert_32_yuv12_flip_sse2, 4, true, Luma::Sse2, Average::Truncated, 2},
        {"24_flip_sse2", ColordepthConvert_24_yuv12_flip_sse2, 3, true, Luma::Sse2, Average::Truncated, 2},
        {"32_sse2_2x", ColordepthConvert_32_yuv12_sse2_2x, 4, false, Luma::Sse2, Average::RoundedUp, 4},
        {"32_flip_sse2_2x", ColordepthConvert_32_yuv12_flip_sse2_2x, 4, true, Luma::Sse2, Average::RoundedUp,
         4},
    };
    for (const Case& c : cases) {
        // The widths include ones below a whole unit and ones that end inside it: 26 is whole for
        // a step of 2, but a step of 4 stops at 24.
        for (int width : {1, 2, 3, 4, 7, 10, 17, 26}) {
            // Height 1 has no row pair, so nothing may be written; height 3 leaves its third
            // destination row untouched.
            for (int height : {1, 2, 3, 6}) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + "x" +
                             std::to_string(height));
                const int srcStridePixels = width + 3;
                const TestPicture src = TestPicture::random(height, width * c.pixelBytes,
                                                            srcStridePixels * c.pixelBytes, width * height);
                Planes actual(width, height, width + 5);
                // The copy has to be taken before the call, so that bytes the member must not
                // touch are equal in both.
                Planes expected = actual;
                c.fn(src.data(), srcStridePixels, actual.y.data(), actual.y.stride, actual.u.data(),
                     actual.u.stride, actual.v.data(), actual.v.stride, width, height);
                // Rounds down to whole units: width 7 gives 6 columns with a step of 2 and 4
                // columns with a step of 4.
                const int columns = width / c.step * c.step;
                for (int pair = 0; pair < height / 2; ++pair) {
                    // A flipped member reads row pairs from the bottom up but writes from the top
                    // down. With height 3 its only pair is rows 2 and 1, so row 0 is the one left
                    // out; unflipped it is row 2.
                    const int r0 = c.flip ? height - 1 - 2 * pair : 2 * pair;
                    const int r1 = c.flip ? height - 2 - 2 * pair : 2 * pair + 1;
                    for (int k = 0; k < columns / 2; ++k) {
                        // The order is left and right of the first row, then left and right of the
                        // second. The rounded average depends on it, because it pairs p[0] with
                        // p[2] and p[1] with p[3].
                        const uint8_t* p[4] = {
                            src.row(r0) + 2 * k * c.pixelBytes, src.row(r0) + (2 * k + 1) * c.pixelBytes,
                            src.row(r1) + 2 * k * c.pixelBytes, src.row(r1) + (2 * k + 1) * c.pixelBytes};
                        uint8_t* ys[4] = {
                            expected.y.row(2 * pair) + 2 * k, expected.y.row(2 * pair) + 2 * k + 1,
                            expected.y.row(2 * pair + 1) + 2 * k, expected.y.row(2 * pair + 1) + 2 * k + 1};
                        for (int i = 0; i < 4; ++i) {
                            // Pixels are stored as B, G, R. The 4096 in the plain formula is the
                            // luma offset 16 shifted left by 8, with no rounding term, so the
                            // result is cut off.
                            const int r = p[i][2], g = p[i][1], b = p[i][0];
                            *ys[i] = c.luma == Luma::Plain
                                         ? static_cast<uint8_t>((66 * r + 129 * g + 25 * b + 4096) >> 8)
                                         : static_cast<uint8_t>(((33 * r + 64 * g + 13 * b) >> 7) + 16);
                        }
                        // RoundedUp first averages each column over the two rows, then the two
                        // columns, adding 1 before each shift. A single truncating shift of the
                        // sum would come out lower for many blocks.
                        int avg[3];
                        for (int ch = 0; ch < 3; ++ch) {
                            avg[ch] = c.average == Average::Truncated
                                          ? (p[0][ch] + p[1][ch] + p[2][ch] + p[3][ch]) >> 2
                                          : ((((p[0][ch] + p[2][ch] + 1) >> 1) +
                                              ((p[1][ch] + p[3][ch] + 1) >> 1) + 1) >>
                                             1);
                        }
                        // The 32768 is the chroma centre 128 shifted left by 8 and also keeps the
                        // sum positive. The extremes are (32768 - 28560) >> 8 = 16 and (32768 +
                        // 28560) >> 8 = 239, so the cast loses nothing.
                        expected.u.row(pair)[k] =
                            static_cast<uint8_t>((112 * avg[0] - 74 * avg[1] - 38 * avg[2] + 32768) >> 8);
                        expected.v.row(pair)[k] =
                            static_cast<uint8_t>((112 * avg[2] - 94 * avg[1] - 18 * avg[0] + 32768) >> 8);
                    }
                }
                EXPECT_EQ(actual.y.bytes, expected.y.bytes);
                EXPECT_EQ(actual.u.bytes, expected.u.bytes);
                EXPECT_EQ(actual.v.bytes, expected.v.bytes);
            }
        }
    }
}

TEST(ColordepthConvertRgb, WholeBufferDispatcherLaysOutPlanesAndPicksTheStep) {
    // Width 640 takes the four-pixel-step member, 642 the two-pixel one; 24 bits never the former.
    struct Case {
        // Every width is even and the height is 6, so the planes have no rounding in their sizes.
        // 642 is not a multiple of 4 and would leave two columns unwritten in a four-pixel-step
        // member.
        int width, bits;
        uint8_t flip;
        ToPlanarFn expectedMember;
    } cases[] = {
        {640, 32, 0, ColordepthConvert_32_yuv12_sse2_2x},      {642, 32, 0, ColordepthConvert_32_yuv12_sse2},
        {640, 32, 1, ColordepthConvert_32_yuv12_flip_sse2_2x}, {640, 24, 0, ColordepthConvert_24_yuv12_sse2},
        {642, 24, 1, ColordepthConvert_24_yuv12_flip_sse2},
    };
    const int height = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.bits) + " flip " +
                     std::to_string(c.flip));
        const int bytes = c.bits / 8;
        // The rows have no padding, because the dispatcher takes no stride and has to derive it
        // from the width.
        const TestPicture src =
            TestPicture::random(height, c.width * bytes, c.width * bytes, c.width + c.bits);
        // For 640x6 the Y plane has 3840 bytes, U starts at 3840, V at 3840 + 960 = 4800, and the
        // buffer ends at 5760.
        const size_t planeSize = static_cast<size_t>(c.width) * height;
        std::vector<uint8_t> viaDispatch(planeSize * 3 / 2), direct(planeSize * 3 / 2);
        ColordepthConvert_RGB_yuv12(src.data(), viaDispatch.data(), c.width, height, c.bits, c.flip);
        uint8_t* y = direct.data();
        c.expectedMember(src.data(), c.width, y, c.width, y + planeSize, c.width / 2,
                         y + planeSize + planeSize / 4, c.width / 2, c.width, height);
        EXPECT_EQ(viaDispatch, direct);

        // The object lives until the end of this iteration, so the next case again starts its
        // first dispatch without it.
        PlainVariantsOnly plain;
        ColordepthConvert_RGB_yuv12(src.data(), viaDispatch.data(), c.width, height, c.bits, c.flip);
        // Without SSE2 the width no longer matters for the choice; only the bits and the flip do.
        ToPlanarFn plainMember =
            c.bits == 32 ? (c.flip ? ColordepthConvert_32_yuv12_flip : ColordepthConvert_32_yuv12)
                         : (c.flip ? ColordepthConvert_24_yuv12_flip : ColordepthConvert_24_yuv12);
        // y still points into direct, so both buffers are overwritten by the second pair of calls
        // and can be compared again.
        plainMember(src.data(), c.width, y, c.width, y + planeSize, c.width / 2,
                    y + planeSize + planeSize / 4, c.width / 2, c.width, height);
        EXPECT_EQ(viaDispatch, direct);
    }
}

TEST(ColordepthConvertRgb, PackedAndFastAndUyvyPlanes) {
    // RGB to 4:2:2 rounds luma and chroma; white and black land on studio levels.
    const uint8_t rgb32[16] = {255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t uyvy[8], yuyv[8];
    // These members take no strides: both buffers are runs of tightly packed rows.
    ColordepthConvert_32_uyvy(rgb32, 4, 1, uyvy);
    ColordepthConvert_32_yuyv(rgb32, 4, 1, yuyv);
    EXPECT_EQ(std::vector<uint8_t>(uyvy, uyvy + 8),
              (std::vector<uint8_t>{128, 235, 128, 235, 128, 16, 128, 16}));
    EXPECT_EQ(std::vector<uint8_t>(yuyv, yuyv + 8),
              (std::vector<uint8_t>{235, 128, 235, 128, 16, 128, 16, 128}));
    // A pure blue pair: U = ((112 * 255 + 128) >> 8) + 128 = 240, V = ((-18 * 255 + 128) >> 8) + 128 = 110.
    const uint8_t blue24[6] = {255, 0, 0, 255, 0, 0};
    uint8_t out[4];
    ColordepthConvert_24_uyvy(blue24, 2, 1, out);
    // The rounding term shows here: the planar formula, which cuts off, would give 239 for the
    // same blue.
    EXPECT_EQ(out[0], 240);
    EXPECT_EQ(out[1], ((25 * 255 + 128) >> 8) + 16);
    EXPECT_EQ(out[2], 110);
    ColordepthConvert_24_yuyv(blue24, 2, 1, out);
    EXPECT_EQ(out[1], 240);

    // The fast approximation: G/2 + R/4 + B/8 + 16.
    const uint8_t px[32] = {80, 200, 40, 0, 80, 200, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            80, 200, 40, 0, 80, 200, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t y[8], u[2], v[2];
    ColordepthConvert_32_yuv12_fast(px, 4, y, 4, u, 2, v, 2, 4, 2);
    EXPECT_EQ(y[0], 100 + 10 + 10 + 16);
    EXPECT_EQ(y[2], 16);
    // Block average of 80 (B): ((40 + 40) >> 1) + ((40 + 40) >> 1) = 80.
    EXPECT_EQ(u[0], (112 * 80 - 74 * 200 - 38 * 40 + 32768) >> 8);

    // UYVY to planes: lumas copied, chroma averaged over the two rows (truncating).
    const uint8_t two[8] = {10, 1, 21, 2, 13, 3, 24, 4};
    uint8_t py[4], pu[1], pv[1];
    // The rows are U 10, Y 1, V 21, Y 2 and U 13, Y 3, V 24, Y 4. The chroma averages are (10 +
    // 13) >> 1 = 11 and (21 + 24) >> 1 = 22.
    ColordepthConvert_uyvy_yuv12(two, 2, py, 2, pu, 1, pv, 1, 12345, 2);
    EXPECT_EQ(std::vector<uint8_t>(py, py + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(pu[0], 11);
    EXPECT_EQ(pv[0], 22);
}

TEST(ColordepthConvertRgb, Repacking) {
    // 24 to 32 moves 4-byte words: the fourth byte carries the next pixel's first byte; the last
    // pixel gets three bytes, also for a run of one pixel.
    const uint8_t src24[6] = {1, 2, 3, 4, 5, 6};
    uint8_t dst32[8];
    // 0xEE does not occur in the source, so every byte that still holds it was not written.
    std::memset(dst32, 0xEE, sizeof dst32);
    ColordepthConvert_24_32(src24, 2, 1, dst32);
    EXPECT_EQ(std::vector<uint8_t>(dst32, dst32 + 8), (std::vector<uint8_t>{1, 2, 3, 4, 4, 5, 6, 0xEE}));
    // The buffer is filled again because the first call left its own bytes in it, which would hide
    // a missing or an extra write.
    std::memset(dst32, 0xEE, sizeof dst32);
    ColordepthConvert_24_32(src24, 1, 1, dst32);
    EXPECT_EQ(std::vector<uint8_t>(dst32, dst32 + 4), (std::vector<uint8_t>{1, 2, 3, 0xEE}));
    ColordepthConvert_24_32(nullptr, 1, 1, dst32); // null, zero sizes: nothing happens
    ColordepthConvert_24_32(src24, 0, 1, dst32);
    // No expectation follows these calls; they only have to return without touching memory they
    // were not given.
    ColordepthConvert_32_24(src24, 1, 0, dst32);

    // Row form: the last pixel of each row gets three bytes.
    const uint8_t rows24[2 * 8] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    uint8_t rows32[2 * 10];
    std::memset(rows32, 0xEE, sizeof rows32);
    // Source rows are 8 bytes apart and destination rows 10. The second pixel of each row leaves
    // its fourth byte alone, so that byte and the two padding bytes keep 0xEE.
    ColordepthConvert_24_32_row(rows24, 8, 2, 2, rows32, 10);
    EXPECT_EQ(std::vector<uint8_t>(rows32, rows32 + 20),
              (std::vector<uint8_t>{1, 2, 3, 4,  4,  5,  6,  0xEE, 0xEE, 0xEE,
                                    7, 8, 9, 10, 10, 11, 12, 0xEE, 0xEE, 0xEE}));

    // In place both ways; 32 to 24 in place leaves the last pixel's fourth byte after the run.
    uint8_t same[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xB, 0xC};
    // The run grows in place, so the pixels cannot simply be moved from front to back: pixel 1
    // goes to bytes 4 to 7 and would overwrite the start of pixel 2 at byte 6. Unlike the
    // two-buffer form, the last pixel moves as a whole word too, which puts the old byte 9 (0xA)
    // at the end.
    ColordepthConvert_24_32_same(same, 3, 1);
    EXPECT_EQ(std::vector<uint8_t>(same, same + 12),
              (std::vector<uint8_t>{1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 0xA}));
    uint8_t back[8] = {1, 2, 3, 0x10, 4, 5, 6, 0x20};
    // The run shrinks, so the second pixel moves from byte 4 to byte 3 as a whole word and brings
    // its 0x20 along to byte 6. The last byte of the buffer is not part of the check.
    ColordepthConvert_32_24_same(back, 2, 1);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0x20}));
    uint8_t out24[3];
    // out24 has room for exactly three bytes, so this covers a last pixel that must not be written
    // as a word.
    ColordepthConvert_32_24(back, 1, 1, out24);
    EXPECT_EQ(out24[2], 3);

    // 16-bit 1-5-5-5 words; ARGB to BGRA; the fourth byte setter.
    const uint8_t w16[2] = {0x7F, 0x40}; // R 16, G 3, B 31: (16 << 10) | (3 << 5) | 31
    uint8_t rgb[4] = {0, 0, 0, 0xEE};
    // The two bytes form the little-endian word 0x407F. Each 5-bit field is shifted left by 3 with
    // zeros below: 31 gives 0xF8, 3 gives 0x18 and 16 gives 0x80. The fourth byte stays as it was.
    ColordepthConvert_16_32(w16, 1, 1, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 4), (std::vector<uint8_t>{0xF8, 0x18, 0x80, 0xEE}));
    const uint8_t argb[2 * 8] = {10, 20, 30, 40, 0, 0, 0, 0, 50, 60, 70, 80, 0, 0, 0, 0};
    uint8_t bgra[2 * 6];
    std::memset(bgra, 0xEE, sizeof bgra);
    // The four bytes of a pixel are reversed. The strides of 8 and 6 bytes differ, and the two
    // padding bytes of each destination row must keep 0xEE.
    ColordepthConvert_ARGB_BGRA(argb, 8, bgra, 6, 1, 2);
    EXPECT_EQ(std::vector<uint8_t>(bgra, bgra + 12),
              (std::vector<uint8_t>{40, 30, 20, 10, 0xEE, 0xEE, 80, 70, 60, 50, 0xEE, 0xEE}));
    uint8_t alpha[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ColordepthConvertSetAlphaChannel32(alpha, 1, 2, 255);
    EXPECT_EQ(std::vector<uint8_t>(alpha, alpha + 8), (std::vector<uint8_t>{1, 2, 3, 255, 5, 6, 7, 255}));
}

TEST(ColordepthConvertRgb, GammaTablesFollowTheTransferFunction) {
    std::vector<uint8_t> codes(256 * 4);
    for (int v = 0; v < 256; ++v) {
        // Pixel v holds code v in all three channels, so the index into the result is also the
        // code.
        codes[4 * v] = codes[4 * v + 1] = codes[4 * v + 2] = static_cast<uint8_t>(v);
        codes[4 * v + 3] = 0x77; // the skipped byte
    }
    std::vector<int16_t> linear(256 * 3);
    // The 1 is the number of bytes to skip after each three-byte pixel; with 0, as further down,
    // the pixels are tightly packed.
    BTGamma8x3PadToLinearInt16x3(linear.data(), codes.data(), 1, 256);
    // Codes 20 and 21 lie on either side of the change from the straight part of the curve to the
    // power part. Code 20 gives 20 / 255 / 4.5 * 32767 = 571.1, so 571.
    const struct {
        int v, t;
    } known[] = {{0, 0}, {1, 29}, {2, 57}, {20, 571}, {21, 598}, {128, 8568}, {254, 32508}, {255, 32767}};
    for (const auto& k : known) {
        EXPECT_EQ(linear[3 * k.v], k.t) << "code " << k.v;
        EXPECT_EQ(linear[3 * k.v + 2], k.t) << "code " << k.v;
    }
    // Round trip: code(T[v]) = v for every code; the skipped bytes stay.
    std::vector<uint8_t> back(256 * 4, 0x77);
    // back starts filled with 0x77, so comparing it whole with codes also proves that the skipped
    // bytes were not written.
    LinearInt16x3ToBTGamma8x3Pad(back.data(), 1, linear.data(), 256);
    EXPECT_EQ(back, codes);

    // Every linear value against the rule in double precision.
    auto encode = [](double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; };
    std::vector<int16_t> all(3 * 32768);
    // Runs through every value from 0 to 32767, the whole range of int16_t that is not negative.
    for (int q = 0; q < 32768; ++q) {
        all[3 * q] = all[3 * q + 1] = all[3 * q + 2] = static_cast<int16_t>(q);
    }
    std::vector<uint8_t> coded(3 * 32768);
    LinearInt16x3ToBTGamma8x3Pad(coded.data(), 0, all.data(), 32768);
    int mismatches = 0;
    for (int q = 0; q < 32768; ++q) {
        // The rule is taken at the middle of each linear step, q + 0.5. For 13 this is 255 * 4.5 *
        // 13.5 / 32767 = 0.47, which rounds to code 0; for 14 it is 0.51, which rounds to code 1.
        // Using q itself would move the thresholds.
        const int expected =
            std::min(255, static_cast<int>(std::floor(255.0 * encode((q + 0.5) / 32767.0) + 0.5)));
        // Mismatches are counted so that a wrong table gives one failure instead of thousands.
        mismatches += coded[3 * q] != expected;
    }
    EXPECT_EQ(mismatches, 0);
    const struct { int q, code; } points[] = {{13, 0}, {14, 1}, {43, 2}, {8506, 128}, {32767, 255}};
    for (const auto& p : points) {
        EXPECT_EQ(coded[3 * p.q], p.code) << "linear " << p.q;
    }
    // Out-of-range negative input codes as black instead of reading before the table.
    const int16_t negative[3] = {-1, -32768, 0};
    // The start value 9 makes a channel that was not written fail the check.
    uint8_t black[3] = {9, 9, 9};
    LinearInt16x3ToBTGamma8x3Pad(black, 0, negative, 1);
    EXPECT_EQ(black[0], 0);
    EXPECT_EQ(black[1], 0);
}

} // namespace
