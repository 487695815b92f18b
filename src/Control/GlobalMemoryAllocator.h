#pragma once

#include "Control/MemoryAllocator.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class Command;

// The program's shared packet memory: 27 pools, one per power of two from 1 byte to 64 MiB.
// A request is served by the pool whose block is the next power of two above the size, and the
// answer names that pool as the allocator, so the buffer goes straight back to it. Every 64th
// allocation may trim one pool (at most one trim per second). The bytes held by all pools are
// counted; when they pass the limit the free blocks are given back and the memory alert is sent
// once, and sent again only after the total has been back at or below the limit.
//
// Any thread allocates. A block costs one pool lock to take and one to give back; the global lock
// (this object's own) serialises only the garbage test and the alert receiver, and is taken
// before a pool's lock.
class GlobalMemoryAllocator : public MemoryAllocator {
public:
    static constexpr int kPoolCount = 27;
    static constexpr int64_t kDefaultLimit = 1073741824;

    // Receives the two alert commands (the shortage alert, then the broadcast error) for the
    // GUI thread. The application hands them to the root commander.
    using AlertReceiver = std::function<void(std::unique_ptr<Command>)>;

    GlobalMemoryAllocator();
    ~GlobalMemoryAllocator() override;

    // A block from the pool chosen by the size. A size of 0 or one beyond the largest pool
    // (64 MiB and more) gives no buffer and a log line.
    MemoryBlock AllocateMemory(unsigned int size) override;
    // Buffers go back to the pool named in their MemoryBlock; this does nothing.
    void ReleaseMemory(char* data) override;

    // Allocates from pool `index`, keeps the total and raises the alert when the total passes
    // the limit. An index outside the pools gives no buffer.
    MemoryBlock AllocBuffer(int index, int size);
    void SetMaximumAllocSize(long long bytes);
    int64_t TotalAllocMemory();
    int GetUnusedMemorySize();
    // Every pool gives its free blocks back; the total is recomputed.
    void FreeUnusedMemory();

    void setAlertReceiver(AlertReceiver receiver);
    // The pool that serves `size` bytes (its block is 2^index), or kPoolCount when none does.
    static int poolIndexFor(unsigned int size);
    MemoryAllocator& pool(int index) { return *m_pools[size_t(index)]; }
    int64_t limit() const { return m_limit.load(); }

private:
    void garbageTestStep();
    void raiseAlert(int64_t total);

    // The sum of the pool totals, kept by the pools themselves.
    std::atomic<int64_t> m_globalTotal{0};
    std::atomic<int64_t> m_limit{kDefaultLimit};
    // The cadence of the garbage test; a lost update only shifts it.
    std::atomic<int> m_allocationCounter{0};
    std::atomic<double> m_lastGarbageTest{0};
    std::atomic<int> m_testedPool{0};
    // Set while the total is above the limit, so the alert goes out once per crossing.
    std::atomic<bool> m_alertRaised{false};
    AlertReceiver m_alertReceiver;
    std::array<std::unique_ptr<MemoryAllocator>, kPoolCount> m_pools;
};
