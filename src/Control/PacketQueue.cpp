/*
 * Keeps packets in arrival order under one lock and owns the ones still queued. Add stores a
 * packet and then signals the worker through the shared semaphore. FrontPop and Take hand
 * ownership to the caller, while Clear, Erase and both EraseRandom forms delete what they remove.
 */
#include "Control/PacketQueue.h"

#include "Control/Packet.h"
#include "Control/Semaphore.h"
#include "Control/SystemTime.h"

#include <algorithm>
#include <mutex>

PacketQueue::PacketQueue(std::shared_ptr<Semaphore> semaphore)
    : m_semaphore(std::move(semaphore)),
      m_random(std::minstd_rand::result_type(monotonicNanoseconds() ^ reinterpret_cast<uintptr_t>(this))) {}

PacketQueue::~PacketQueue() {
    Clear();
}

void PacketQueue::Add(Packet* packet) {
    std::lock_guard<Mutex> guard(m_lock);
    m_packets.push_back(packet);
    // Released after the push, so a woken worker finds the packet; the semaphore must not be null.
    m_semaphore->release(1);
}

Packet* PacketQueue::FrontPop() {
    std::lock_guard<Mutex> guard(m_lock);
    if (m_packets.empty())
        return nullptr;
    Packet* packet = m_packets.front();
    m_packets.pop_front();
    return packet;
}

Packet* PacketQueue::Front() {
    std::lock_guard<Mutex> guard(m_lock);
    return m_packets.empty() ? nullptr : m_packets.front();
}

Packet* PacketQueue::FirstOfKind(int kind) {
    std::lock_guard<Mutex> guard(m_lock);
    // Searches from the front, so the oldest match wins; the pointer remains owned by the queue.
    const auto found = std::find_if(m_packets.begin(), m_packets.end(),
                                    [kind](const Packet* packet) { return packet->kind == kind; });
    return found == m_packets.end() ? nullptr : *found;
}

bool PacketQueue::Take(Packet* packet) {
    std::lock_guard<Mutex> guard(m_lock);
    const auto found = std::find(m_packets.begin(), m_packets.end(), packet);
    if (found == m_packets.end())
        return false;
    m_packets.erase(found);
    return true;
}

int PacketQueue::Size() {
    std::lock_guard<Mutex> guard(m_lock);
    return int(m_packets.size());
}

bool PacketQueue::Empty() {
    std::lock_guard<Mutex> guard(m_lock);
    return m_packets.empty();
}

void PacketQueue::Clear() {
    std::lock_guard<Mutex> guard(m_lock);
    for (Packet* packet : m_packets)
        delete packet;
    m_packets.clear();
}

bool PacketQueue::Erase(Packet* packet) {
    std::lock_guard<Mutex> guard(m_lock);
    // Compares pointers only and keeps the order of the rest. A packet queued twice loses both
    // entries before the single delete below.
    const auto kept = std::remove(m_packets.begin(), m_packets.end(), packet);
    if (kept == m_packets.end())
        return false;
    m_packets.erase(kept, m_packets.end());
    delete packet;
    return true;
}

int PacketQueue::EraseRandom(int count) {
    std::lock_guard<Mutex> guard(m_lock);
    int erased = 0;
    for (int attempt = 0; attempt < count && !m_packets.empty(); ++attempt) {
        const size_t index = randomIndex();
        Packet* packet = m_packets[index];
        // A command packet stays but uses up the attempt: with count 3 and one such hit, at most
        // two packets go.
        if (packet->kind == Packet::CommandPacketKind)
            continue;
        delete packet;
        m_packets.erase(m_packets.begin() + std::ptrdiff_t(index));
        ++erased;
    }
    return erased;
}

int PacketQueue::EraseRandom() {
    std::lock_guard<Mutex> guard(m_lock);
    if (m_packets.empty())
        return 0;
    const size_t index = randomIndex();
    delete m_packets[index];
    m_packets.erase(m_packets.begin() + std::ptrdiff_t(index));
    return 1;
}

size_t PacketQueue::randomIndex() {
    // The caller holds the lock and has checked for an empty queue, since the modulo would divide
    // by zero. A draw of 17 over 5 packets gives index 2.
    return size_t(m_random()) % m_packets.size();
}
