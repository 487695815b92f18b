#pragma once

#include "Control/PacketMemoryAllocator.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

// One pool of equal-size blocks. Freed blocks wait on a free list for reuse (oldest first) and go
// back to the system only through GarbageTest and FreeUnusedMemory, so a steady stream of frames
// costs one lock and one list operation per allocation and per release.
//
// Any thread allocates and releases; the pool's lock guards the free list. The system allocation
// runs without the lock. A pool that belongs to the shared packet memory also keeps the shared
// total up to date, so the sum over all pools is known without a lock of its own.
class MemoryAllocator : public PacketMemoryAllocator {
public:
    explicit MemoryAllocator(unsigned int blockSize, std::atomic<int64_t>* sharedTotal = nullptr);
    ~MemoryAllocator() override;

    // A block (reused or new) for a size of 1 to the block size; no buffer otherwise, or when
    // the system has none. The allocator of the answer is this pool either way.
    MemoryBlock AllocateMemory(unsigned int size) override;
    // Puts the block back on the free list; null does nothing.
    void ReleaseMemory(char* data) override;
    // Gives back surplus free blocks so that at most one block fewer than those in use stays.
    virtual void GarbageTest();

    // Bytes obtained from the system and not given back (in use plus free). Read without the lock.
    int64_t TotalAllocMemory() const { return m_total.load(std::memory_order_relaxed); }
    // Bytes waiting on the free list.
    int GetUnusedMemorySize();
    // Gives every free block back to the system.
    void FreeUnusedMemory();

    unsigned int blockSize() const { return m_blockSize; }
    int freeBlockCount();

protected:
    std::mutex m_lock;

private:
    // Releases `count` blocks from the front of the free list. The caller holds the lock.
    void releaseFreeBlocks(size_t count);
    void addToTotal(int64_t bytes);

    std::deque<char*> m_freeList;
    const unsigned int m_blockSize;
    std::atomic<int64_t> m_total{0};
    std::atomic<int64_t>* const m_sharedTotal;
};
