#pragma once

#include "Control/MemoryBlock.h"

// The source a packet's buffer comes from and goes back to. A plain instance serves plain heap
// arrays and keeps no state, so one process-wide instance (heap()) serves every packet made without
// the shared pools. Safe to use from any thread.
class PacketMemoryAllocator {
public:
    constexpr PacketMemoryAllocator() = default;
    PacketMemoryAllocator(const PacketMemoryAllocator&) = delete;
    PacketMemoryAllocator& operator=(const PacketMemoryAllocator&) = delete;

    // A new array of `size` bytes with this object as its allocator; no buffer for 0.
    virtual MemoryBlock AllocateMemory(unsigned int size);
    // Takes back a buffer this source handed out; null does nothing.
    virtual void ReleaseMemory(char* data);
    virtual ~PacketMemoryAllocator() = default;

    // The plain heap source shared by the whole process; it is never destroyed.
    static PacketMemoryAllocator& heap();
};
