/*
 * Checks the deinterlacing routines against per-byte models, both through the dispatching
 * functions and by calling the single variants directly. The plain variants truncate their
 * averages while the SSE2 ones for 8-bit data round up, so the expected rounding also reveals
 * which variant the dispatcher chose. PlainVariantsOnly, held for one loop pass, forces the plain
 * path. Destinations of the blend tests are mostly prefilled with 0xEE, so bytes that a routine
 * must leave alone are compared as strictly as those it writes.
 */
#include "ImageProcessing/Deinterlace.h"

#include "TestPictures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Says how a halved odd sum is treated: the average of 5 and 8 is 6 when truncated and 7 when
// rounded up, the latter being what the SSE2 byte average instruction gives.
enum class Rounding { Truncated, RoundedUp };

// p and q are the rows above and below, c the row itself, which ends up with half the weight. The
// rounding applies at both steps: for 10, 40 and 20 the first average is 25 either way, then 45 /
// 2 becomes 22 or 23.
uint8_t blend(int p, int q, int c, Rounding r) {
    return r == Rounding::Truncated ? static_cast<uint8_t>((((p + q) >> 1) + c) >> 1)
                                    : static_cast<uint8_t>((((p + q + 1) >> 1) + c + 1) >> 1);
}

TEST(DeinterlaceBlend, ThreeFlatRows) {
    // Rows of 10, 20 and 40: row 1 becomes 22 (plain) or 23 (SSE2); rows 0 and 2 stay.
    for (bool simd : {false, true}) {
        SCOPED_TRACE(simd ? "sse2" : "plain");
        // A null pointer leaves the CPU detection alone. Otherwise the override lasts until the
        // end of this loop pass, so it must stay alive across the call below.
        std::unique_ptr<PlainVariantsOnly> plain(simd ? nullptr : new PlainVariantsOnly);
        const int width = 4, stride = 16;
        std::vector<uint8_t> src(3 * stride), dst(3 * stride, 0xEE);
        std::memset(src.data(), 10, stride);
        std::memset(src.data() + stride, 20, stride);
        std::memset(src.data() + 2 * stride, 40, stride);
        DeinterlaceBlend(src.data(), width, 3, 32, stride, dst.data());
        EXPECT_EQ(dst[0], 10);
        EXPECT_EQ(dst[stride], simd ? 23 : 22);
        EXPECT_EQ(dst[stride + 3], simd ? 23 : 0xEE); // the plain 32-bit member leaves the fourth byte
        EXPECT_EQ(dst[2 * stride + 15], 40);
    }
}

struct BlendCase {
    const char* name;
    // Points at one variant, called without the dispatcher, so the SSE2 routines also meet widths
    // that the dispatcher might send elsewhere.
    void (*fn)(const uint8_t*, int, int, int, uint8_t*);
    int bits;
    Rounding rounding;
    // True if byte 3 of each pixel is left unwritten in blended rows. The first and last rows are
    // still copied whole.
    bool skipsFourth;
};

TEST(DeinterlaceBlend, MembersOnRandomPicturesWithOddSizes) {
    const BlendCase cases[] = {
        {"32", DeinterlaceBlend_32, 32, Rounding::Truncated, true},
        {"24", DeinterlaceBlend_24, 24, Rounding::Truncated, false},
        {"16", DeinterlaceBlend_16, 16, Rounding::Truncated, false},
        {"32_sse2", DeinterlaceBlend_32_sse2, 32, Rounding::RoundedUp, false},
        {"24_sse2", DeinterlaceBlend_24_sse2, 24, Rounding::RoundedUp, false},
        {"16_sse2", DeinterlaceBlend_16_sse2, 16, Rounding::RoundedUp, false},
    };
    for (const BlendCase& c : cases) {
        for (int width : {1, 3, 5, 8, 13, 33}) {
            // Height 0 must write nothing, 1 and 2 consist only of copied edge rows, and 3 is the
            // smallest height with a blended row.
            for (int height : {0, 1, 2, 3, 7}) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + "x" +
                             std::to_string(height));
                // The 7 extra bytes per row must keep their 0xEE, which catches a vector loop that
                // writes past the row's end.
                const int rowLength = width * c.bits / 8, stride = rowLength + 7;
                const TestPicture src = TestPicture::random(height, rowLength, stride, width * 31 + height);
                TestPicture actual(height, rowLength, stride, 0xEE);
                TestPicture expected = actual;
                c.fn(src.data(), width, height, stride, actual.data());
                for (int r = 0; r < height; ++r) {
                    for (int i = 0; i < rowLength; ++i) {
                        // Edge rows lack a neighbour on one side, so they are copied. With height
                        // 1 the single row is both first and last.
                        if (r == 0 || r == height - 1) {
                            expected.row(r)[i] = src.row(r)[i];
                        } else if (!(c.skipsFourth && i % 4 == 3)) {
                            expected.row(r)[i] =
                                blend(src.row(r - 1)[i], src.row(r + 1)[i], src.row(r)[i], c.rounding);
                        }
                    }
                }
                EXPECT_EQ(actual.bytes, expected.bytes);
            }
        }
    }
}

TEST(DeinterlaceBlend, DispatchPicksByRowLength) {
    // 24 bits: width 640 (1920 bytes, contiguous) takes the whole-picture routine, 642 the plain
    // member; 32 bits and width 642 (2568 bytes) the per-depth SSE2 member. Both SSE2 routines agree.
    struct Case {
        // Stride 2600 leaves 32 bytes between the 2568-byte rows, so that case covers a picture
        // whose rows are not contiguous.
        int width, bits, stride;
        void (*member)(const uint8_t*, int, int, int, uint8_t*);
    } cases[] = {
        {640, 24, 1920, DeinterlaceBlend_24_sse2}, {642, 24, 1926, DeinterlaceBlend_24},
        {642, 32, 2568, DeinterlaceBlend_32_sse2}, {642, 32, 2600, DeinterlaceBlend_32_sse2},
        {640, 16, 1280, DeinterlaceBlend_16_sse2},
    };
    const int height = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.bits));
        const int rowLength = c.width * c.bits / 8;
        const TestPicture src = TestPicture::random(height, rowLength, c.stride, c.width);
        // Both destinations start out equal, so padding that neither call writes compares equal as
        // well.
        TestPicture viaDispatch(height, rowLength, c.stride, 0), direct(height, rowLength, c.stride, 0);
        DeinterlaceBlend(src.data(), c.width, height, c.bits, c.stride, viaDispatch.data());
        c.member(src.data(), c.width, height, c.stride, direct.data());
        EXPECT_EQ(viaDispatch.bytes, direct.bytes);
    }
    // Unsupported bits (12 for planar 4:2:0) write nothing.
    const TestPicture src = TestPicture::random(4, 64, 64, 1);
    TestPicture dst(4, 64, 64, 0xEE);
    const TestPicture before = dst;
    DeinterlaceBlend(src.data(), 32, 4, 12, 64, dst.data());
    EXPECT_EQ(dst.bytes, before.bytes);
}

TEST(DeinterlaceBlend, V210PerTenBitSample) {
    // Width 1920: 320 groups (5120 bytes) per row; with stride 5248 the last 128 bytes of each
    // row are not written. Both variants truncate.
    for (auto fn : {DeinterlaceBlend_v210, DeinterlaceBlend_v210_sse2}) {
        const int width = 1920, height = 4, stride = 5248, rowLength = 5120;
        TestPicture src = TestPicture::random(height, stride, stride, 11);
        // Byte 3 is the top of a little-endian word; the mask clears bits 30 and 31, which lie
        // outside the three 10-bit samples. The model builds its blended words with those bits at
        // 0.
        for (size_t i = 3; i < src.bytes.size(); i += 4) {
            src.bytes[i] &= 0x3f;
        }
        TestPicture actual(height, stride, stride, 0xEE);
        TestPicture expected = actual;
        fn(src.data(), width, height, stride, actual.data());
        for (int r = 0; r < height; ++r) {
            for (int i = 0; i < rowLength; i += 4) {
                uint32_t out;
                if (r == 0 || r == height - 1) {
                    std::memcpy(&out, src.row(r) + i, 4);
                } else {
                    uint32_t up, self, down;
                    std::memcpy(&up, src.row(r - 1) + i, 4);
                    std::memcpy(&self, src.row(r) + i, 4);
                    std::memcpy(&down, src.row(r + 1) + i, 4);
                    out = 0;
                    for (int f = 0; f < 3; ++f) {
                        const int s = 10 * f;
                        // Both divisions truncate: up 1, down 2 and self 4 give 3 / 2 = 1, then 5
                        // / 2 = 2, where rounding up would give 3. The result never exceeds 1023,
                        // so it cannot spill into the next sample's bits.
                        const uint32_t sample =
                            ((((up >> s) & 0x3ff) + ((down >> s) & 0x3ff)) / 2 + ((self >> s) & 0x3ff)) / 2;
                        out |= sample << s;
                    }
                }
                std::memcpy(expected.row(r) + i, &out, 4);
            }
        }
        EXPECT_EQ(actual.bytes, expected.bytes);
    }
}

// Works in place: odd rows are overwritten with the average of the even rows around them, and
// their old content plays no part. Even rows are only read.
TEST(DeinterlaceDiscard, AveragesOddRowsBetweenEvenRows) {
    struct Case {
        const char* name;
        int width, height, bits;
        bool simd;
        Rounding rounding;
        // Of each unit's bytes the first averagedPerUnit change and the rest keep their old value.
        // Plain 32-bit uses 4 and 3 to spare the fourth byte; the 16-bit SSE2 case lists 8 units
        // for a 12-byte row, so its last 4 bytes stay.
        int bytesPerUnit, averagedPerUnit, units; // per odd row
    } cases[] = {
        {"32 plain, height 6", 5, 6, 32, false, Rounding::Truncated, 4, 3, 5},
        {"32 sse2, height 6", 6, 6, 32, true, Rounding::RoundedUp, 4, 4, 6},
        {"32 sse2 odd width: plain", 5, 6, 32, true, Rounding::Truncated, 4, 3, 5},
        {"24 plain", 7, 7, 24, false, Rounding::Truncated, 1, 1, 21},
        {"24 sse2 (3w multiple of 8)", 8, 7, 24, true, Rounding::RoundedUp, 1, 1, 24},
        {"16 plain", 6, 6, 16, false, Rounding::Truncated, 1, 1, 12},
        {"16 sse2, width/2 odd: last unit kept", 6, 6, 16, true, Rounding::RoundedUp, 1, 1, 8},
        {"height 3: nothing", 8, 3, 32, true, Rounding::RoundedUp, 4, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PlainVariantsOnly> plain(c.simd ? nullptr : new PlainVariantsOnly);
        // Rounds the row up to a multiple of 8 and adds 8 more: a 21-byte row gets stride 32,
        // leaving 11 padding bytes to check.
        const int rowLength = c.width * c.bits / 8, stride = (rowLength + 7) / 8 * 8 + 8;
        const TestPicture original = TestPicture::random(c.height, rowLength, stride, c.width * c.height);
        TestPicture actual = original;
        DeinterlaceDiscard(actual.data(), c.width, c.height, c.bits, stride);
        TestPicture expected = original;
        // Heights 6 and 7 both change rows 1 and 3 only, and height 3 gives 3 / 2 = 1, so the loop
        // never runs.
        for (int k = 1; k < c.height / 2; ++k) {
            for (int unit = 0; unit < c.units; ++unit) {
                for (int b = 0; b < c.averagedPerUnit; ++b) {
                    const int i = unit * c.bytesPerUnit + b;
                    const int a = original.row(2 * k - 2)[i], d = original.row(2 * k)[i];
                    expected.row(2 * k - 1)[i] = static_cast<uint8_t>(
                        c.rounding == Rounding::Truncated ? (a + d) >> 1 : (a + d + 1) >> 1);
                }
            }
        }
        EXPECT_EQ(actual.bytes, expected.bytes);
    }
}

TEST(DeinterlaceBlendField, WeavesTwoFields) {
    // Fields of height 2: A[0], blend(A[0], A[1], B[0]), blend(B[0], B[1], A[1]), B[1].
    for (bool simd : {false, true}) {
        // Height 1 has no pair of rows to blend, so the output is just A[0] followed by B[0].
        for (int height : {1, 2, 4}) {
            SCOPED_TRACE(std::string(simd ? "sse2 " : "plain ") + std::to_string(height));
            std::unique_ptr<PlainVariantsOnly> plain(simd ? nullptr : new PlainVariantsOnly);
            const int width = 7, stride = 21; // 24 bits: the stride is the row length
            const TestPicture a = TestPicture::random(height, stride, stride, 1);
            const TestPicture b = TestPicture::random(height, stride, stride, 2);
            TestPicture actual(2 * height, stride, stride, 0xEE);
            DeinterlaceBlendField(a.data(), b.data(), width, height, 24, stride, actual.data());
            TestPicture expected(2 * height, stride, stride, 0xEE);
            const Rounding r = simd ? Rounding::RoundedUp : Rounding::Truncated;
            std::memcpy(expected.row(0), a.row(0), stride);
            for (int i = 0; i + 1 < height; ++i) {
                for (int x = 0; x < stride; ++x) {
                    // Rows of a land on even output rows and rows of b on odd ones. Each inner row
                    // is blended with its two output neighbours, which come from the other field.
                    // For height 4 the loop fills rows 1 to 6, between the two copied edge rows.
                    expected.row(2 * i + 1)[x] = blend(a.row(i)[x], a.row(i + 1)[x], b.row(i)[x], r);
                    expected.row(2 * i + 2)[x] = blend(b.row(i)[x], b.row(i + 1)[x], a.row(i + 1)[x], r);
                }
            }
            std::memcpy(expected.row(2 * height - 1), b.row(height - 1), stride);
            EXPECT_EQ(actual.bytes, expected.bytes);
        }
    }
    // The plain 32-bit member leaves byte 3 of blended rows.
    const TestPicture a = TestPicture::random(2, 8, 8, 3), b = TestPicture::random(2, 8, 8, 4);
    TestPicture out(4, 8, 8, 0xEE);
    DeinterlaceBlendField_32(a.data(), b.data(), 2, 2, 8, out.data());
    EXPECT_EQ(out.row(1)[3], 0xEE);
    EXPECT_EQ(out.row(1)[0], blend(a.row(0)[0], a.row(1)[0], b.row(0)[0], Rounding::Truncated));
    EXPECT_EQ(out.row(0)[3], a.row(0)[3]);
}

} // namespace
