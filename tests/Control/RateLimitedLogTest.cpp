/*
 * Checks the log limiter on times handed in by the tests instead of a real clock, so nothing
 * sleeps and the expected lines are exact.
 */
#include "LogCapture.h"

#include "Control/RateLimitedLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The first occurrence is written; then one line a second carrying the count held back meanwhile.
TEST(RateLimitedLog, FirstAtOnceThenOncePerIntervalWithTheCount) {
    LogCapture capture;
    RateLimitedLog line;
    // Lines are written at 0, 1000, 2000 and 5000: 10, 500 and 999 make the 3 held back, 1001 and
    // 1500 the 2, and 5000 has none to report.
    const double times[] = {0, 10, 500, 999, 1000, 1001, 1500, 2000, 5000};
    for (double t : times)
        line.logAt(t, "stage: invalid frame id %d", 70);
    EXPECT_EQ(line.occurrences(), 9u);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                      "stage: invalid frame id 70",
                                      "stage: invalid frame id 70 (3 more since the last line)",
                                      "stage: invalid frame id 70 (2 more since the last line)",
                                      "stage: invalid frame id 70",
                                  }));
}

TEST(RateLimitedLog, SharedBetweenThreadsCountsEveryOccurrence) {
    // Each thread passes times 0 to 999, far inside this interval, so one call among all four
    // threads is admitted.
    RateLimitedLog line(1e12);
    std::vector<std::thread> threads;
    std::atomic<unsigned> admitted{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 1000; ++n) {
                unsigned suppressed = 0;
                if (line.admit(n, suppressed))
                    ++admitted;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(admitted.load(), 1u);
    EXPECT_EQ(line.occurrences(), 4000u);
}
