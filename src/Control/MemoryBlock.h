#pragma once

class PacketMemoryAllocator;

// A buffer and the source that takes it back. For a pooled buffer the source is the pool that
// served it, never the program-wide allocator that was asked. `data` is null when nothing was
// allocated.
struct MemoryBlock {
    char* data = nullptr;
    PacketMemoryAllocator* allocator = nullptr;
};
