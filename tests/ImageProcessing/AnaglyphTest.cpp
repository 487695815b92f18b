#include "ImageProcessing/Anaglyph.h"
#include "ImageProcessing/Int16BufAdd.h"

#include "TestPictures.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Int16BufAdd, TableAndVariants) {
    struct Case {
        const char* name;
        void (*fn)(int16_t*, const int16_t*, int);
        int16_t a, b, result;
    } cases[] = {
        {"x4 10000 + 0", Int16BufAdd4, 10000, 0, 32767},
        {"x4 -5 + 2", Int16BufAdd4, -5, 2, 0},
        {"x1 -30000 + -30000", Int16BufAdd, -30000, -30000, -32768},
        {"x2 100 + 50", Int16BufAdd2, 100, 50, 300},
        {"x2 20000 + 0", Int16BufAdd2, 20000, 0, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int count : {1, 9, 16}) { // scalar tail and vector body
            std::vector<int16_t> dst(count, c.a), src(count, c.b);
            c.fn(dst.data(), src.data(), count);
            EXPECT_EQ(dst, std::vector<int16_t>(count, c.result));
        }
    }
    using Fn = void (*)(int16_t*, const int16_t*, int);
    const std::pair<Fn, Fn> pairs[] = {{Int16BufAdd_plain, Int16BufAdd_sse2},
                                       {Int16BufAdd2_plain, Int16BufAdd2_sse2},
                                       {Int16BufAdd4_plain, Int16BufAdd4_sse2}};
    for (auto [plain, simd] : pairs) {
        for (int count : {3, 8, 21}) {
            std::vector<int16_t> a(count), b(count);
            for (int i = 0; i < count; ++i) {
                a[i] = static_cast<int16_t>(i * 4099 - 30000);
                b[i] = static_cast<int16_t>(20000 - i * 3001);
            }
            std::vector<int16_t> x = a, y = a;
            plain(x.data(), b.data(), count);
            simd(y.data(), b.data(), count);
            EXPECT_EQ(x, y) << count;
        }
    }
}

TEST(Anaglyph, BlackPadsAndStrides) {
    const int width = 11, height = 4;
    // Black in both eyes gives black; the destination's pad bytes keep their values.
    const TestPicture black(height, 4 * width, 4 * width, 0);
    TestPicture out(height, 4 * width, 4 * width, 0x77);
    AnaglyphFrom2Bgr(out.data(), 1, out.stride, black.data(), 1, black.stride, black.data(), 1, black.stride,
                     width, height);
    for (int r = 0; r < height; ++r) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = out.row(r) + 4 * x;
            EXPECT_EQ(p[0] | p[1] | p[2], 0);
            EXPECT_EQ(p[3], 0x77);
        }
    }
    // A negative stride reads the rows upwards from the given start: same as flipping first.
    const TestPicture left = TestPicture::random(height, 3 * width, 3 * width, 1);
    const TestPicture right = TestPicture::random(height, 3 * width, 3 * width, 2);
    TestPicture flippedLeft = left;
    for (int r = 0; r < height; ++r) {
        std::memcpy(flippedLeft.row(r), left.row(height - 1 - r), 3 * width);
    }
    TestPicture viaNegative(height, 3 * width, 3 * width), viaFlipped(height, 3 * width, 3 * width);
    AnaglyphFrom2Bgr(viaNegative.data(), 0, viaNegative.stride, left.row(height - 1), 0, -left.stride,
                     right.data(), 0, right.stride, width, height);
    AnaglyphFrom2Bgr(viaFlipped.data(), 0, viaFlipped.stride, flippedLeft.data(), 0, flippedLeft.stride,
                     right.data(), 0, right.stride, width, height);
    EXPECT_EQ(viaNegative.bytes, viaFlipped.bytes);
}

// Expected bytes worked out apart from the code under test, from the BT.709 curve in double precision
// and the two eye matrices as published (rows the output channels B, G, R, columns the inputs). A
// short row takes the one-by-one transform (sum in 32 bits, divided toward zero); a row of eight
// pixels goes through the vector body, which floors each product and can land one lower. Swapping
// rows and columns of either matrix changes most of these bytes.
TEST(Anaglyph, GoldenPixels) {
    using Bgr = std::array<uint8_t, 3>;
    static_assert(sizeof(Bgr) == 3, "rows of Bgr are packed pixels");
    const std::vector<Bgr> left = {{0, 0, 255},   {40, 120, 200},  {255, 255, 255}, {10, 20, 30},
                                   {200, 30, 90}, {128, 128, 128}, {1, 2, 250},     {77, 160, 5}};
    const std::vector<Bgr> right = {{255, 255, 0}, {210, 90, 30},   {255, 255, 255}, {30, 20, 10},
                                    {5, 250, 90},  {128, 128, 128}, {250, 2, 1},     {160, 77, 200}};
    const std::vector<Bgr> oneByOne = {{255, 215, 160}, {225, 59, 154},  {255, 255, 255}, {32, 16, 23},
                                       {0, 222, 91},    {128, 128, 128}, {255, 0, 163},   {169, 135, 106}};
    const std::vector<Bgr> vectorBody = {{255, 215, 160}, {225, 58, 154},  {255, 255, 255}, {32, 15, 23},
                                         {0, 222, 91},    {128, 128, 128}, {255, 0, 163},   {169, 135, 106}};
    auto run = [](const std::vector<Bgr>& l, const std::vector<Bgr>& r) {
        const int width = static_cast<int>(l.size());
        std::vector<Bgr> out(l.size(), Bgr{7, 7, 7});
        AnaglyphFrom2Bgr(out[0].data(), 0, 3 * width, l[0].data(), 0, 3 * width, r[0].data(), 0, 3 * width,
                         width, 1);
        return out;
    };
    // Red against cyan and a mixed pair, each alone on a row.
    for (size_t i : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run({left[i]}, {right[i]}), std::vector<Bgr>{oneByOne[i]});
    }
    // The same pixels among others on a row of eight.
    EXPECT_EQ(run(left, right), SSE2Support() ? vectorBody : oneByOne);
}

TEST(Anaglyph, LayoutsMatchTheTwoPictureCall) {
    const int width = 8, height = 6, pad = 1, bpp = 3 + pad;
    const TestPicture stereo = TestPicture::random(height, width * bpp, width * bpp, 3);
    struct Case {
        const char* name;
        bool vertical, leftFirst;
    } cases[] = {{"TLBR", true, true}, {"TRBL", true, false}, {"LR", false, true}, {"RL", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPicture picture = stereo;
        TestPicture expected(c.vertical ? height / 2 : height, (c.vertical ? width : width / 2) * bpp,
                             (c.vertical ? width : width / 2) * bpp, 0);
        const uint8_t* a = stereo.data();
        const uint8_t* b = c.vertical ? stereo.row(height / 2) : stereo.data() + (width / 2) * bpp;
        const int w = c.vertical ? width : width / 2, h = c.vertical ? height / 2 : height;
        const int dstStride = c.vertical ? stereo.stride : (width / 2) * bpp;
        // Reference from the untouched picture into a separate buffer; the colour bytes are compared.
        AnaglyphFrom2Bgr(expected.data(), pad, expected.stride, c.leftFirst ? a : b, pad, stereo.stride,
                         c.leftFirst ? b : a, pad, stereo.stride, w, h);
        if (c.vertical) {
            (c.leftFirst ? AnaglyphFrom2BgrVerticalTLBR
                         : AnaglyphFrom2BgrVerticalTRBL)(picture.data(), pad, stereo.stride, width, height);
        } else {
            (c.leftFirst ? AnaglyphFrom2BgrHorizontalLR : AnaglyphFrom2BgrHorizontalRL)(
                picture.data(), pad, dstStride, stereo.stride, width, height);
        }
        for (int r = 0; r < h; ++r) {
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(std::memcmp(picture.data() + static_cast<long>(r) * dstStride + x * bpp,
                                      expected.row(r) + x * bpp, 3),
                          0)
                    << "row " << r << " pixel " << x;
            }
        }
    }
}

} // namespace
