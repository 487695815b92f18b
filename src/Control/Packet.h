#pragma once

#include <cstdint>
#include <string>

class PacketMemoryAllocator;

// What flows along the pins of the commander graph: one data buffer and a small header that every
// stage reads and copies. A packet belongs to exactly one holder at a time; destroying it gives its
// buffer back to where it came from (the pool that served it, or the heap) unless the buffer is
// someone else's.
//
// Packets may share one buffer (shareBufferOf): each holds a count on it, and the last one destroyed
// gives it back. A shared buffer is read-only for every holder, on any thread; a stage that would
// write into a packet whose sharesBuffer() is true gives it a buffer of its own first.
class Packet {
public:
    enum Kind : int32_t {
        UnknownKind = 0,
        VideoFrameKind = 1,
        AudioFrameKind = 2,
        CommandPacketKind = 3,
        SyncPacketKind = 4,
    };
    // The profile id of a packet not yet assigned to a quality profile.
    static constexpr int32_t kNoProfile = 10;

    Packet();
    virtual ~Packet();
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    // The usual way to give a packet its buffer: from the shared packet memory when there is one
    // (the packet then keeps the pool, not owning it), else from the plain heap as a private buffer
    // (PacketMemoryAllocator::heap()). False, with length 0, when no memory came back.
    bool allocate(unsigned int size, PacketMemoryAllocator* shared);
    // Copies the header every stage passes on: time to unscaled.
    void copyPacketHeaderFrom(const Packet& source);

    // The sync packet the frame clock sends after each tick: a one-byte buffer, the tick as id.
    // The caller owns the new packet until it sends it.
    static Packet* createSyncPacket(int32_t tick, PacketMemoryAllocator* shared);
    // True while the buffer is a plain heap buffer (PacketMemoryAllocator::heap(), alone or shared
    // with other packets): its allocator is no pool for others to draw from.
    bool ownsAllocator() const;

    // Makes this packet hold `source`'s buffer too (data, length and allocator as the source has
    // them); this packet's own buffer goes first. A buffer that is someone else's, or none, cannot be
    // shared: false, and this packet is left without a buffer.
    bool shareBufferOf(Packet& source);
    bool sharesBuffer() const { return m_shared != nullptr; }

    std::string text1;
    std::string text2;
    char* data = nullptr;
    uint32_t length = 0;
    double time; // ms; producers overwrite it with the media time
    // The pool the buffer goes back to: the shared packet memory's (borrowed) or the heap.
    PacketMemoryAllocator* allocator = nullptr;
    int32_t id = 0;              // the device's frame number, or the tick number
    bool externalBuffer = false; // the buffer is someone else's and is never released here
    const char* kindName = "Unknown packet";
    int32_t kind = UnknownKind;
    int32_t queueSize = 0; // set by a thread wrapper from the queue it came from
    int32_t wrapperId = -1;
    bool dropped = false; // a queue overflow dropped the content for the network
    int32_t profileId = kNoProfile;
    bool unscaled = true; // not yet prepared for one profile

protected:
    Packet(int32_t kind, const char* kindName);

private:
    struct SharedBuffer;

    void releaseBuffer();

    // The counted record of a buffer held by more than one packet.
    SharedBuffer* m_shared = nullptr;
};
