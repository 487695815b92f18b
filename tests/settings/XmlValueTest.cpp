/*
 * Pins how XmlValue converts between stored text and typed values. The read tests run tables of
 * texts through the To functions, where unusable text gives the caller's fallback; the write test
 * checks the exact text that the From functions leave.
 */
#include "settings/XmlValue.h"

#include <gtest/gtest.h>

using settings::XmlValue;

TEST(XmlValueTest, BoolReadsFirstWordAgainstFixedWords) {
    // Only certain spellings count: "yES" returns the fallback both ways. Blanks around the word
    // and text after it are ignored.
    struct Case {
        const char* text;
        bool fallback;
        bool expected;
    } cases[] = {
        {"yes and more", false, true}, {"Yes", false, true},   {"TRUE", false, true},     {"1", false, true},
        {"no", true, false},           {"FALSE", true, false}, {"0", true, false},        {"yES", true, true},
        {"yES", false, false},         {"", true, true},       {"  true  ", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XmlValue(c.text).ToBool(c.fallback), c.expected);
    }
}

TEST(XmlValueTest, IntegersReadLikeStreamExtraction) {
    // Reading stops at the first character that does not fit, so "0x10" gives 0 and "7.9" gives 7.
    // Text without leading digits, or a number beyond 32 bits such as 4294967296, gives the
    // fallback 99.
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"-17", -17}, {"   42", 42}, {"letters", 99}, {"4294967296", 99},         {"0x10", 0},
        {"7.9", 7},   {"12abc", 12}, {"", 99},        {"2147483647", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XmlValue(c.text).ToInt(99), c.expected);
    }
    EXPECT_EQ(XmlValue("4294967295").ToUInt(1), 4294967295u);
    EXPECT_EQ(XmlValue("x").ToUInt(1), 1u);
}

TEST(XmlValueTest, WritersUseTheClassicStreamForm) {
    XmlValue value;
    value.FromInt(-5);
    EXPECT_EQ(value.text(), "-5");
    value.FromUInt(4294967295u);
    EXPECT_EQ(value.text(), "4294967295");
    value.FromInt(int64_t(1) << 40);
    EXPECT_EQ(value.text(), "1099511627776");
    EXPECT_EQ(value.ToInt(3), 3) << "beyond 32 bits is stored in full but reads as the fallback";

    struct Case {
        long double value;
        const char* text;
    } floats[] = {{0.1L, "0.1"}, {0.5L, "0.5"}, {25, "25"}, {1234567, "1.23457e+06"}, {0.000001L, "1e-06"}};
    for (const Case& c : floats) {
        SCOPED_TRACE(c.text);
        value.FromFloat(c.value);
        EXPECT_EQ(value.text(), c.text);
    }
    // Six significant digits are kept, so 1234567 is stored as 1.23457e+06 and reads back as
    // 1234570.
    value.FromFloat(1234567);
    EXPECT_EQ(value.ToFloat(0), 1234570.0L);
    EXPECT_EQ(XmlValue(true).text(), "true");
    EXPECT_EQ(XmlValue(false).text(), "false");
}
