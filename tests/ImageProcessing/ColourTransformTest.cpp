/*
 * Checks the matrix colour transforms against small scalar models written out here. Buffers are
 * transformed in place on a copy, the expected values are computed from the untouched original,
 * and whole buffers are compared, so a stray write to alpha or row padding fails too. Two models
 * are needed because the SSE2 routines round full blocks term by term, but round the leftover
 * pixels of a row once, on the exact sum. Byte pixels use coefficients in which 4096 stands for
 * 1.0, so values of 8 or more need the floating-point variant.
 */
#include "ImageProcessing/CLinearTransformBgr24_SSE2.h"
#include "ImageProcessing/CLinearTransformBgra32_SSE2.h"
#include "ImageProcessing/CLinearTransformInt16x3.h"
#include "ImageProcessing/CPixelTransformBgr24.h"
#include "ImageProcessing/CPixelTransformBgra32.h"

#include "TestPictures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// A colour-correction-like matrix: some saturation and a hue turn, with out-of-range results.
CMatrix3x3<double> sampleMatrix() {
    CMatrix3x3<double> m;
    m.x00 = 1.3, m.x10 = -0.2, m.x20 = 0.1;
    m.x01 = 0.15, m.x11 = 1.1, m.x21 = -0.25;
    m.x02 = -0.3, m.x12 = 0.4, m.x22 = 1.45;
    return m;
}

// Needs v below 8, since 8 * 4096 = 32768 no longer fits int16_t. 1.3 gives 5324.8, rounded to
// 5325.
int16_t q12(double v) {
    return static_cast<int16_t>(std::lround(4096 * v));
}

// The SSE2 block rule and the one-by-one rule for one channel.
uint8_t blockRule(const uint8_t* p, const CMatrix3x3<double>& m, int j) {
    int sum = 0;
    for (int i = 0; i < 3; ++i) {
        // p * 128 is at most 32640, so it fits a signed 16-bit lane. For p = 100 and a coefficient
        // of 1.3 the product is 12800 * 5325, its high half is 1040, and the final 1040 >> 3 gives
        // 130.
        const int product = (p[i] * 128) * q12(m.at(i, j));
        sum += product >> 16; // floor of the product / 65536
        sum = std::clamp(sum, -32768, 32767);
    }
    return Saturate8(sum >> 3);
}
// Keeps the full sum and divides once, so it can differ from blockRule. For inputs 1, 1, 0 and
// fixed-point coefficients 2047 and 2049 the sum 4096 gives 1, while the block terms 3 + 4 = 7
// shift down to 0.
uint8_t scalarRule(const uint8_t* p, const CMatrix3x3<double>& m, int j) {
    int sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += p[i] * q12(m.at(i, j));
    return Saturate8(sum / 4096);
}

TEST(ColourTransform, FixedPointCoefficients) {
    EXPECT_EQ(CLinearTransformBgr24_SSE2::ToQ12(1.0), 4096);
    EXPECT_EQ(CLinearTransformBgr24_SSE2::ToQ12(-7.999), -32764);
    CMatrix3x3<double> big = sampleMatrix();
    EXPECT_TRUE(CLinearTransformBgr24_SSE2::FitsFixedPoint(big));
    big.x21 = 8.0;
    EXPECT_FALSE(CLinearTransformBgr24_SSE2::FitsFixedPoint(big));
}

TEST(ColourTransform, Sse2VariantsOnOddWidths) {
    const CMatrix3x3<double> m = sampleMatrix();
    for (int bytes : {3, 4}) {
        // With 3 bytes the block is 16 pixels: 3 and 7 hold no full block, 16 leaves no remainder,
        // and 35 gives two blocks and 3 leftover pixels.
        for (int width : {3, 7, 16, 17, 35}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, width " + std::to_string(width));
            const int height = 3, stride = width * bytes + 5;
            const TestPicture original = TestPicture::random(height, width * bytes, stride, width);
            TestPicture actual = original;
            if (bytes == 3) {
                CLinearTransformBgr24_SSE2(m).Transform(actual.data(), width, height, stride);
            } else {
                CLinearTransformBgra32_SSE2(m).Transform(actual.data(), width, height, stride);
            }
            TestPicture expected = original;
            const int block = bytes == 3 ? 16 : 4;
            for (int r = 0; r < height; ++r) {
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = original.row(r) + x * bytes;
                    const bool inBlock = x < width / block * block;
                    for (int j = 0; j < 3; ++j) {
                        expected.row(r)[x * bytes + j] = inBlock ? blockRule(p, m, j) : scalarRule(p, m, j);
                    }
                }
            }
            EXPECT_EQ(actual.bytes, expected.bytes); // alpha and row tails unchanged too
        }
    }
}

TEST(ColourTransform, PlainVariantAndIdentity) {
    const CMatrix3x3<double> m = sampleMatrix();
    float coefficients[9];
    for (int k = 0; k < 9; ++k)
        coefficients[k] = static_cast<float>((&m.x00)[k]);
    const TestPicture original = TestPicture::random(4, 4 * 9, 4 * 9 + 3, 7);
    TestPicture actual = original;
    CPixelTransformBgra32::TransformPlain(coefficients, actual.data(), 9, 4, original.stride);
    TestPicture expected = original;
    for (int r = 0; r < 4; ++r) {
        for (int x = 0; x < 9; ++x) {
            const uint8_t* p = original.row(r) + 4 * x;
            for (int j = 0; j < 3; ++j) {
                // Adding 0.5 before the floor rounds to nearest. The clamp has to come before the
                // cast, because converting an out-of-range float to uint8_t is undefined.
                const float v = coefficients[3 * j] * p[0] + coefficients[3 * j + 1] * p[1] +
                                coefficients[3 * j + 2] * p[2] + 0.5f;
                expected.row(r)[4 * x + j] = static_cast<uint8_t>(std::clamp(std::floor(v), 0.0f, 255.0f));
            }
        }
    }
    EXPECT_EQ(actual.bytes, expected.bytes);

    // Within 1/256 of the identity: nothing changes, not even the row tails.
    CMatrix3x3<double> nearIdentity;
    // Applied in full, the second coefficient (-16 in Q12) would show: (200 * 4096 - 16 * 100) /
    // 4096 = 199.6, truncated to 199.
    nearIdentity.x00 = 1.0039, nearIdentity.x21 = -0.0039;
    for (auto transform : {+[](TestPicture&p, const CMatrix3x3<double>&mm) {
                               CPixelTransformBgra32(mm).Transform(p.data(), 9, 4, p.stride);
                           },
                           +[](TestPicture&p, const CMatrix3x3<double>&mm) {
                               // 12 pixels of 3 bytes span the same 36-byte rows as 9 pixels of 4
                               // bytes, so both variants can share one picture.
                               CPixelTransformBgr24(mm).Transform(p.data(), 12, 4, p.stride);
                           }}) {
        TestPicture picture = original;
        transform(picture, nearIdentity);
        EXPECT_EQ(picture.bytes, original.bytes);
    }
    // A coefficient too large for Q12 uses the floating-point variant.
    CMatrix3x3<double> large;
    large.x00 = 9.0;
    TestPicture viaClass = original, viaPlain = original;
    CPixelTransformBgra32(large).Transform(viaClass.data(), 9, 4, original.stride);
    float largeCoefficients[9] = {9, 0, 0, 0, 1, 0, 0, 0, 1};
    CPixelTransformBgra32::TransformPlain(largeCoefficients, viaPlain.data(), 9, 4, original.stride);
    EXPECT_EQ(viaClass.bytes, viaPlain.bytes);
}

TEST(ColourTransform, Int16TripletsSaturate) {
    const int16_t q[3][3] = {{16384, 0, -20000}, {8192, 32767, 0}, {-16384, 32767, 4096}};
    const CLinearTransformInt16x3 t(q);
    for (int triplets : {5, 8, 19}) {
        SCOPED_TRACE(triplets);
        std::vector<int16_t> data(3 * triplets);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
        std::vector<int16_t> simd = data, generic = data, expected = data;
        CLinearTransformInt16x3::Transform_SSE2(t, simd.data(), triplets);
        CLinearTransformInt16x3::Transform_Generic(t, generic.data(), triplets);
        for (int k = 0; k < triplets; ++k) {
            for (int j = 0; j < 3; ++j) {
                const int16_t* in = data.data() + 3 * k;
                int value;
                // Full groups of 8 triplets floor each term, the rest truncate the sum: -1 * 16384
                // contributes -1 here but 0 in the other branch.
                if (k < triplets / 8 * 8) {
                    value = 0;
                    for (int i = 0; i < 3; ++i)
                        value = std::clamp(value + ((in[i] * q[i][j]) >> 16), -32768, 32767);
                } else {
                    // The sum fits int for this q. Column 1 comes closest, at 2 * 32768 * 32767 =
                    // 2147418112, so larger coefficients there could overflow the model itself.
                    value = std::clamp((in[0] * q[0][j] + in[1] * q[1][j] + in[2] * q[2][j]) / 65536, -32768,
                                       32767);
                }
                expected[3 * k + j] = static_cast<int16_t>(value);
            }
        }
        EXPECT_EQ(simd, expected);
        if (triplets < 8) {
            EXPECT_EQ(generic, simd);
        }
    }
}

} // namespace
