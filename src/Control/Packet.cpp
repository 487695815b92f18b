#include "Control/Packet.h"

#include "Control/PacketMemoryAllocator.h"
#include "Control/PacketWrites.h"
#include "Control/SystemTime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

// The buffer and where it goes back to, kept while any of its holders lives.
struct Packet::SharedBuffer {
    std::atomic<int> holders{1};
    char* data = nullptr;
    PacketMemoryAllocator* allocator = nullptr;
};

namespace {

void giveBack(char* data, PacketMemoryAllocator* allocator) {
    if (allocator)
        allocator->ReleaseMemory(data);
    else
        delete[] data;
}

} // namespace

Packet::Packet() : time(GetSystemTimeMillisec()) {}

Packet::Packet(int32_t kind, const char* kindName)
    : time(GetSystemTimeMillisec()), kindName(kindName), kind(kind) {}

Packet::~Packet() {
    releaseBuffer();
}

void Packet::releaseBuffer() {
    if (m_shared) {
        // The last holder gives the buffer back; acq_rel orders every holder's reads before it.
        if (m_shared->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            giveBack(m_shared->data, m_shared->allocator);
            delete m_shared;
        }
        m_shared = nullptr;
    } else if (!externalBuffer) {
        giveBack(data, allocator);
    }
    allocator = nullptr;
    data = nullptr;
    length = 0;
}

bool Packet::allocate(unsigned int size, PacketMemoryAllocator* shared) {
    releaseBuffer();
    externalBuffer = false;
    // The plain heap keeps no state, so one instance serves every private buffer: no source object
    // is made and freed per packet.
    PacketMemoryAllocator* source = shared ? shared : &PacketMemoryAllocator::heap();
    const MemoryBlock block = source->AllocateMemory(size);
    data = block.data;
    // A pooled buffer goes back to the pool that served it, not to the one that was asked.
    allocator = shared ? block.allocator : source;
    length = data ? size : 0;
    return data != nullptr;
}

bool Packet::ownsAllocator() const {
    return (m_shared ? m_shared->allocator : allocator) == &PacketMemoryAllocator::heap();
}

bool Packet::shareBufferOf(Packet& source) {
    if (&source == this)
        return data != nullptr;
    releaseBuffer();
    externalBuffer = false;
    if (!source.data || source.externalBuffer)
        return false;
    if (!source.m_shared) {
        source.m_shared = new SharedBuffer;
        source.m_shared->data = source.data;
        source.m_shared->allocator = source.allocator;
    }
    source.m_shared->holders.fetch_add(1, std::memory_order_relaxed);
    m_shared = source.m_shared;
    data = source.data;
    length = source.length;
    allocator = source.allocator;
    return true;
}

namespace {

#if !defined(NDEBUG) || defined(OSTRIVANE_TEST_HOOKS)
constexpr bool kContractsChecked = true;
#else
constexpr bool kContractsChecked = false;
#endif

} // namespace

bool packetWritesChecked() {
    return kContractsChecked;
}

char* writableData(Packet& packet) {
    if (kContractsChecked && packet.sharesBuffer()) {
        std::fprintf(stderr, "packet contract broken: a shared %s buffer written in place\n", packet.kindName);
        std::abort();
    }
    return packet.data;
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
