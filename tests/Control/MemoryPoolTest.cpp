/*
 * Tests pooled memory at two levels: MemoryAllocator hands out blocks of one size and keeps
 * released ones for reuse, and GlobalMemoryAllocator picks such a pool by the size of the request.
 * A MemoryBlock carries its buffer together with the pool it came from, and memory goes back
 * through that pool. Totals count whole blocks, including free ones, until a garbage test or
 * FreeUnusedMemory() drops them. The alert on a memory limit depends on these totals, so releasing
 * blocks alone does not lower them.
 */
#include "Control/CommandCatalogue.h"
#include "Control/GlobalMemoryAllocator.h"
#include "Control/MemoryAllocator.h"
#include "Control/SystemTime.h"
#include "RuntimeFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr unsigned kMiB = 1048576;

TEST(MemoryPoolTest, FreedBlockIsReusedFirst) {
    GlobalMemoryAllocator pools;
    const MemoryBlock first = pools.AllocateMemory(1000);
    ASSERT_NE(first.data, nullptr);
    // Pool 10 serves 512 to 1023 bytes with blocks of 1024.
    EXPECT_EQ(first.allocator, &pools.pool(10));
    first.allocator->ReleaseMemory(first.data);
    const MemoryBlock second = pools.AllocateMemory(1000);
    EXPECT_EQ(second.data, first.data);
    second.allocator->ReleaseMemory(second.data);
}

TEST(MemoryPoolTest, PoolChoice) {
    // The pool index is the number of bits needed to write the size: 3 needs 2, 1000 needs 10 and
    // 1024 needs 11. It is capped at 27, one past the last usable pool, so every size from
    // 67108864 upwards ends there.
    struct Case {
        unsigned size;
        int pool;
    } cases[] = {{1, 1},      {2, 2},      {3, 2},         {1000, 10},     {1024, 11},     {614400, 20},
                 {65535, 16}, {65536, 17}, {1u << 24, 25}, {67108863, 26}, {67108864, 27}, {0xFFFFFFFFu, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(GlobalMemoryAllocator::poolIndexFor(c.size), c.pool);
    }
    // Exactly 2^k bytes take a block of 2^(k+1).
    GlobalMemoryAllocator pools;
    for (int k = 0; k < 20; ++k) {
        const MemoryBlock block = pools.AllocateMemory(1u << k);
        // 2u << k is twice the request: for k = 3, 8 bytes get a block of 16.
        EXPECT_EQ(static_cast<MemoryAllocator*>(block.allocator)->blockSize(), 2u << k) << k;
        block.allocator->ReleaseMemory(block.data);
    }
}

TEST(MemoryPoolTest, GarbageTestKeepsOneBlockFewerThanInUse) {
    // The expected value is the smaller of the free count and the used count less one, but not
    // below zero: 10 free and 4 in use keep 3, while 2 free and 4 in use keep both.
    struct Case {
        int freeBlocks, inUse, keptFree;
    } cases[] = {{10, 4, 3}, {5, 0, 0}, {2, 4, 2}, {0, 3, 0}, {4, 4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.freeBlocks) + " free, " + std::to_string(c.inUse) + " in use");
        MemoryAllocator pool(4096);
        std::vector<char*> blocks;
        // Everything is allocated before anything is released; otherwise released blocks would be
        // reused and the free count would come out too low.
        for (int i = 0; i < c.freeBlocks + c.inUse; ++i)
            blocks.push_back(pool.AllocateMemory(4096).data);
        for (int i = 0; i < c.freeBlocks; ++i)
            pool.ReleaseMemory(blocks[size_t(i)]);
        pool.GarbageTest();
        EXPECT_EQ(pool.freeBlockCount(), c.keptFree);
        // For the first case (3 + 4) * 4096 = 28672 bytes remain.
        EXPECT_EQ(pool.TotalAllocMemory(), int64_t(c.keptFree + c.inUse) * 4096);
        for (int i = c.freeBlocks; i < c.freeBlocks + c.inUse; ++i)
            pool.ReleaseMemory(blocks[size_t(i)]);
    }
}

// Every 64th allocation trims the next pool in turn, at most once a second.
TEST(MemoryPoolTest, GarbageTestCadence) {
    // The clock starts low, so the test waits until the limit of one run per second can no longer
    // hold back the first garbage test.
    while (GetSystemTimeMillisec() <= 1000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    GlobalMemoryAllocator pools;
    std::vector<MemoryBlock> ones;
    // Ten blocks are held at once to get ten different ones; releasing each at once would reuse a
    // single block.
    for (int i = 0; i < 10; ++i)
        ones.push_back(pools.AllocateMemory(1)); // pool 1, the first one tested
    for (MemoryBlock& block : ones)
        block.allocator->ReleaseMemory(block.data);
    // 52 more allocations bring the count to 62. They use pool 7, so pool 1 keeps its free blocks
    // untouched.
    for (int i = 10; i < 62; ++i) {
        const MemoryBlock block = pools.AllocateMemory(100);
        block.allocator->ReleaseMemory(block.data);
    }
    EXPECT_EQ(pools.pool(1).freeBlockCount(), 10) << "62 allocations: no test yet";
    const MemoryBlock block = pools.AllocateMemory(100); // the 63rd
    block.allocator->ReleaseMemory(block.data);
    // Nothing in pool 1 is in use, so the garbage test keeps none of its ten blocks.
    EXPECT_EQ(pools.pool(1).freeBlockCount(), 0);
    EXPECT_EQ(pools.pool(1).TotalAllocMemory(), 0);
    EXPECT_EQ(pools.TotalAllocMemory(), 128) << "the 128-byte block reused by every other allocation";

    // The next 64 allocations come within the same second: pool 2 is not tested.
    ones.clear();
    for (int i = 0; i < 5; ++i)
        ones.push_back(pools.AllocateMemory(2));
    for (MemoryBlock& b : ones)
        b.allocator->ReleaseMemory(b.data);
    // With the 63 before and the 5 above this makes 132 allocations, past the next due point at
    // 127, so only the time limit keeps the five free blocks.
    for (int i = 0; i < 64; ++i) {
        const MemoryBlock b = pools.AllocateMemory(100);
        b.allocator->ReleaseMemory(b.data);
    }
    EXPECT_EQ(pools.pool(2).freeBlockCount(), 5);
}

TEST(MemoryPoolTest, RequestsWithoutAPoolGiveNoBuffer) {
    RuntimeLog log;
    GlobalMemoryAllocator pools;
    const MemoryBlock none = pools.AllocateMemory(0);
    EXPECT_EQ(none.data, nullptr);
    // A size of zero is reported as an assertion and gives a null buffer, but the program goes on.
    EXPECT_EQ(log.count("ASSERT: GlobalMemoryAllocator::AllocateMemory : allocated size is 0"), 1);

    // 64 MiB equals the largest block, yet a power of two asks for the next pool up, and there is
    // none. The allocator is null as well, so a caller must check data before releasing through
    // it.
    const MemoryBlock huge = pools.AllocateMemory(64 * kMiB);
    EXPECT_EQ(huge.data, nullptr);
    EXPECT_EQ(huge.allocator, nullptr);
    EXPECT_EQ(log.count("67108864 bytes exceed the largest block of 67108864 bytes"), 1);
    // 27 and -1 lie just outside the usable pool indexes.
    EXPECT_EQ(pools.AllocBuffer(27, 16).data, nullptr);
    EXPECT_EQ(pools.AllocBuffer(-1, 16).data, nullptr);
    // Refused requests must not count towards the total.
    EXPECT_EQ(pools.TotalAllocMemory(), 0);

    // The largest pool still serves one byte below 64 MiB.
    const MemoryBlock largest = pools.AllocateMemory(64 * kMiB - 1);
    ASSERT_NE(largest.data, nullptr);
    largest.allocator->ReleaseMemory(largest.data);
}

TEST(MemoryPoolTest, TotalsAndFreeingUnusedMemory) {
    GlobalMemoryAllocator pools;
    const MemoryBlock kept = pools.AllocateMemory(3000);       // 4096-byte block
    const MemoryBlock returned = pools.AllocateMemory(100000); // 131072-byte block
    EXPECT_EQ(pools.TotalAllocMemory(), 4096 + 131072);
    returned.allocator->ReleaseMemory(returned.data);
    pools.ReleaseMemory(kept.data); // the shared allocator's own release changes nothing
    // Only the returned block counts as unused; the other one is still held.
    EXPECT_EQ(pools.GetUnusedMemorySize(), 131072);
    EXPECT_EQ(pools.TotalAllocMemory(), 4096 + 131072);
    pools.FreeUnusedMemory();
    EXPECT_EQ(pools.TotalAllocMemory(), 4096);
    EXPECT_EQ(pools.GetUnusedMemorySize(), 0);
    kept.allocator->ReleaseMemory(kept.data);
}

// The alert goes out once when the total passes the limit and again only after it was back below.
TEST(MemoryPoolTest, MemoryAlertOncePerCrossing) {
    RuntimeLog log;
    GlobalMemoryAllocator pools;
    pools.SetMaximumAllocSize(kMiB);
    std::vector<std::pair<int, int>> alerts; // type id, level or code
    // The receiver takes ownership of the command, so only its type and number are kept for
    // comparison.
    pools.setAlertReceiver([&alerts](std::unique_ptr<Command> command) {
        if (auto* shortage = dynamic_cast<MemoryShortageAlertCmd*>(command.get()))
            alerts.emplace_back(command->type(), shortage->m_level);
        else if (auto* error = dynamic_cast<BroadcastErrorNotifyCmd*>(command.get()))
            alerts.emplace_back(command->type(), error->m_error_code);
    });

    std::vector<MemoryBlock> held;
    held.push_back(pools.AllocateMemory(600000)); // 1 MiB block: at the limit, not above
    EXPECT_TRUE(alerts.empty());
    held.push_back(pools.AllocateMemory(1000)); // above
    ASSERT_NE(held.back().data, nullptr) << "the alert does not refuse the allocation";
    // One crossing sends two commands in this order: the shortage alert with its level, then the
    // error broadcast with its code.
    const std::vector<std::pair<int, int>> expected = {{119, 3}, {6, 17}};
    EXPECT_EQ(alerts, expected);
    EXPECT_EQ(log.matching("GlobalMemoryAllocator: Allocated to much"),
              std::vector<std::string>{"GlobalMemoryAllocator: Allocated to much 1 Mb"});
    EXPECT_EQ(log.count("GlobalMemoryAllocator: Memory alert, and Stop ..."), 1);

    // Still above: no repeat, however many allocations.
    for (int i = 0; i < 50; ++i)
        held.push_back(pools.AllocateMemory(1000));
    EXPECT_EQ(alerts.size(), 2u);

    // Back below the limit, then above again: one more alert.
    for (MemoryBlock& block : held)
        block.allocator->ReleaseMemory(block.data);
    held.clear();
    // Released blocks stay in their pools and still count, so they must be freed to bring the
    // total below the limit.
    pools.FreeUnusedMemory();
    held.push_back(pools.AllocateMemory(100));
    EXPECT_EQ(alerts.size(), 2u);
    // 128 + 1048576 bytes are past the limit again, which sends the second pair; the 5000 bytes
    // after it must not send a third.
    held.push_back(pools.AllocateMemory(600000));
    held.push_back(pools.AllocateMemory(5000));
    EXPECT_EQ(alerts.size(), 4u);
    EXPECT_EQ(log.count("GlobalMemoryAllocator: Memory alert, and Stop ..."), 2);
    for (MemoryBlock& block : held)
        block.allocator->ReleaseMemory(block.data);
}

TEST(MemoryPoolTest, AlertWithoutReceiverIsLogged) {
    RuntimeLog log;
    GlobalMemoryAllocator pools;
    pools.SetMaximumAllocSize(1000);
    // 2000 bytes take a block of 2048, above the limit of 1000, and no receiver has been set.
    const MemoryBlock block = pools.AllocateMemory(2000);
    EXPECT_EQ(log.count("GlobalMemoryAllocator: no receiver for the memory alert"), 1);
    block.allocator->ReleaseMemory(block.data);
}

TEST(MemoryPoolTest, BlocksStillOutAtExitAreReported) {
    RuntimeLog log;
    // Declared outside the inner scope, so the pointer outlives the pool.
    char* leaked;
    {
        MemoryAllocator pool(256);
        leaked = pool.AllocateMemory(200).data;
    }
    // The pool reports the missing block but does not free it, so the test does. The report gives
    // the block size of 256, not the 200 bytes requested.
    delete[] leaked;
    EXPECT_EQ(log.matching("*** MemoryAllocator"),
              std::vector<std::string>{"*** MemoryAllocator 256 exit with memory size 256"});
}

TEST(MemoryPoolTest, ManyThreadsAllocateAndRelease) {
    GlobalMemoryAllocator pools;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pools, t] {
            for (int i = 0; i < 20000; ++i) {
                // The sizes run from 512 to 6515 and fall into pools 10 to 13, so the four threads
                // keep meeting in the same pools.
                const MemoryBlock block = pools.AllocateMemory(unsigned(512 + (i % 7) * 1000 + t));
                block.data[0] = char(i);
                block.allocator->ReleaseMemory(block.data);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Every block was returned, so all memory still allocated must be unused.
    EXPECT_EQ(pools.TotalAllocMemory() - pools.GetUnusedMemorySize(), 0);
}

} // namespace
