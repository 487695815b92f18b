/*
 * Serves memory requests from a row of pools whose block sizes are powers of two. AllocateMemory
 * picks the pool by size and now and then has one pool run its garbage test; AllocBuffer takes the
 * block and compares the total shared by the pools with the limit. Passing the limit raises one
 * alert, which frees unused memory and hands two commands to the receiver. The alert is armed
 * again once an allocation finds the total back within the limit.
 */
#include "Control/GlobalMemoryAllocator.h"

#include "Control/CommandCatalogue.h"
#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <mutex>

namespace {

// Significant bits of every byte value: 0 for 0, 1 for 1, 2 for 2 and 3, ... 8 for 128 to 255.
constexpr std::array<uint8_t, 256> makeBitLengths() {
    std::array<uint8_t, 256> table{};
    // A value has one bit more than its half, and ascending order has the half ready: 6 takes the
    // 2 stored for 3 and becomes 3.
    for (int v = 1; v < 256; ++v)
        table[size_t(v)] = uint8_t(table[size_t(v >> 1)] + 1);
    return table;
}
constexpr std::array<uint8_t, 256> kBitLength = makeBitLengths();

constexpr int kGarbageTestEvery = 64;
constexpr double kGarbageTestIntervalMs = 1000;

} // namespace

GlobalMemoryAllocator::GlobalMemoryAllocator() : MemoryAllocator(0) {
    for (int i = 0; i < kPoolCount; ++i)
        m_pools[size_t(i)] = std::make_unique<MemoryAllocator>(1u << i, &m_globalTotal);
}

GlobalMemoryAllocator::~GlobalMemoryAllocator() {
    // The pools hold a pointer to m_globalTotal, so they are dropped here, while it surely still
    // exists.
    for (auto& pool : m_pools)
        pool.reset();
}

// The index is the number of significant bits, so the block is larger than the request: 100 has 7
// bits and maps to 128 bytes, while 128 has 8 and maps to 256. Requests with too many bits yield
// kPoolCount, which callers must treat as no pool.
int GlobalMemoryAllocator::poolIndexFor(unsigned int size) {
    int bits;
    if (size >> 24)
        bits = kBitLength[size >> 24] + 24;
    else if ((size >> 16) & 255)
        bits = kBitLength[(size >> 16) & 255] + 16;
    else if ((size >> 8) & 255)
        bits = kBitLength[(size >> 8) & 255] + 8;
    else
        bits = kBitLength[size];
    return bits < kPoolCount ? bits : kPoolCount;
}

MemoryBlock GlobalMemoryAllocator::AllocateMemory(unsigned int size) {
    const int counter = m_allocationCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // True for calls 63, 127, 191 and so on; refused requests count as well.
    if (counter % kGarbageTestEvery == kGarbageTestEvery - 1)
        garbageTestStep();
    // A size of 0 is only logged and then served from pool 0, whose blocks are 1 byte.
    if (size == 0)
        DebugLog("ASSERT: GlobalMemoryAllocator::AllocateMemory : allocated size is 0");
    const int index = poolIndexFor(size);
    if (index >= kPoolCount) {
        DebugLog("GlobalMemoryAllocator::AllocateMemory : %u bytes exceed the largest block of %u bytes",
                 size, 1u << (kPoolCount - 1));
        return {};
    }
    return AllocBuffer(index, int(size));
}

void GlobalMemoryAllocator::ReleaseMemory(char*) {}

MemoryBlock GlobalMemoryAllocator::AllocBuffer(int index, int size) {
    if (index < 0 || index >= kPoolCount) {
        DebugLog("GlobalMemoryAllocator::AllocBuffer : no pool %d", index);
        return {};
    }
    const MemoryBlock block = m_pools[size_t(index)]->AllocateMemory(unsigned(size));
    const int64_t total = m_globalTotal.load(std::memory_order_relaxed);
    // With a limit of 100, totals of 90, 110, 120, 95 and 105 raise the alert at 110 and 105. The
    // exchange lets just one of several threads over the limit raise it, and the block is returned
    // either way.
    if (total <= m_limit.load())
        m_alertRaised.store(false);
    else if (!m_alertRaised.exchange(true))
        raiseAlert(total);
    return block;
}

void GlobalMemoryAllocator::garbageTestStep() {
    const double now = GetSystemTimeMillisec();
    if (now - m_lastGarbageTest.load() <= kGarbageTestIntervalMs)
        return;
    m_lastGarbageTest.store(now);
    // One pool is tested per step, in rotation, which keeps the extra work in a single allocation
    // small.
    const int index = (m_testedPool.load() + 1) % kPoolCount;
    m_testedPool.store(index);
    std::lock_guard<std::mutex> guard(m_lock);
    m_pools[size_t(index)]->GarbageTest();
}

void GlobalMemoryAllocator::raiseAlert(int64_t total) {
    DebugLog("GlobalMemoryAllocator: Allocated to much %d Mb", (long long)(total / 1048576));
    DebugLog("GlobalMemoryAllocator: Memory alert, and Stop ...");
    FreeUnusedMemory();
    AlertReceiver receiver;
    {
        // The receiver is copied under the lock but called without it, so it may call
        // setAlertReceiver or allocate without deadlocking on m_lock. It runs on the allocating
        // thread.
        std::lock_guard<std::mutex> guard(m_lock);
        receiver = m_alertReceiver;
    }
    if (!receiver) {
        DebugLog("GlobalMemoryAllocator: no receiver for the memory alert");
        return;
    }
    auto shortage = std::make_unique<MemoryShortageAlertCmd>();
    shortage->m_level = 3;
    receiver(std::move(shortage));
    auto error = std::make_unique<BroadcastErrorNotifyCmd>();
    error->m_error_code = 17;
    receiver(std::move(error));
}

void GlobalMemoryAllocator::SetMaximumAllocSize(long long bytes) {
    // The new limit is not checked here; it takes effect at the next allocation.
    m_limit.store(bytes);
}

int64_t GlobalMemoryAllocator::TotalAllocMemory() {
    return m_globalTotal.load(std::memory_order_relaxed);
}

int GlobalMemoryAllocator::GetUnusedMemorySize() {
    int64_t unused = 0;
    for (auto& pool : m_pools)
        unused += pool->GetUnusedMemorySize();
    return int(unused);
}

void GlobalMemoryAllocator::FreeUnusedMemory() {
    // Each pool takes its own lock and keeps the total as it gives blocks back.
    for (auto& pool : m_pools)
        pool->FreeUnusedMemory();
}

void GlobalMemoryAllocator::setAlertReceiver(AlertReceiver receiver) {
    // An alert that has already copied the former receiver may still call it after this returns.
    std::lock_guard<std::mutex> guard(m_lock);
    m_alertReceiver = std::move(receiver);
}
