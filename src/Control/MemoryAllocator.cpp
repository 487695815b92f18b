/*
 * Hands out blocks of one size, from the free list first and from the system when that is empty. A
 * block counts in m_total from its allocation until its deletion, so passing between caller and
 * free list changes no total, and the bytes in use are the total less the free ones. Trimming and
 * full release both end in releaseFreeBlocks, which runs under their lock.
 */
#include "Control/MemoryAllocator.h"

#include "Control/DebugLog.h"

#include <mutex>
#include <new>

MemoryAllocator::MemoryAllocator(unsigned int blockSize, std::atomic<int64_t>* sharedTotal)
    : m_blockSize(blockSize), m_sharedTotal(sharedTotal) {}

MemoryAllocator::~MemoryAllocator() {
    FreeUnusedMemory();
    // With the free list emptied, what remains in the total is blocks not given back.
    const int64_t stillOut = m_total.load();
    if (stillOut > 0)
        DebugLog("*** MemoryAllocator %d exit with memory size %d", m_blockSize, (long long)stillOut);
}

MemoryBlock MemoryAllocator::AllocateMemory(unsigned int size) {
    if (size == 0 || size > m_blockSize)
        return {nullptr, this};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_freeList.empty()) {
            char* block = m_freeList.front();
            m_freeList.pop_front();
            return {block, this};
        }
    }
    char* block = new (std::nothrow) char[m_blockSize];
    if (block)
        addToTotal(m_blockSize);
    return {block, this};
}

void MemoryAllocator::ReleaseMemory(char* data) {
    if (!data)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_freeList.push_back(data);
}

void MemoryAllocator::GarbageTest() {
    std::lock_guard<std::mutex> guard(m_lock);
    const int64_t freeBytes = int64_t(m_freeList.size()) * m_blockSize;
    const int64_t usedBytes = m_total.load(std::memory_order_relaxed) - freeBytes;
    if (freeBytes <= 0 || freeBytes < usedBytes)
        return;
    // With 1000-byte blocks, 5 free and 2 in use, (5000 - 2000) / 1000 + 1 = 4 go and 1 stays.
    releaseFreeBlocks(size_t((freeBytes - usedBytes) / m_blockSize + 1));
}

int MemoryAllocator::GetUnusedMemorySize() {
    std::lock_guard<std::mutex> guard(m_lock);
    return int(int64_t(m_freeList.size()) * m_blockSize);
}

void MemoryAllocator::FreeUnusedMemory() {
    std::lock_guard<std::mutex> guard(m_lock);
    releaseFreeBlocks(m_freeList.size());
}

int MemoryAllocator::freeBlockCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_freeList.size());
}

void MemoryAllocator::releaseFreeBlocks(size_t count) {
    // With nothing in use, GarbageTest asks for one block more than the list holds; the empty test
    // stops the loop there.
    for (; count > 0 && !m_freeList.empty(); --count) {
        delete[] m_freeList.front();
        m_freeList.pop_front();
        // Widened before the minus, since negating the unsigned size would wrap to a large
        // positive number.
        addToTotal(-int64_t(m_blockSize));
    }
}

void MemoryAllocator::addToTotal(int64_t bytes) {
    m_total.fetch_add(bytes, std::memory_order_relaxed);
    if (m_sharedTotal)
        m_sharedTotal->fetch_add(bytes, std::memory_order_relaxed);
}
