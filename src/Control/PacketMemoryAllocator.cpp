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
