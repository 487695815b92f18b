/*
 * Checks a frame rate table in both directions: an integer id gives rate, time scale, frame
 * duration and name, and a rate with a tolerance gives the id back. Expected values sit in local
 * tables, and SCOPED_TRACE names the failing entry. A search without a match answers 0 for a rate
 * and false for an id.
 */
#include "recording/FrameRateStandart.h"

#include <gtest/gtest.h>

#include <string>

TEST(FrameRateStandart, RowsReadBackById) {
    struct Row {
        int format;
        double fps;
        long timeScale;
        long frameDuration;
        const char* name;
    } rows[] = {
        {25, 25.0, 25000, 1000, "PAL  25.00"},     {2997, 29.97, 30000, 1001, "NTSC 29.97"},
        {30, 30.0, 30000, 1000, "30.00"},          {2398, 23.98, 24000, 1001, "NTSC 23.98"},
        {5994, 59.94, 60000, 1001, "NTSC 59.94p"}, {24, 24.0, 24000, 1000, "24.00"},
        {50, 50.0, 50000, 1000, "50.00"},          {60, 60.0, 60000, 1000, "60.00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double fps = 0;
        long timeScale = 0, frameDuration = 0;
        std::string name;
        ASSERT_TRUE(FrameRateStandart::GetFormatDesc(r.format, &fps, &timeScale, &frameDuration, &name));
        // Exact comparison on purpose: the table has to hold 29.97 itself, not 30000/1001 =
        // 29.97003.
        EXPECT_EQ(fps, r.fps);
        EXPECT_EQ(timeScale, r.timeScale);
        EXPECT_EQ(frameDuration, r.frameDuration);
        EXPECT_EQ(name, r.name);
        // Each row is found from its own rate.
        EXPECT_EQ(FrameRateStandart::FormatFind(r.fps, 0.001), r.format);
    }
}

// A row matches when its distance is below the tolerance, and the first such row wins, not the
// nearest. So 27.5 with 3.0 gives 25 (2.5 away) although 29.97 is only 2.47 away.
TEST(FrameRateStandart, FormatFindIsStrictAboutTheTolerance) {
    struct Case {
        const char* name;
        double fps;
        double tolerance;
        int format;
    } cases[] = {
        {"30000/1001", 30000.0 / 1001, 0.001, 2997},
        {"60000/1001", 60000.0 / 1001, 0.001, 5994},
        {"24000/1001 is 0.004 from 23.98", 24000.0 / 1001, 0.001, 0},
        {"25", 25.0, 0.001, 25},
        {"12.5", 12.5, 0.001, 0},
        {"120", 120.0, 0.001, 0},
        {"exactly the tolerance away", 26.0, 1.0, 0},
        {"just inside the tolerance", 25.75, 1.0, 25},
        {"first row wins a tie", 27.5, 3.0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameRateStandart::FormatFind(c.fps, c.tolerance), c.format);
    }
}

TEST(FrameRateStandart, UnknownIdWritesNothing) {
    for (int id : {0, 1, 2400}) {
        // Start values no row has, so that a stray write shows.
        double fps = -1;
        long timeScale = -1, frameDuration = -1;
        std::string name = "untouched";
        EXPECT_FALSE(FrameRateStandart::GetFormatDesc(id, &fps, &timeScale, &frameDuration, &name)) << id;
        EXPECT_EQ(fps, -1);
        EXPECT_EQ(timeScale, -1);
        EXPECT_EQ(frameDuration, -1);
        EXPECT_EQ(name, "untouched");
    }
    // Callers may pass null for outputs they don't need.
    EXPECT_TRUE(FrameRateStandart::GetFormatDesc(2398, nullptr, nullptr, nullptr, nullptr));
}
