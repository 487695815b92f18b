/*
 * Checks the image scaling kernels by recomputing their integer arithmetic, and checks the front
 * end by comparing its output with that of the kernel it should choose. Each Rule turns a grid of
 * source samples and two 8-bit fractions into one channel value; kKernels ties a rule to a kernel,
 * and expectKernel walks the destination with 16.16 fixed-point steps to build the expected
 * picture. Results must match to the bit, so the order of shifts and roundings in the rules
 * matters as much as the weights. Further tests cover nearest sampling, planar and packed YUV,
 * small regions and the bars added to keep the aspect ratio.
 */
#include "ImageProcessing/ImageResize.h"

#include "TestPictures.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// One channel of one output pixel from its taps (p[row][column], up to 4 x 4) and fractions.
using Rule = std::function<int(const int (*p)[4], int fx, int fy)>;

// The weights along each axis add up to 256, so the four products total 65536 and the shift by 16
// is exact: a uniform picture keeps its value, 255 included.
const Rule kBilinearPlain = [](const int (*p)[4], int fx, int fy) {
    return (p[0][0] * (256 - fx) * (256 - fy) + p[0][1] * fx * (256 - fy) + p[1][0] * (256 - fx) * fy +
            p[1][1] * fx * fy) >>
           16;
};
// Blends vertically first, then horizontally, dropping the low 8 bits each time. Weights add up to
// 255 rather than 256, so each pass loses a little: 255 becomes 255 * 255 >> 8 = 254, then 254 *
// 255 >> 8 = 253.
const Rule kBilinearSse2 = [](const int (*p)[4], int fx, int fy) {
    const int left = (p[0][0] * (255 - fy) + p[1][0] * fy) >> 8,
              right = (p[0][1] * (255 - fy) + p[1][1] * fy) >> 8;
    return (left * (255 - fx) + right * fx) >> 8;
};
// Three taps cover a window two pixels wide that slides by the fraction: the outer taps share 256
// and the middle one has 256 in full. That is 512 per axis and 2^18 in all, hence the shift by 18.
const Rule kArea2xPlain = [](const int (*p)[4], int fx, int fy) {
    const int wx[3] = {256 - fx, 256, fx}, wy[3] = {256 - fy, 256, fy};
    int sum = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            sum += wy[r] * wx[c] * p[r][c];
    return sum >> 18;
};
// Averages neighbouring columns into a left and a right half, filters each vertically, then blends
// the halves by fx. The two outer rows are shifted separately before they are added; joining them
// into one shift could change the last bit.
const Rule kArea2xSse2 = [](const int (*p)[4], int fx, int fy) {
    int l[3], r[3];
    for (int k = 0; k < 3; ++k) {
        l[k] = (p[k][0] + p[k][1]) >> 1;
        r[k] = (p[k][1] + p[k][2]) >> 1;
    }
    const int vl = (((l[0] * (255 - fy)) >> 8) + l[1] + ((l[2] * fy) >> 8)) >> 1;
    const int vr = (((r[0] * (255 - fy)) >> 8) + r[1] + ((r[2] * fy) >> 8)) >> 1;
    return (vl * (255 - fx) + vr * fx) >> 8;
};
// Works horizontally first and blends the two outer taps before a single shift, unlike the SSE2
// rule, so the two can differ in the low bits. White gives 254 + 255 = 509, halved to 254, then
// 253 + 254 = 507, halved to 253.
const Rule kArea2xMmx = [](const int (*p)[4], int fx, int fy) {
    int h[3];
    for (int k = 0; k < 3; ++k)
        h[k] = ((((p[k][0] * (255 - fx) + p[k][2] * fx) >> 8) + p[k][1]) >> 1);
    return ((((h[0] * (255 - fy) + h[2] * fy) >> 8) + h[1]) >> 1);
};
// The horizontal weights always total 736. The vertical ones total 707 or 706, because both
// divisions by 9 truncate: fy = 0 gives 227 + 480 + 0, fy = 1 gives 226 + 480 + 0. Both products
// stay just below 2^19, so results come out slightly dark and cannot pass 255.
const Rule kArea3xPlain = [](const int (*p)[4], int fx, int fy) {
    const int wx[4] = {256 - fx, 240, 240, fx}, wy[4] = {8 * (256 - fy) / 9, 240, 240, 8 * fy / 9};
    int sum = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            sum += wy[r] * wx[c] * p[r][c];
    return sum >> 19;
};
// Each v[k] is a column sum of about twice the sample value, which the last shift in l and r
// undoes. The + 1 terms round averages up while the weighted products round down. A uniform 100
// with both fractions 0 gives v = 99 + 100 = 199, l = 99 and a result of 99 * 255 >> 8 = 98.
const Rule kArea3xSse2 = [](const int (*p)[4], int fx, int fy) {
    int v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = ((p[0][k] * (255 - fy)) >> 8) + ((p[1][k] + p[2][k] + 1) >> 1) + ((p[3][k] * fy) >> 8);
    const int l = ((((v[0] + v[2] + 1) >> 1) + v[1] + 1) >> 1) >> 1,
              r = ((((v[3] + v[1] + 1) >> 1) + v[2] + 1) >> 1) >> 1;
    return (l * (255 - fx) + r * fx) >> 8;
};
// Rows are summed to about three times the sample value, then three rows are added and 28 / 256
// stands in for a division by nine. The vertical fraction keeps only its top six bits. White with
// fy = 0: h = 254 + 510 = 764, the total is 752 + 1528 = 2280, and 2280 * 28 >> 8 = 249.
const Rule kArea3xMmx = [](const int (*p)[4], int fx, int fy) {
    int h[4];
    for (int k = 0; k < 4; ++k)
        h[k] = ((p[k][0] * (255 - fx) + p[k][3] * fx) >> 8) + p[k][1] + p[k][2];
    return ((((h[0] * ((255 - fy) >> 2)) >> 6) + h[1] + h[2] + ((h[3] * (fy >> 2)) >> 6)) * 28) >> 8;
};

// taps is the side of the square sample grid and bytes the size of a pixel. written is the number
// of leading channels the kernel stores; when it is below bytes, the remaining channel must keep
// its old destination value.
struct KernelCase {
    const char* name;
    ResizeKernel fn;
    int taps, bytes, written;
    Rule rule;
};

const KernelCase kKernels[] = {
    {"Biline_32", ResizeBiline_32, 2, 4, 3, kBilinearPlain},
    {"Biline_24", ResizeBiline_24, 2, 3, 3, kBilinearPlain},
    {"Biline_32_sse2", ResizeBiline_32_sse2, 2, 4, 4, kBilinearSse2},
    {"Biline_24_sse2", ResizeBiline_24_sse2, 2, 3, 3, kBilinearSse2},
    {"Bicube_32_2x", ResizeBicube_32_2x, 3, 4, 3, kArea2xPlain},
    {"Bicube_24_2x", ResizeBicube_24_2x, 3, 3, 3, kArea2xPlain},
    {"Bicube_32_2x_sse2", ResizeBicube_32_2x_sse2, 3, 4, 4, kArea2xSse2},
    {"Bicube_24_2x_mmx", ResizeBicube_24_2x_mmx, 3, 3, 3, kArea2xMmx},
    {"Bicube_32_2x_mmx", ResizeBicube_32_2x_mmx, 3, 4, 4, kArea2xMmx},
    {"Bicube_32_3x", ResizeBicube_32_3x, 4, 4, 3, kArea3xPlain},
    {"Bicube_24_3x", ResizeBicube_24_3x, 4, 3, 3, kArea3xPlain},
    {"Bicube_32_3x_sse2", ResizeBicube_32_3x_sse2, 4, 4, 4, kArea3xSse2},
    {"Bicube_24_3x_mmx", ResizeBicube_24_3x_mmx, 4, 3, 3, kArea3xMmx},
    {"Bicube_32_3x_mmx", ResizeBicube_32_3x_mmx, 4, 4, 4, kArea3xMmx},
};

// Expected destination from the rule, taps held inside the region, over a copy of the destination.
void expectKernel(const KernelCase& k, const TestPicture& src, int x, int y, int rw, int rh, TestPicture& dst,
                  int dw, int dh) {
    // The step spans the region less taps - 1, so the last tap still falls on the region's final
    // pixel. With rw = 16, 2 taps and dw = 37 the step is (15 << 16) / 37 = 26568; column 36
    // starts at 956448, which is x0 = 14 and fx = 152, so its second tap is pixel 15.
    const int sx = ((rw - (k.taps - 1)) << 16) / dw, sy = ((rh - (k.taps - 1)) << 16) / dh;
    for (int i = 0; i < dh; ++i) {
        const int py = i * sy, y0 = py >> 16, fy = (py >> 8) & 255;
        for (int j = 0; j < dw; ++j) {
            const int px = j * sx, x0 = px >> 16, fx = (px >> 8) & 255;
            for (int c = 0; c < k.written; ++c) {
                // Taps that the kernel doesn't have stay zero; the rule paired with it reads only
                // the first taps rows and columns.
                int p[4][4] = {};
                for (int r = 0; r < k.taps; ++r)
                    for (int q = 0; q < k.taps; ++q)
                        p[r][q] = src.row(
                            y + std::min(y0 + r, rh - 1))[(x + std::min(x0 + q, rw - 1)) * k.bytes + c];
                dst.row(i)[j * k.bytes + c] = static_cast<uint8_t>(std::min(255, k.rule(p, fx, fy)));
            }
        }
    }
}

// The sizes cover enlarging, reducing with a shifted region, reducing by about five and an
// unchanged size. Every kernel runs all of them, so the bilinear kernels are checked when reducing
// and the area kernels when enlarging.
TEST(ImageResize, KernelsFollowTheirRules) {
    struct Size {
        int x, y, rw, rh, dw, dh;
    } sizes[] = {
        {0, 0, 16, 12, 37, 29}, {3, 2, 40, 30, 17, 13}, {5, 1, 45, 33, 9, 7}, {0, 0, 64, 48, 64, 48}};
    for (const KernelCase& k : kKernels) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::string(k.name) + " " + std::to_string(s.rw) + "x" + std::to_string(s.rh) +
                         " -> " + std::to_string(s.dw) + "x" + std::to_string(s.dh));
            // The region reaches the source's right and bottom edges: taps past them would overrun.
            const int srcW = s.x + s.rw, srcH = s.y + s.rh;
            const TestPicture src =
                TestPicture::random(srcH, srcW * k.bytes, srcW * k.bytes + 1, s.rw + s.dw);
            TestPicture actual(s.dh, s.dw * k.bytes, s.dw * k.bytes + 5);
            // The copy has to be taken before the kernel runs: expectKernel overwrites only the
            // written channels, so padding and skipped fourth bytes are compared with their
            // initial values.
            TestPicture expected = actual;
            k.fn(src.data(), srcW, srcH, src.stride, s.x, s.y, s.rw, s.rh, actual.data(), s.dw, s.dh,
                 actual.stride);
            expectKernel(k, src, s.x, s.y, s.rw, s.rh, expected, s.dw, s.dh);
            EXPECT_EQ(actual.bytes, expected.bytes);
        }
    }
}

// An all-white source exposes the total weight of each kernel, since position no longer matters.
// The output starts at 0, which no case allows, so a skipped pixel fails too. The plain 3x kernel
// has two allowed values because its vertical weights total 706 or 707 depending on the fraction.
TEST(ImageResize, UniformPictures) {
    struct Case {
        const char* name;
        ResizeKernel fn;
        int bytes;
        int dw, dh;
        std::vector<int> allowed;
    } cases[] = {
        {"Biline_24 keeps 255", ResizeBiline_24, 3, 50, 40, {255}},
        {"Biline_24_sse2 253", ResizeBiline_24_sse2, 3, 50, 40, {253}},
        {"Bicube_24_2x keeps 255", ResizeBicube_24_2x, 3, 20, 15, {255}},
        {"Bicube_24_3x 252 or 253", ResizeBicube_24_3x, 3, 10, 7, {252, 253}},
        {"Bicube_24_2x_mmx 253", ResizeBicube_24_2x_mmx, 3, 20, 15, {253}},
        {"Bicube_24_3x_mmx 249", ResizeBicube_24_3x_mmx, 3, 10, 7, {249}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestPicture white(24, 32 * c.bytes, 32 * c.bytes, 255);
        TestPicture out(c.dh, c.dw * c.bytes, c.dw * c.bytes, 0);
        c.fn(white.data(), 32, 24, white.stride, 0, 0, 32, 24, out.data(), c.dw, c.dh, out.stride);
        for (uint8_t v : out.bytes) {
            ASSERT_NE(std::find(c.allowed.begin(), c.allowed.end(), v), c.allowed.end()) << int(v);
        }
    }
    // The plain 32-bit bilinear kernel leaves the fourth byte; the SSE2 one writes it.
    const TestPicture src = TestPicture::random(8, 32, 32, 4);
    TestPicture plain(10, 40, 40, 0x11), simd(10, 40, 40, 0x11);
    ResizeBiline_32(src.data(), 8, 8, 32, 0, 0, 8, 8, plain.data(), 10, 10, 40);
    ResizeBiline_32_sse2(src.data(), 8, 8, 32, 0, 0, 8, 8, simd.data(), 10, 10, 40);
    EXPECT_EQ(plain.row(3)[4 * 5 + 3], 0x11);
    // Both outputs began as 0x11 throughout. The plain kernel must leave that value in its 100
    // fourth bytes, so the counts are expected to differ once the SSE2 kernel has replaced them
    // with interpolated data.
    EXPECT_NE(std::count(simd.bytes.begin(), simd.bytes.end(), 0x11),
              std::count(plain.bytes.begin(), plain.bytes.end(), 0x11));
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            EXPECT_EQ(plain.row(i)[4 * j + 3], 0x11);
        }
    }
}

// As the table has it, flag 1 alone doesn't filter a reduction and flag 2 alone doesn't filter an
// enlargement; 3 filters both. The degree of reduction then picks the area filter: 640 to 400 is a
// factor of 1.6 and uses 2x, 640 to 320 is a factor of 2 and uses 3x. Widening at an unchanged
// height also expects 2x.
TEST(ImageResize, FrontEndPicksTheKernel) {
    struct Case {
        const char* name;
        int rw, rh, dw, dh, flags;
        ResizeKernel sse2, plain;
    } cases[] = {
        {"flags 3 enlarging: bilinear", 64, 48, 128, 96, 3, ResizeBiline_32_sse2, ResizeBiline_32},
        {"flags 3 640x480 -> 400x300: 2x", 640, 480, 400, 300, 3, ResizeBicube_32_2x_sse2,
         ResizeBicube_32_2x},
        {"flags 3 640x480 -> 320x240: 3x", 640, 480, 320, 240, 3, ResizeBicube_32_3x_sse2,
         ResizeBicube_32_3x},
        {"flags 3 640x480 -> 800x480: 2x", 640, 480, 800, 480, 3, ResizeBicube_32_2x_sse2,
         ResizeBicube_32_2x},
        {"flags 1 reducing: nearest", 640, 480, 400, 300, 1, ResizeNearest_32, ResizeNearest_32},
        {"flags 2 enlarging: nearest", 64, 48, 128, 96, 2, ResizeNearest_32, ResizeNearest_32},
        {"flags 0: nearest", 64, 48, 128, 96, 0, ResizeNearest_32, ResizeNearest_32},
    };
    for (const Case& c : cases) {
        const TestPicture src = TestPicture::random(c.rh, 4 * c.rw, 4 * c.rw, c.dw);
        for (bool simd : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (simd ? " sse2" : " plain"));
            std::unique_ptr<PlainVariantsOnly> plain(simd ? nullptr : new PlainVariantsOnly);
            // Both buffers start equal and receive the same region, so any difference comes from
            // the choice of kernel. The sizes are picked per case so that a wrong choice has a
            // whole picture in which to show.
            TestPicture viaFront(c.dh, 4 * c.dw, 4 * c.dw, 0), direct(c.dh, 4 * c.dw, 4 * c.dw, 0);
            ImageResize(src.data(), c.rw, c.rh, src.stride, 0, 0, c.rw, c.rh, viaFront.data(), c.dw, c.dh,
                        viaFront.stride, 32, c.flags);
            (simd ? c.sse2 : c.plain)(src.data(), c.rw, c.rh, src.stride, 0, 0, c.rw, c.rh, direct.data(),
                                      c.dw, c.dh, direct.stride);
            EXPECT_EQ(viaFront.bytes, direct.bytes);
        }
    }
    // 24 bits: the area filters follow the MMX query.
    const TestPicture src24 = TestPicture::random(48, 3 * 64, 3 * 64, 2);
    TestPicture front(30, 3 * 40, 3 * 40, 0), mmx(30, 3 * 40, 3 * 40, 0);
    // 64 x 48 to 40 x 30 is again a factor of 1.6, so the 2x filter is expected, here in its MMX
    // form because the depth is 24 bits.
    ImageResize(src24.data(), 64, 48, src24.stride, 0, 0, 64, 48, front.data(), 40, 30, front.stride, 24, 3);
    ResizeBicube_24_2x_mmx(src24.data(), 64, 48, src24.stride, 0, 0, 64, 48, mmx.data(), 40, 30, mmx.stride);
    EXPECT_EQ(front.bytes, mmx.bytes);
}

TEST(ImageResize, NearestAndHeight) {
    // The first output pixel is the region's top-left pixel; no half-pixel offset.
    const TestPicture src = TestPicture::random(10, 40, 43, 1);
    TestPicture dst(4, 12, 12);
    // A 12 x 8 region at (1, 2) shrinks to 4 x 4, giving steps of 3 columns and 2 rows. The last
    // output pixel therefore comes from column 1 + 3 * 3 = 10 and row 2 + 2 * 3 = 8.
    ResizeNearest_24(src.data(), 13, 10, src.stride, 1, 2, 12, 8, dst.data(), 4, 4, dst.stride);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(dst.row(i)[3 * j + c], src.row(2 + 2 * i)[3 * (1 + 3 * j) + c]);

    // 480 rows to 540: every eighth source row shows twice (0, 7, 15, 23, ...).
    std::vector<uint8_t> rows480(480), rows540(540);
    // Row numbers above 255 wrap when stored in a byte, but neighbouring rows still differ, so
    // equal neighbours in the output mean a repeated row.
    for (int r = 0; r < 480; ++r)
        rows480[r] = static_cast<uint8_t>(r);
    ResizeHeightNearest(rows480.data(), 480, 1, rows540.data(), 540);
    std::vector<int> doubled;
    for (int i = 1; i < 540; ++i)
        if (rows540[i] == rows540[i - 1])
            doubled.push_back(rows540[i]);
    ASSERT_GE(doubled.size(), 4u);
    // The values fit a truncated step of (480 << 16) / 540 = 58254. Nine steps make 524286, two
    // short of 8 << 16, so output row 9 still shows source row 7 and the repeat falls on 7 rather
    // than 8.
    EXPECT_EQ(std::vector<int>(doubled.begin(), doubled.begin() + 4), (std::vector<int>{0, 7, 15, 23}));
    // 540 output rows from 480 source rows leave 60 repeats when every source row appears.
    EXPECT_EQ(doubled.size(), 60u);

    // Planar nearest into an odd width leaves the last column (and an odd last row) unwritten.
    const int sw = 16, sh = 12, dw = 7, dh = 5;
    const TestPicture y = TestPicture::random(sh, sw, sw, 2),
                      u = TestPicture::random(sh / 2, sw / 2, sw / 2, 3),
                      v = TestPicture::random(sh / 2, sw / 2, sw / 2, 4);
    // Halving 7 x 5 rounds down to 3 x 2 chroma samples, which cover 6 x 4 luma pixels. Column 6
    // and row 4 thus belong to no chroma sample and must keep 0xEE.
    TestPicture dy(dh, dw, dw, 0xEE), du(dh / 2, dw / 2, dw / 2, 0xEE), dv(dh / 2, dw / 2, dw / 2, 0xEE);
    ResizeNearest_yuv12(y.data(), sw, sh, sw, u.data(), sw / 2, v.data(), 0, 0, sw, sh, dy.data(), dw, dh, dw,
                        du.data(), dw / 2, dv.data());
    for (int r = 0; r < dh; ++r)
        EXPECT_EQ(dy.row(r)[dw - 1], 0xEE);
    for (int c = 0; c < dw; ++c)
        EXPECT_EQ(dy.row(dh - 1)[c], 0xEE);
    const int stepX = (sw << 16) / dw, stepY = (sh << 16) / dh;
    // Luma rows are made in pairs, and the second takes the source row right after the first one's
    // instead of stepping itself: output row 1 reads source row 1, although stepY = 157286 would
    // lead to row 2. Columns do step singly: 3 * 149796 >> 16 = 6.
    EXPECT_EQ(dy.row(1)[3], y.row(((2 * 0 * stepY) >> 16) + 1)[(3 * stepX) >> 16]);
    // Chroma positions use the luma step with one more bit shifted off, because those planes have
    // half the size: row 2 * 157286 >> 17 = 2 and column 4 * 149796 >> 17 = 4.
    EXPECT_EQ(du.row(1)[2], u.row((2 * stepY) >> 17)[(4 * stepX) >> 17]);
}

TEST(ImageResize, SmallRegionsFallBackToNearest) {
    // A 3 x 3 region is too small for the 4 x 4 filter: nearest sampling, nothing read outside.
    const TestPicture src = TestPicture::random(3, 9, 9, 5);
    TestPicture filtered(2, 6, 6, 0), nearest(2, 6, 6, 0);
    ResizeBicube_24_3x(src.data(), 3, 3, 9, 0, 0, 3, 3, filtered.data(), 2, 2, 6);
    ResizeNearest_24(src.data(), 3, 3, 9, 0, 0, 3, 3, nearest.data(), 2, 2, 6);
    EXPECT_EQ(filtered.bytes, nearest.bytes);
    // 12-bit filters with chroma taps at the plane edges stay inside the planes (ASan checks).
    const int sw = 20, sh = 14;
    const TestPicture y = TestPicture::random(sh, sw, sw, 1),
                      u = TestPicture::random(sh / 2, sw / 2, sw / 2, 2),
                      v = TestPicture::random(sh / 2, sw / 2, sw / 2, 3);
    // No values are compared here. The planes are packed, so a tap beyond the end of a plane
    // leaves its buffer, and the 13 x 11 output has odd sides while its chroma planes hold only 6
    // x 5 samples.
    for (ResizePlanarKernel fn : {ResizeBiline_yuv12, ResizeBicube_yuv12_2x, ResizeBicube_yuv12_3x}) {
        TestPicture dy(11, 13, 13), du(5, 6, 6), dv(5, 6, 6);
        fn(y.data(), sw, sh, sw, u.data(), sw / 2, v.data(), dy.data(), 13, 11, 13, du.data(), 6, dv.data());
    }
}

// At 640 x 360 the picture is scaled by 360 / 480 to 480 columns, leaving 160 to split into two
// bars of 80. At height 470 it needs about 626 columns and leaves 7 on each side; at 475 the gap
// is small enough to be filled by stretching.
TEST(ImageResizeAspect, BarsAndFit) {
    struct Case {
        const char* name;
        int dw, dh;
        int left, right; // bar columns on each side
    } cases[] = {
        {"640x480 into 640x360: 80-column bars", 640, 360, 80, 80},
        {"640x480 into 640x475: under the tolerance, no bars", 640, 475, 0, 0},
        {"640x480 into 640x470: 7-column bars", 640, 470, 7, 7},
    };
    const TestPicture src(480, 4 * 640, 4 * 640, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPicture dst(c.dh, 4 * c.dw, 4 * c.dw, 0x55);
        ImageResizeAspect(src.data(), 640, 480, src.stride, 0, 0, 640, 480, dst.data(), c.dw, c.dh,
                          dst.stride, 32, 1, 1, 0, 0, 0, 0); // nearest keeps the picture's 200 exactly
        const uint8_t* row = dst.row(c.dh / 2);
        for (int x = 0; x < c.dw; ++x) {
            const bool bar = x < c.left || x >= c.dw - c.right;
            // Bar pixels are black with a fourth byte of 255, while picture pixels carry the
            // source's 200 in all four bytes. The 0x55 fill matches neither, so a column left
            // unwritten fails.
            const uint8_t expected[4] = {
                static_cast<uint8_t>(bar ? 0 : 200), static_cast<uint8_t>(bar ? 0 : 200),
                static_cast<uint8_t>(bar ? 0 : 200), static_cast<uint8_t>(bar ? 255 : 200)};
            ASSERT_EQ(std::memcmp(row + 4 * x, expected, 4), 0) << "column " << x;
        }
    }
    // Wider than the destination: bars on top and bottom, the odd row at the bottom.
    const TestPicture wide(100, 3 * 400, 3 * 400, 200);
    TestPicture dst(101, 3 * 200, 3 * 200, 0x55);
    // 400 x 100 fitted to 200 columns is 50 rows high, which leaves 51 of the 101 for bars. The
    // bar colour is passed as 10, 20, 30 but stored in reverse, so byte 0 of a bar pixel is 30 and
    // byte 2 is 10.
    ImageResizeAspect(wide.data(), 400, 100, wide.stride, 0, 0, 400, 100, dst.data(), 200, 101, dst.stride,
                      24, 1, 1, 0, 10, 20, 30);
    EXPECT_EQ(dst.row(24)[0], 30); // bars: 25 rows on top (E), 26 at the bottom
    EXPECT_EQ(dst.row(24)[2], 10);
    EXPECT_EQ(dst.row(25)[0], 200);
    EXPECT_EQ(dst.row(74)[0], 200);
    EXPECT_EQ(dst.row(75)[0], 30);
}

} // namespace

namespace {

// Packed pixels share chroma in pairs, so luma and chroma need separate sampling positions. The
// uniform picture checks the weights, the ramp checks that the channels stay apart, and the
// nearest case pins down which source pixel supplies each byte.
TEST(ImageResize, PackedUyvyKernels) {
    // A uniform picture keeps its samples through the plain weights (bilinear and 2x are exact).
    const int w = 40, h = 20;
    TestPicture uniform(h, 2 * w, 2 * w);
    for (int i = 0; i < w * h / 2; ++i) {
        uint8_t* g = uniform.data() + 4 * i;
        g[0] = 90, g[1] = 150, g[2] = 200, g[3] = 150;
    }
    for (ResizeKernel fn : {ResizeBiline_uyvy, ResizeBicube_uyvy_2x}) {
        TestPicture out(9, 2 * 13, 2 * 13 + 2, 0xEE);
        // The region starts at the odd column 1, in the middle of a chroma group. The output is 13
        // pixels wide, so six groups fill bytes 0 to 23 and byte 24 must still be 0xEE.
        fn(uniform.data(), w, h, uniform.stride, 1, 0, 38, 20, out.data(), 13, 9, out.stride);
        for (int r = 0; r < 9; ++r) {
            EXPECT_EQ(std::vector<uint8_t>(out.row(r), out.row(r) + 4),
                      (std::vector<uint8_t>{90, 150, 200, 150}));
            EXPECT_EQ(out.row(r)[2 * 12], 0xEE); // dstW/2 groups: the odd last pixel stays
        }
    }
    // Luma follows its own columns: a horizontal luma ramp stays increasing, chroma constant.
    TestPicture ramp(h, 2 * w, 2 * w);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            // The ramp peaks at 5 * 39 = 195 and so never wraps in a byte, which would break the
            // increasing order tested below. Even columns carry U = 120 and odd ones V = 60, far
            // enough apart to reveal mixing.
            ramp.row(r)[2 * x + 1] = static_cast<uint8_t>(5 * x);
            ramp.row(r)[2 * x] = static_cast<uint8_t>(x % 2 ? 60 : 120);
        }
    TestPicture out(5, 2 * 16, 2 * 16);
    ResizeBicube_uyvy_3x(ramp.data(), w, h, ramp.stride, 0, 0, w, h, out.data(), 16, 5, out.stride);
    // Shrinking 40 columns to 16 moves more than two source pixels per output pixel, a rise of
    // over 10 in luma, so rounding can't hide a sample taken from the wrong column.
    for (int x = 1; x < 16; ++x)
        EXPECT_GT(out.row(2)[2 * x + 1], out.row(2)[2 * x - 1]) << x;
    // The lower bound also catches V samples leaking into U, since any sizeable share of 60 would
    // pull the result under 110.
    EXPECT_GT(out.row(2)[0], 110); // U is 120 throughout; the 3x weights sum to just under one
    EXPECT_LT(out.row(2)[0], 120);
    // Nearest: the group containing pixel X, byte 3 from pixel X + step.
    TestPicture nearest(2, 2 * 4, 2 * 4);
    // Eight columns to four is a step of 2: output pixels 0, 1 and 2 take luma from source pixels
    // 0, 2 and 4. The second luma byte of a group thus comes from another source group, not from
    // the neighbour of the first.
    ResizeNearest_uyvy(ramp.data(), w, h, ramp.stride, 0, 0, 8, 2, nearest.data(), 4, 2, nearest.stride);
    EXPECT_EQ(nearest.row(0)[1], ramp.row(0)[1]);
    EXPECT_EQ(nearest.row(0)[3], ramp.row(0)[2 * 2 + 1]);
    EXPECT_EQ(nearest.row(0)[4 + 1], ramp.row(0)[2 * 4 + 1]);
}

} // namespace
