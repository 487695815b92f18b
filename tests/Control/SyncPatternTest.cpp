#include "Control/SyncPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Pictures at 30 and 25 frames a second, starting at odd offsets from a mark: each mark gets
// exactly one picture, the one taken within half a frame of it, and no other picture is marked.
TEST(SyncPattern, OnePictureAtEachMarkTheNearestOne) {
    constexpr int64_t P = SyncPattern::kPeriodNs;
    for (const int64_t frameNs : {int64_t(33'333'333), int64_t(40'000'000)}) {
        for (const int64_t offsetNs : {int64_t(-7), int64_t(1'000'000), int64_t(16'666'667), int64_t(1'999'990'000)}) {
            SCOPED_TRACE(testing::Message() << frameNs << " ns frames from " << offsetNs);
            std::vector<int64_t> marked;
            for (int64_t at = 40 * P + offsetNs; at < 46 * P; at += frameNs) {
                if (SyncPattern::isMarkPicture(at, frameNs))
                    marked.push_back(at);
            }
            for (int64_t mark = 41 * P; mark <= 45 * P; mark += P) {
                const auto near = std::count_if(marked.begin(), marked.end(), [&](int64_t at) {
                    return std::llabs(at - mark) <= frameNs / 2;
                });
                EXPECT_EQ(near, 1) << "mark " << mark / P;
            }
            for (const int64_t at : marked) {
                const int64_t since = SyncPattern::sinceMark(at);
                EXPECT_LE(std::min(since, P - since), frameNs / 2);
            }
        }
    }
}

TEST(SyncPattern, ClickSamplesFollowEachMarkForTenMilliseconds) {
    EXPECT_TRUE(SyncPattern::isClickSample(6 * SyncPattern::kPeriodNs));
    EXPECT_TRUE(SyncPattern::isClickSample(6 * SyncPattern::kPeriodNs + SyncPattern::kClickNs - 1));
    EXPECT_FALSE(SyncPattern::isClickSample(6 * SyncPattern::kPeriodNs + SyncPattern::kClickNs));
    EXPECT_FALSE(SyncPattern::isClickSample(6 * SyncPattern::kPeriodNs - 1));
    EXPECT_TRUE(SyncPattern::isClickSample(-SyncPattern::kPeriodNs)); // before the clock's epoch
}
