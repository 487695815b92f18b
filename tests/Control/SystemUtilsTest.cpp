/*
 * Checks the string helpers on edge cases and the thread and core queries on plausible ranges.
 */
#include "Control/SystemUtils.h"

#include <gtest/gtest.h>

TEST(SystemUtils, ReplaceAllAndTrim) {
    EXPECT_EQ(replace_all("ab", "x", "abcabab"), "xcxx");
    EXPECT_EQ(replace_all("zz", "x", "abcabab"), "abcabab");
    EXPECT_EQ(replace_all("", "x", "abc"), "abc");
    // Matches are taken left to right without overlap: aa, aa and a lone a give three letters.
    EXPECT_EQ(replace_all("aa", "a", "aaaaa"), "aaa");

    struct Case {
        const char* in;
        // Only spaces are trimmed, so the tabs stay.
        const char* out;
    } cases[] = {{"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\ta\t", "\ta\t"}, {" x", "x"}};
    for (const Case& c : cases) {
        std::string text = c.in;
        trimItFrombothSides(text);
        EXPECT_EQ(text, c.out) << '"' << c.in << '"';
    }
}

TEST(SystemUtils, CoresAndThreadNumbers) {
    EXPECT_GE(getCoresCount(), 1);
    EXPECT_GT(currentThreadNumber(), 0);
}
