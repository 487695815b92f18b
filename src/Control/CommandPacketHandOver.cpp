/*
 * Tracks tickets under one mutex in a map from packet address to ticket, which take empties, and
 * in an ordered set of awaited tickets, which complete and abandon shrink. Waiters sleep on one
 * condition variable until the set satisfies them. The atomic count mirrors the set's size, so
 * hasOutstanding needs no lock.
 */
#include "Control/CommandPacketHandOver.h"

#include <chrono>

namespace {

std::chrono::steady_clock::time_point deadlineAfter(int timeoutMs) {
    // A negative timeout counts as 0.
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

} // namespace

CommandPacketHandOver::Ticket CommandPacketHandOver::issue(const Packet* packet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Ticket ticket = ++m_lastIssued;
    // Once closed, the number is still used up but never enters the set, so waitFor on it returns
    // true at once.
    if (m_closed)
        return ticket;
    m_byPacket[packet] = ticket;
    m_outstanding.insert(ticket);
    m_outstandingCount.store(int(m_outstanding.size()), std::memory_order_release);
    return ticket;
}

CommandPacketHandOver::Ticket CommandPacketHandOver::take(const Packet* packet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_byPacket.find(packet);
    if (it == m_byPacket.end())
        return 0;
    const Ticket ticket = it->second;
    m_byPacket.erase(it);
    return ticket;
}

CommandPacketHandOver::Ticket CommandPacketHandOver::ticketOf(const Packet* packet) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_byPacket.find(packet);
    return it == m_byPacket.end() ? 0 : it->second;
}

void CommandPacketHandOver::complete(Ticket ticket) {
    if (ticket == 0)
        return;
    forget(ticket);
}

void CommandPacketHandOver::abandon(Ticket ticket) {
    // The map entry stays, so take can still return this ticket; completing it then finds nothing
    // to erase.
    forget(ticket);
}

void CommandPacketHandOver::forget(Ticket ticket) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_outstanding.erase(ticket) == 0)
            return;
        m_outstandingCount.store(int(m_outstanding.size()), std::memory_order_release);
    }
    m_changed.notify_all();
}

bool CommandPacketHandOver::waitFor(Ticket ticket, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_until(lock, deadlineAfter(timeoutMs),
                                [&] { return m_outstanding.count(ticket) == 0; });
}

bool CommandPacketHandOver::waitForEarlier(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Ticket numbers only grow and the set is ordered: if 6 was issued last, the wait ends once
    // the smallest awaited ticket is 7 or none is left.
    const Ticket last = m_lastIssued;
    // Tickets issued while we wait do not hold us: a steady flow of starts cannot starve media.
    return m_changed.wait_until(lock, deadlineAfter(timeoutMs),
                                [&] { return m_outstanding.empty() || *m_outstanding.begin() > last; });
}

void CommandPacketHandOver::releaseAll() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_byPacket.clear();
        m_outstanding.clear();
        m_outstandingCount.store(0, std::memory_order_release);
    }
    m_changed.notify_all();
}

int CommandPacketHandOver::close() {
    int awaited = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the release, so a ticket issued between the two locks is not left awaited.
        m_closed = true;
        awaited = int(m_outstanding.size());
    }
    releaseAll();
    return awaited;
}

void CommandPacketHandOver::open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
}
