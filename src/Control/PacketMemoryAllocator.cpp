#include "Control/PacketMemoryAllocator.h"

#include <new>

MemoryBlock PacketMemoryAllocator::AllocateMemory(unsigned int size) {
    if (size == 0)
        return {nullptr, this};
    return {new (std::nothrow) char[size], this};
}

void PacketMemoryAllocator::ReleaseMemory(char* data) {
    delete[] data;
}

namespace {

// Built before any dynamic initialisation and never destroyed, so that a packet released during
// the program's exit still finds its source.
union HeapSource {
    constexpr HeapSource() : source() {}
    ~HeapSource() {}
    PacketMemoryAllocator source;
};
constinit HeapSource s_heap;

} // namespace

PacketMemoryAllocator& PacketMemoryAllocator::heap() {
    return s_heap.source;
}
