#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <unordered_map>

class Packet;

// The synchronous passage of start and stop packets through a thread wrapper. Each packet gets a
// ticket on its sender's thread before it is queued; the wrapper's thread takes the ticket when it
// takes the packet and completes it once the packet has been passed on. Every sender waits for
// its own ticket, so several senders may have packets on the way at once and each returns only
// when its own packet has gone through. Media senders can wait for every ticket issued before
// them, so media do not overtake a start or stop that is on its way.
//
// Any thread calls it. The wrapper's thread never waits here, only completes. A sender that gives
// up abandons its ticket: nobody waits for it any more, and its later completion is harmless.
// Once the wrapper's thread has ended (close), nothing passes a packet on any more: no sender
// waits then, neither those already waiting nor those that come later.
class CommandPacketHandOver {
public:
    using Ticket = uint64_t;

    CommandPacketHandOver() = default;
    CommandPacketHandOver(const CommandPacketHandOver&) = delete;
    CommandPacketHandOver& operator=(const CommandPacketHandOver&) = delete;

    // Sender, before the packet is queued.
    Ticket issue(const Packet* packet);
    // Wrapper's thread, when it takes the packet (before passing it on, since the packet may be
    // gone afterwards): the packet's ticket, or 0 when it has none.
    Ticket take(const Packet* packet);
    // The packet's ticket, left in place; 0 when it has none. Tells which of two queued packets
    // was issued first.
    Ticket ticketOf(const Packet* packet);
    // Wrapper's thread, after the packet was passed on; 0 does nothing.
    void complete(Ticket ticket);
    // Sender: true once the ticket is completed, false when timeoutMs passed first.
    bool waitFor(Ticket ticket, int timeoutMs);
    void abandon(Ticket ticket);
    // Media sender: waits until every ticket issued so far is completed or abandoned; false when
    // timeoutMs passed first.
    bool waitForEarlier(int timeoutMs);
    // A cheap test before waitForEarlier: some ticket is still awaited.
    bool hasOutstanding() const { return m_outstandingCount.load(std::memory_order_acquire) > 0; }
    // Forgets every ticket and wakes every waiter (the packets are gone).
    void releaseAll();
    // Wrapper's thread, as it ends: releases every ticket as releaseAll does, and every ticket
    // issued from then on is issued completed. Answers how many were still awaited. open() makes
    // the tickets wait again, for a thread that starts anew.
    int close();
    void open();

private:
    void forget(Ticket ticket);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Ticket m_lastIssued = 0;
    bool m_closed = false;
    std::unordered_map<const Packet*, Ticket> m_byPacket;
    std::set<Ticket> m_outstanding;
    std::atomic<int> m_outstandingCount{0};
};
