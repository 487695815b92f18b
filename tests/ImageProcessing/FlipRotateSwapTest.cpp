/*
 * Checks row flipping, the exchange of each pixel's first and third bytes, and rotation by 90, 180
 * and 270 degrees against results built one row or pixel at a time. The pictures are mostly seeded
 * random bytes, and the swap and pixel rotation tests compare whole buffers, so a stray write into
 * row padding fails just as a wrong pixel does. Copying swaps and pixel rotations start from a
 * destination of 0xEE, which shows up bytes that were skipped or wrongly touched. Small packed
 * 4:2:2 pictures are compared with literal bytes instead, because a quarter turn has to average
 * their chroma.
 */
#include "ImageProcessing/ColordepthConvertSwap.h"
#include "ImageProcessing/ImageFlipVertical.h"
#include "ImageProcessing/Rotate.h"

#include "TestPictures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// The flip works in place, so the untouched original supplies the expected rows. Heights 1 and 3
// cover a middle row that maps to itself: with height 3, row 1 is compared with row 3 - 1 - 1 = 1.
TEST(ImageFlipVertical, ExchangesWholeRows) {
    for (int height : {1, 2, 3, 6}) {
        for (int rowLength : {4, 1926}) { // 1926: 24-bit width 642, not a multiple of 4
            SCOPED_TRACE(std::to_string(height) + " rows of " + std::to_string(rowLength));
            const TestPicture original =
                TestPicture::random(height, rowLength, rowLength, height * rowLength);
            TestPicture flipped = original;
            ImageFlipVertical(flipped.data(), rowLength, height);
            for (int r = 0; r < height; ++r) {
                EXPECT_EQ(std::memcmp(flipped.row(r), original.row(height - 1 - r), rowLength), 0)
                    << "row " << r;
            }
        }
    }
}

// The cases vary width, stride, depth and the SIMD setting, yet share one expectation: bytes 0 and
// 2 of each pixel trade places and everything else stays, including the fourth byte at 32 bits.
TEST(ColordepthConvertSwap, InPlaceDispatchByStrideAndWidth) {
    struct Case {
        const char* name;
        int width, height, stride, bits;
        bool simd;
    } cases[] = {
        {"24 contiguous, width 6 (plain loop)", 6, 2, 0, 24, true},
        {"24 stride 20: row by row", 6, 2, 20, 24, true},
        {"24 contiguous, width 8, sse2", 8, 3, 24, 24, true},
        {"24 contiguous, width 8, plain", 8, 3, 0, 24, false},
        {"24 contiguous, long run", 100, 3, 0, 24, true},
        {"24 contiguous, 41 pixels: one twenty-pixel step", 41, 1, 0, 24, true},
        {"24 contiguous, 84 pixels: steps carried to the last one", 84, 1, 0, 24, true},
        {"32 contiguous, width 12, sse2", 12, 2, 0, 32, true},
        {"32 stride 52", 12, 2, 52, 32, true},
        {"32 width 5", 5, 3, 0, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object exists only when simd is false and lives to the end of the iteration, so it
        // spans the conversion call and is gone before the next case starts.
        std::unique_ptr<PlainVariantsOnly> plain(c.simd ? nullptr : new PlainVariantsOnly);
        const int pixelBytes = c.bits / 8;
        // A stride of 0 in the table means packed rows, so the buffer is laid out with the real
        // row length, for example 3 * 100 = 300 bytes. The call below still receives the raw 0,
        // since that is the input being tested.
        const int stride = c.stride ? c.stride : pixelBytes * c.width;
        // Rows are made as long as the stride so that padding holds random bytes as well. With 12
        // pixels of 4 bytes and stride 52, the last 4 bytes of each row must survive.
        const TestPicture original = TestPicture::random(c.height, stride, stride, c.width);
        TestPicture actual = original;
        ColordepthConvert_swap(actual.data(), c.width, c.height, c.stride, c.bits);
        TestPicture expected = original;
        for (int r = 0; r < c.height; ++r) {
            for (int x = 0; x < c.width; ++x) {
                std::swap(expected.row(r)[pixelBytes * x], expected.row(r)[pixelBytes * x + 2]);
            }
        }
        EXPECT_EQ(actual.bytes, expected.bytes); // also: bytes 18 and 19 of a 20-byte row untouched
    }
    // At 16 bits the call must leave the picture alone. The 24-byte rows are wider than the 16
    // bytes that 8 such pixels take, and all of them are compared.
    TestPicture untouched = TestPicture::random(2, 24, 24, 1);
    const TestPicture before = untouched;
    ColordepthConvert_swap(untouched.data(), 8, 2, 0, 16);
    EXPECT_EQ(untouched.bytes, before.bytes);
}

// Source and destination share a stride of 40, more than any case uses: 8 pixels take 32 bytes at
// 32 bits and 24 bytes at 24 bits. The remainder of each destination row must keep its fill.
TEST(ColordepthConvertSwap, CopyingSwapWritesGivenRowsOnly) {
    // 32 bits, width 8, height 3, stride 40: eight pixels per row; the plain copy leaves the
    // fourth bytes of the destination, the SSE2 copy moves them.
    for (bool simd : {true, false}) {
        for (int bits : {32, 24}) {
            for (int width : {8, 7}) {
                SCOPED_TRACE(std::string(simd ? "sse2 " : "plain ") + std::to_string(bits) + " width " +
                             std::to_string(width));
                std::unique_ptr<PlainVariantsOnly> plain(simd ? nullptr : new PlainVariantsOnly);
                const int pixelBytes = bits / 8, stride = 40;
                const TestPicture src = TestPicture::random(3, stride, stride, 5);
                TestPicture actual(3, stride, stride, 0xEE);
                ColordepthConvert_swap_to(src.data(), actual.data(), width, 3, stride, bits);
                TestPicture expected(3, stride, stride, 0xEE);
                // True for just one of the eight combinations: 32 bits, SIMD on, width 8. Width 7
                // is not a multiple of 4, so even with SIMD on the destination's fourth bytes are
                // expected to remain 0xEE.
                const bool movesFourth = bits == 32 && simd && width % 4 == 0;
                for (int r = 0; r < 3; ++r) {
                    for (int x = 0; x < width; ++x) {
                        const uint8_t* s = src.row(r) + pixelBytes * x;
                        uint8_t* d = expected.row(r) + pixelBytes * x;
                        d[0] = s[2];
                        d[1] = s[1];
                        d[2] = s[0];
                        if (movesFourth) {
                            d[3] = s[3];
                        }
                    }
                }
                EXPECT_EQ(actual.bytes, expected.bytes);
            }
        }
    }
}

// Rotation by the definition: destination (H - 1 - y, x) for 90, (W - 1 - x, H - 1 - y) for
// 180, (y, W - 1 - x) for 270.
TestPicture rotateByDefinition(const TestPicture& src, int width, int height, int pixelBytes, int angle) {
    // Quarter turns exchange width and height, a half turn keeps them: 300 x 200 becomes 200 x 300
    // for 90 and 270. The three spare bytes per row stay 0xEE, so callers can detect writes beyond
    // the row.
    const int dw = angle == 180 ? width : height, dh = angle == 180 ? height : width;
    TestPicture dst(dh, dw * pixelBytes, dw * pixelBytes + 3, 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Example for 300 x 200 turned by 90: source pixel x = 299, y = 0 lands in column 200
            // - 1 - 0 = 199 of row 299. Any angle other than 90 or 180 is handled as 270.
            const int dx = angle == 90 ? height - 1 - y : angle == 180 ? width - 1 - x : y;
            const int dy = angle == 90 ? x : angle == 180 ? height - 1 - y : width - 1 - x;
            std::memcpy(dst.row(dy) + dx * pixelBytes, src.row(y) + x * pixelBytes, pixelBytes);
        }
    }
    return dst;
}

// One signature fits every function in the table, so the _opt forms are held to exactly the same
// bytes as the simple ones.
TEST(Rotate, PixelRotationsMatchTheDefinition) {
    using Fn = void (*)(const uint8_t*, int, int, int, uint8_t*, int);
    struct Case {
        const char* name;
        Fn fn;
        int pixelBytes, angle;
    } cases[] = {
        {"RGB32_90", Rotate_RGB32_90, 4, 90},
        {"RGB32_180", Rotate_RGB32_180, 4, 180},
        {"RGB32_270", Rotate_RGB32_270, 4, 270},
        {"RGB32_90_opt", Rotate_RGB32_90_opt, 4, 90},
        {"RGB32_270_opt", Rotate_RGB32_270_opt, 4, 270},
        {"RGB24_90", Rotate_RGB24_90, 3, 90},
        {"RGB24_180", Rotate_RGB24_180, 3, 180},
        {"RGB24_270", Rotate_RGB24_270, 3, 270},
        {"RGB24_90_opt", Rotate_RGB24_90_opt, 3, 90},
        {"RGB24_270_opt", Rotate_RGB24_270_opt, 3, 270},
        {"byte_90", Rotate_byte_90, 1, 90},
        {"byte_180", Rotate_byte_180, 1, 180},
        {"byte_270", Rotate_byte_270, 1, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 300, height = 200; // partial tiles on both edges for the tiled forms
        // One extra byte per row makes the source stride differ from the row length, so a function
        // that derives the stride from the width reads the wrong pixels.
        const TestPicture src =
            TestPicture::random(height, width * c.pixelBytes, width * c.pixelBytes + 1, 9);
        // The reference result is taken first to give the output its size and stride, then copied
        // to expected. The fill afterwards is essential: without it the buffer would already hold
        // the answer and a function that wrote nothing would pass.
        TestPicture actual = rotateByDefinition(src, width, height, c.pixelBytes, c.angle);
        const TestPicture expected = actual;
        std::fill(actual.bytes.begin(), actual.bytes.end(), 0xEE);
        c.fn(src.data(), width, height, src.stride, actual.data(), actual.stride);
        EXPECT_EQ(actual.bytes, expected.bytes);
    }
}

// Each 4-byte group shares one U and one V between two pixels. A quarter turn pairs pixels from
// two source rows, so their chroma must be merged, while a half turn keeps the pairs together and
// needs no averaging.
TEST(Rotate, PackedAndPlanar) {
    // A 4 x 2 UYVY picture turned by 90: a 2 x 4 picture, one group per row, chroma averaged.
    const uint8_t uyvy[2 * 8] = {10, 1, 20, 2, 30, 3, 40, 4, //
                                 12, 5, 22, 6, 33, 7, 41, 8};
    uint8_t out90[4 * 4], out270[4 * 4], out180[2 * 8];
    // The first output row is source column 0 read upwards: luma 5 then 1, U (10 + 12) / 2 = 11, V
    // (20 + 22) / 2 = 21. Halves round down: U 30 and 33 give 31, V 40 and 41 give 40.
    Rotate_uyvy_90(uyvy, 4, 2, 8, out90, 4);
    EXPECT_EQ(std::vector<uint8_t>(out90, out90 + 16),
              (std::vector<uint8_t>{11, 5, 21, 1, 11, 6, 21, 2, 31, 7, 40, 3, 31, 8, 40, 4}));
    Rotate_uyvy_270(uyvy, 4, 2, 8, out270, 4);
    EXPECT_EQ(std::vector<uint8_t>(out270, out270 + 16),
              (std::vector<uint8_t>{31, 4, 40, 8, 31, 3, 40, 7, 11, 2, 21, 6, 11, 1, 21, 5}));
    // Groups come out in reverse order and the two luma bytes inside each trade places, but U and
    // V keep their positions: 33, 7, 41, 8 becomes 33, 8, 41, 7.
    Rotate_uyvy_180(uyvy, 4, 2, 8, out180, 8);
    EXPECT_EQ(std::vector<uint8_t>(out180, out180 + 16),
              (std::vector<uint8_t>{33, 8, 41, 7, 12, 6, 22, 5, 30, 4, 40, 3, 10, 2, 20, 1}));
    // YUY2 keeps its own sample order: Y0 U Y1 V becomes Y1 U Y0 V at the mirrored place.
    const uint8_t yuy2[2 * 4] = {1, 10, 2, 20, 3, 11, 4, 21};
    uint8_t yuy2Out[8];
    Rotate_yuyv_180(yuy2, 2, 2, 4, yuy2Out, 4);
    EXPECT_EQ(std::vector<uint8_t>(yuy2Out, yuy2Out + 8), (std::vector<uint8_t>{4, 11, 3, 21, 2, 10, 1, 20}));
    uint8_t yuy2Turned[2 * 4];
    // Luma sits in bytes 0 and 2 here. Column 0 read upwards gives 3 then 1, and the averages
    // round down again: (10 + 11) / 2 = 10 and (20 + 21) / 2 = 20.
    Rotate_yuyv_90(yuy2, 2, 2, 4, yuy2Turned, 4);
    EXPECT_EQ(std::vector<uint8_t>(yuy2Turned, yuy2Turned + 8),
              (std::vector<uint8_t>{3, 10, 1, 20, 4, 10, 2, 20}));

    // Planar 4:2:0: each plane as a byte plane.
    const int w = 6, h = 4;
    // The planes use different seeds, so a mix-up between U and V shows. Chroma is 3 x 2 and turns
    // into three rows of two bytes.
    const TestPicture y = TestPicture::random(h, w, w, 1), u = TestPicture::random(h / 2, w / 2, w / 2, 2),
                      v = TestPicture::random(h / 2, w / 2, w / 2, 3);
    TestPicture dy(w, h, h), du(w / 2, h / 2, h / 2), dv(w / 2, h / 2, h / 2);
    Rotate_YUV12_90(y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h, dy.data(), h, du.data(), h / 2,
                    dv.data(), h / 2);
    // The reference picture carries three padding bytes per row while the outputs under test are
    // packed, so the rows are copied together before their bytes can be compared. After the turn
    // there are pw rows of ph bytes.
    auto byDefinition = [](const TestPicture& p, int pw, int ph) {
        TestPicture r = rotateByDefinition(p, pw, ph, 1, 90);
        TestPicture packed(pw, ph, ph);
        for (int row = 0; row < pw; ++row) {
            std::memcpy(packed.row(row), r.row(row), ph);
        }
        return packed.bytes;
    };
    EXPECT_EQ(dy.bytes, byDefinition(y, w, h));
    EXPECT_EQ(du.bytes, byDefinition(u, w / 2, h / 2));
    EXPECT_EQ(dv.bytes, byDefinition(v, w / 2, h / 2));
}

} // namespace
