/*
 * Checks the decimal reader and the decimal appender against tables of inputs, covering the
 * limits, the error texts and what happens to the caller's variable or string.
 */
#include "utils/include/base/NumCoding.h"

#include <gtest/gtest.h>

#include <string>

TEST(NumCoding, ReadsUnsignedDecimalsUpToTheMaximum) {
    struct Case {
        std::string text;
        // The negative values can mark errors because no successful row expects a negative number.
        long value; // -1: CParseError, -2: CUnexpectedEndOfBuffer
        const char* message;
    };
    const Case cases[] = {
        {"0", 0, nullptr},
        {"007", 7, nullptr},
        {"30000", 30000, nullptr},
        {"2147483647", 2147483647, nullptr},
        {"2147483648", -1, "number represented by a string is greater than maximum value"},
        {"99999999999999999999", -1, "number represented by a string is greater than maximum value"},
        {"", -2, "number string is empty"},
        {"-1", -1, "decimal character expected"},
        {"+1", -1, "decimal character expected"},
        {" 1", -1, "decimal character expected"},
        {"12a", -1, "decimal character expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no row expects: finding 42 after an exception shows that a failed
        // read leaves the output alone, even for "12a", where two digits were valid.
        long number = 42;
        try {
            base::ReadAsciiDecimalNumber(c.text.begin(), c.text.end(), number);
            EXPECT_EQ(number, c.value);
        } catch (const base::CUnexpectedEndOfBuffer& error) {
            EXPECT_EQ(c.value, -2);
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(number, 42);
        } catch (const base::CParseError& error) {
            EXPECT_EQ(c.value, -1);
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(number, 42);
        }
    }
}

TEST(NumCoding, AppendsDigitsWithLeadingZerosToTheMinimum) {
    struct Case {
        long number;
        int minDigits;
        const char* text;
    };
    // The leading "x" shows that text is appended, not replaced. The minimum pads but never cuts:
    // 7 with 3 gives "007", while 30000 with 1 keeps its five digits. Zero with a minimum of 0
    // adds no digit, and -5 adds nothing even with a minimum of 3.
    for (const Case& c : {Case{0, 0, "x"}, Case{0, 2, "x00"}, Case{7, 3, "x007"}, Case{30000, 1, "x30000"},
                          Case{2147483647, 0, "x2147483647"}, Case{-5, 3, "x"}}) {
        std::string text = "x";
        base::AppendDecimalUnsignedNum(text, c.number, c.minDigits);
        EXPECT_EQ(text, c.text) << c.number << " " << c.minDigits;
    }
}
