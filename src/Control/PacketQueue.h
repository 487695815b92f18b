#pragma once

#include "Control/Mutex.h"

#include <deque>
#include <memory>
#include <random>

class Packet;
class Semaphore;

// The first-in first-out list of packets waiting at one input pin of a threaded commander (and the
// frame store of the capture stages). Producers on any thread append; the owner's worker takes
// packets from the front. Every append releases the owner's semaphore once, so one semaphore wakes
// the worker for any of its queues; taking packets out gives no units back, so a worker may wake
// to empty queues and simply waits again.
//
// The queue owns its packets. Every operation takes the queue's re-entrant lock, except
// GetPacketQueueUnsafe, whose caller holds Lock() around its use.
class PacketQueue {
public:
    explicit PacketQueue(std::shared_ptr<Semaphore> semaphore);
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    void Add(Packet* packet);
    // The oldest packet, now the caller's; null when empty.
    Packet* FrontPop();
    // The oldest packet, left in place; null when empty.
    Packet* Front();
    // The oldest packet of this kind (a Packet::Kind), left in place; null when none is queued.
    Packet* FirstOfKind(int kind);
    // Takes the packet out, wherever it stands; it is the caller's then. False when not queued.
    bool Take(Packet* packet);
    int Size();
    bool Empty();
    // Deletes every queued packet.
    void Clear();
    // Removes and deletes every occurrence of the packet; false when it was not queued.
    bool Erase(Packet* packet);
    // Thins an overflowing queue: `count` attempts, each picking a random packet and deleting it
    // unless it is a CommandPacket (which spends the attempt). Answers how many went.
    int EraseRandom(int count);
    // Deletes one random packet of any kind (for queues that hold media only); 1, or 0 when empty.
    int EraseRandom();

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    std::deque<Packet*>& GetPacketQueueUnsafe() { return m_packets; }

private:
    size_t randomIndex();

    Mutex m_lock;
    std::deque<Packet*> m_packets;
    std::shared_ptr<Semaphore> m_semaphore;
    // Each queue draws from its own generator, so thinning one never disturbs another's sequence.
    std::minstd_rand m_random;
};
