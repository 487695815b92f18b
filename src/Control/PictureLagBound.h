#pragma once

#include <deque>
#include <limits>

class Packet;

// Keeps the pictures waiting in front of a slow stage within a bound of stream time. The frame
// clock's sync packets say how far the stream has come: a queued picture behind which sync packets
// of more than the bound have arrived has waited that long, and is deleted, unless it is the newest
// picture of its source (a mix waits for each source's picture at or after its tick, so every
// source keeps one). The wait is measured by the sync packets queued behind the picture, not by
// the picture's own time stamp, so a source whose pictures come late by their stamps (a camera
// with a long pipeline) loses nothing for that. Sync packets, audio, command packets and every
// other packet stay, and what stays keeps its order.
//
// Not locked: the owner calls it under the lock of the queue it passes.
class PictureLagBound {
public:
    explicit PictureLagBound(double boundMs) : m_boundMs(boundMs) {}

    // Forgets the stream's progress (a new broadcast starts its time line anew).
    void reset() { m_newestSync = -std::numeric_limits<double>::infinity(); }

    // Notes a packet about to be appended to `queued` and deletes the queued pictures that have
    // waited more than the bound; answers how many went.
    int onArrival(const Packet& arriving, std::deque<Packet*>& queued);

    double boundMs() const { return m_boundMs; }
    double newestSync() const { return m_newestSync; }

private:
    const double m_boundMs;
    double m_newestSync = -std::numeric_limits<double>::infinity();
};
