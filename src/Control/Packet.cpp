#include "Control/Packet.h"

#include "Control/PacketMemoryAllocator.h"
#include "Control/SystemTime.h"

Packet::Packet() : time(GetSystemTimeMillisec()) {}

Packet::Packet(int32_t kind, const char* kindName)
    : time(GetSystemTimeMillisec()), kindName(kindName), kind(kind) {}

Packet::~Packet() {
    releaseBuffer();
}

void Packet::releaseBuffer() {
    if (!externalBuffer) {
        if (allocator)
            allocator->ReleaseMemory(data);
        else
            delete[] data;
    }
    allocator = nullptr;
    m_privatePool.reset();
    data = nullptr;
    length = 0;
}

bool Packet::allocate(unsigned int size, PacketMemoryAllocator* shared) {
    releaseBuffer();
    externalBuffer = false;
    if (!shared)
        m_privatePool = std::make_unique<PacketMemoryAllocator>();
    PacketMemoryAllocator* source = shared ? shared : m_privatePool.get();
    const MemoryBlock block = source->AllocateMemory(size);
    data = block.data;
    // A pooled buffer goes back to the pool that served it, not to the one that was asked.
    allocator = shared ? block.allocator : source;
    length = data ? size : 0;
    return data != nullptr;
}

void Packet::copyPacketHeaderFrom(const Packet& source) {
    time = source.time;
    id = source.id;
    queueSize = source.queueSize;
    wrapperId = source.wrapperId;
    dropped = source.dropped;
    profileId = source.profileId;
    unscaled = source.unscaled;
}

Packet* Packet::createSyncPacket(int32_t tick, PacketMemoryAllocator* shared) {
    auto* packet = new Packet(SyncPacketKind, "Sync Packet");
    packet->allocate(1, shared);
    packet->id = tick;
    return packet;
}
