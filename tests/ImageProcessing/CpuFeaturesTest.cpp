/*
 * Compares the feature queries with the raw CPUID bits, calls them from several threads at once,
 * and checks which answers PlainVariantsOnly forces to 0 while it is in scope.
 */
#include "ImageProcessing/CpuFeatures.h"

#include "TestPictures.h"

#include <cpuid.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(CpuFeatures, AnswersTheCpuidBits) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx));
    EXPECT_EQ(MMXSupport(), static_cast<int>((edx >> 23) & 1));
    EXPECT_EQ(SSESupport(), static_cast<int>((edx >> 25) & 1));
    EXPECT_EQ(SSE2Support(), static_cast<int>((edx >> 26) & 1));
    EXPECT_EQ(SSE3Support(), static_cast<int>(ecx & 1)); // the one query that reads ECX
    EXPECT_EQ(SSE2Support(), 1) << "x86-64 always has SSE2";
}

TEST(CpuFeatures, ConcurrentFirstQueriesAgree) {
    std::vector<std::thread> threads;
    std::vector<int> answers(8, -1);
    for (int i = 0; i < 8; ++i) {
        // Each thread writes only its own element, so no lock is needed, and i is captured by
        // value because the loop goes on changing it. Doubling the SSE3 answer packs two 0-or-1
        // answers into one number.
        threads.emplace_back(
            [&answers, i] { answers[i] = i % 2 ? SSE2Support() : SSE3Support() * 2 + MMXSupport(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(answers[i], i % 2 ? SSE2Support() : SSE3Support() * 2 + MMXSupport());
    }
}

TEST(CpuFeatures, TestOverrideTurnsOffMmxAndSse2Only) {
    const int sse = SSESupport(), sse3 = SSE3Support();
    {
        PlainVariantsOnly plain;
        EXPECT_EQ(SSE2Support(), 0);
        EXPECT_EQ(MMXSupport(), 0);
        EXPECT_EQ(SSESupport(), sse);
        EXPECT_EQ(SSE3Support(), sse3);
    }
    EXPECT_EQ(SSE2Support(), 1);
}
