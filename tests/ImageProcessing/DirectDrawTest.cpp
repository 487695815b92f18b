/*
 * Checks the software drawing routines pixel by pixel: text from the bitmap font, lines, blended
 * and filled rectangles, and image blits. Small pictures are drawn on, then compared with
 * hand-computed values or with a second drawing that should match. Much of the work goes into the
 * borders: shapes start at negative positions or run past the far edge, and the pixels just
 * outside them must stay as they were. Pixels store the blue byte first, while the rectangle calls
 * take the colour as red, green, blue.
 */
#include "ImageProcessing/DirectDraw.h"
#include "ImageProcessing/FontTable.h"

#include "TestPictures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Word 0 of a glyph is its width and words 1 to 16 are row masks, with bit c standing for column
// c.
const uint32_t* glyph(int c) {
    return glb_font_array + c * kFontWordsPerGlyph;
}

TEST(DirectDraw, FontTable) {
    EXPECT_EQ(glyph(0)[0], 0u);
    for (int r = 1; r <= 16; ++r)
        EXPECT_EQ(glyph(0)[r], 0u);
    EXPECT_EQ(glyph(1)[0], 10u);         // control bytes: a hollow box
    EXPECT_EQ(glyph(1)[1 + 3], 0xFEu);   // bottom edge, columns 1 to 7
    EXPECT_EQ(glyph(31)[1 + 1], 0x3F0u); // the bar of 30 and 31
    EXPECT_EQ(glyph(' ')[0], 8u);
    for (int c : {int('0'), int('A'), 0xC0, 0xD6, 0xE9}) {
        uint32_t bits = 0;
        for (int r = 1; r <= 16; ++r)
            bits |= glyph(c)[r];
        EXPECT_NE(bits, 0u) << int(c);
        // No bit may be set at or beyond the glyph's width: a width of 8 allows masks up to 0xFF.
        EXPECT_LT(bits, 1u << glyph(c)[0]) << int(c);
    }
}

TEST(DirectDraw, TextClipsAndBlends) {
    const int w = 20, h = 20;
    // Opaque black on a background word of 0: set pixels 0, unset pixels 200 -> 199.
    TestPicture img(h, 4 * w, 4 * w, 200);
    DrawTextDirect(img.data(), w, h, 4, "A", -1, 0, 0, 0xFF000000u, 0, 1);
    const uint32_t* a = glyph('A');
    for (int row = 0; row < 16; ++row) {
        for (int c = 0; c < static_cast<int>(a[0]); ++c) {
            // Row 0 of the picture compares with mask 15 and row 15 with mask 0.
            const bool set = (a[1 + 15 - row] >> c) & 1; // flip: the top mask first
            EXPECT_EQ(img.row(row)[4 * c], set ? 0 : 199) << row << "," << c;
            EXPECT_EQ(img.row(row)[4 * c + 3], 200); // byte 3 untouched
        }
    }
    EXPECT_EQ(img.row(0)[4 * a[0]], 200); // x advanced by the glyph width only

    // x = -3 leaves out the first three columns; y = imgH - 8 draws only 8 rows.
    TestPicture shifted(h, 3 * w, 3 * w, 100), reference(h, 3 * w, 3 * w, 100);
    // With y = 12 only rows 12 to 19 remain inside the picture. Column c of the shifted text has
    // to equal column c + 3 of the unshifted one.
    DrawTextDirect(shifted.data(), w, h, 3, "AA", 2, -3, h - 8, 0xFFFFFFFFu, 0xFF000000u, 0);
    DrawTextDirect(reference.data(), w, h, 3, "AA", 2, 0, h - 8, 0xFFFFFFFFu, 0xFF000000u, 0);
    for (int row = h - 8; row < h; ++row) {
        for (int c = 0; c + 3 < w; ++c) {
            EXPECT_EQ(shifted.row(row)[3 * c], reference.row(row)[3 * (c + 3)]) << row << "," << c;
        }
    }
    for (int row = 0; row < h - 8; ++row)
        EXPECT_EQ(shifted.row(row)[0], 100);
    // Without the flip the bottom mask is drawn first: row h - 8 holds mask 0.
    const uint32_t* g = glyph('g');
    TestPicture low(h, 3 * w, 3 * w, 100);
    DrawTextDirect(low.data(), w, h, 3, "g", 1, 0, h - 8, 0xFFFFFFFFu, 0xFF000000u, 0);
    // A set pixel reads 254 rather than 255, which matches 255 * 255 / 256 truncated.
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(low.row(h - 8 + k)[3 * c], ((g[1 + k] >> c) & 1) ? 254 : 0);

    // Byte 0 advances by nothing and draws nothing.
    TestPicture zero(h, 3 * w, 3 * w, 50);
    const char withZero[] = {0, 'A'};
    // The explicit length of 2 is needed to carry the text past its zero byte.
    DrawTextDirect(zero.data(), w, h, 3, withZero, 2, 0, 0, 0xFFFFFFFFu, 0xFF000000u, 1);
    TestPicture justA(h, 3 * w, 3 * w, 50);
    DrawTextDirect(justA.data(), w, h, 3, "A", 1, 0, 0, 0xFFFFFFFFu, 0xFF000000u, 1);
    EXPECT_EQ(zero.bytes, justA.bytes);
}

// Covers a half-open line: the end with the larger coordinate on the longer axis is not drawn,
// whichever way the line is given, so a zero-length line draws nothing. On 0,0 -> 10,3 the row is
// 3 * x / 10 truncated, so x = 3 stays on row 0 and x = 4 moves to row 1.
TEST(DirectDraw, Lines) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {"0,0 -> 10,0",
         0,
         0,
         10,
         0,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
        {"10,0 -> 0,0",
         10,
         0,
         0,
         0,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
        {"5,5 -> 5,5", 5, 5, 5, 5, {}},
        {"0,0 -> 10,3",
         0,
         0,
         10,
         3,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}}},
        {"2,1 -> 2,4 (along y)", 2, 1, 2, 4, {{2, 1}, {2, 2}, {2, 3}}},
        {"clipped: -2,0 -> 3,0", -2, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPicture img(12, 4 * 12, 4 * 12, 0);
        DrawImageLine32(img.data(), 12, 12, c.x0, c.y0, c.x1, c.y1, 0xAA112233u);
        TestPicture expected(12, 4 * 12, 4 * 12, 0);
        for (auto [x, y] : c.pixels) {
            uint8_t* p = expected.row(y) + 4 * x;
            // The colour's top byte, 0xAA, is not written, so byte 3 stays 0 in the expected
            // picture.
            p[0] = 0x33, p[1] = 0x22, p[2] = 0x11;
        }
        EXPECT_EQ(img.bytes, expected.bytes);
    }
}

TEST(DirectDraw, RectanglesAndBlits) {
    const TestPicture original = TestPicture::random(6, 4 * 8, 4 * 8, 3);
    // Alpha 0 leaves the picture; alpha 255 writes the colour exactly; byte 3 stays.
    TestPicture img = original;
    DrawImageColorRect(img.data(), 8, 6, img.stride, 1, 1, 1, 3, 2, 10, 20, 30, 0);
    EXPECT_EQ(img.bytes, original.bytes);
    DrawImageColorRect(img.data(), 8, 6, img.stride, 1, 1, 1, 3, 2, 10, 20, 30, 255);
    EXPECT_EQ(img.row(1)[4 + 0], 30);
    EXPECT_EQ(img.row(2)[4 * 3 + 2], 10);
    EXPECT_EQ(img.row(2)[4 * 3 + 3], original.row(2)[4 * 3 + 3]);
    // The rectangle starts at column 1 and is 3 wide, so column 4 is the first one outside it.
    EXPECT_EQ(img.row(1)[4 * 4], original.row(1)[4 * 4]);
    // A half blend: div255(old x 127) + div255(colour x 128).
    TestPicture half = original;
    DrawImageColorRect(half.data(), 8, 6, half.stride, 1, 0, 0, 1, 1, 0, 0, 200, 128);
    const int old = original.row(0)[0];
    // Each product is divided by 255 separately. The colour's share is (25600 + 100 + 1) / 256 =
    // 100, to which the old value's share is added.
    EXPECT_EQ(half.row(0)[0],
              (old * 127 + (old * 127 >> 8) + 1) / 256 + (200 * 128 + (200 * 128 >> 8) + 1) / 256);

    // Fill with x = -10 and width 20 fills columns 0 to 9.
    TestPicture fill(2, 4 * 16, 4 * 16, 0);
    DrawImageFillColorRect32(fill.data(), 16, 2, fill.stride, -10, 0, 20, 2, 1, 2, 3, 4);
    for (int x = 0; x < 16; ++x) {
        const uint8_t expected[4] = {
            static_cast<uint8_t>(x < 10 ? 3 : 0), static_cast<uint8_t>(x < 10 ? 2 : 0),
            static_cast<uint8_t>(x < 10 ? 1 : 0), static_cast<uint8_t>(x < 10 ? 4 : 0)};
        EXPECT_EQ(std::memcmp(fill.row(1) + 4 * x, expected, 4), 0) << x;
    }
    TestPicture fill24(3, 3 * 5, 3 * 5 + 1, 0);
    // The 9 x 9 rectangle at 3,1 is cut down to columns 3 and 4 of rows 1 and 2.
    DrawImageFillColorRect24(fill24.data(), 5, 3, fill24.stride, 3, 1, 9, 9, 7, 8, 9);
    EXPECT_EQ(fill24.row(2)[3 * 4], 9);
    EXPECT_EQ(fill24.row(2)[3 * 4 + 2], 7);
    EXPECT_EQ(fill24.row(0)[3 * 4], 0);
    EXPECT_EQ(fill24.row(1)[3 * 5], 0); // the pad byte after the row

    // Blits: alpha 255 copies bytes 0 to 2, alpha 0 leaves the destination; clipped at -1, -1.
    TestPicture src(2, 8, 8, 0);
    src.bytes = {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 255, 11, 12, 13, 128};
    TestPicture dst(3, 12, 12, 100);
    DrawImage_32_32(dst.data(), 3, 3, 12, src.data(), 2, 2, 8, 1, 1);
    EXPECT_EQ((std::vector<uint8_t>(dst.row(1) + 4, dst.row(1) + 12)),
              (std::vector<uint8_t>{10, 20, 30, 100, 100, 100, 100, 100}));
    // Here the products are summed before the one division: 12700 + 1408 = 14108 gives 55, whereas
    // dividing each first would give 49 + 5 = 54.
    EXPECT_EQ(dst.row(2)[8], (100 * 127 + 11 * 128 + ((100 * 127 + 11 * 128) >> 8) + 1) >> 8);
    TestPicture clipped(3, 12, 12, 100);
    // At -1,-1 only the source's bottom right pixel is visible. It lands on 0,0 with its alpha
    // byte copied and no blending.
    DrawImage_32_32_copy(clipped.data(), 3, 3, 12, src.data(), 2, 2, 8, -1, -1);
    EXPECT_EQ((std::vector<uint8_t>(clipped.row(0), clipped.row(0) + 8)),
              (std::vector<uint8_t>{11, 12, 13, 128, 100, 100, 100, 100}));
    TestPicture premult(1, 4, 4, 100);
    DrawImage_32_32premult(premult.data(), 1, 1, 4, src.data() + 12, 1, 1, 4, 0, 0);
    // Only the destination is scaled, by 255 - 128 = 127, and the source byte is added as it is:
    // 49 + 11 = 60.
    EXPECT_EQ(premult.row(0)[0], ((100 * 127 + ((100 * 127) >> 8) + 1) >> 8) + 11);
}

} // namespace
