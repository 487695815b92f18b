#pragma once

// Which pictures one video encoder takes. A rendition short of CPU drops what it cannot encode
// rather than falling behind: a picture with more than kMaxWaitingBehind newer pictures queued
// behind it is dropped, so the encoder always works near the newest picture of its queue and its
// lag stays a few pictures whatever the load. A picture whose time is not later than the last one
// taken is dropped too, so a rendition never sends a picture older than the one before it.
// A repeat (the constant frame rate's filler) of a picture dropped behind newer ones goes out at
// that picture's time when it is taken: a burst of repeats queued behind a new picture then costs
// repeats, and the picture still shows from its own moment, not a period or more after it.
//
// Not threaded: the encoder's queue thread judges every picture and resets it at the start; the
// counts may be read from any thread.
#include <atomic>
#include <limits>

class EncoderPictureGate {
public:
    static constexpr int kMaxWaitingBehind = 2;

    enum class Verdict { Take, DropBehind, DropNotNewer };

    // A new broadcast: nothing taken, nothing dropped.
    void reset();
    // `queued`: the pictures in the encoder's queue as this one was taken from it, itself included
    // (0 when it did not come through a queue); `repeated`: it shows the picture before it again.
    Verdict judge(double time, int queued, bool repeated = false);
    // The time the picture taken last goes out with: its own, or that of the picture it repeats.
    double takenTime() const { return m_lastTaken; }

    int taken() const { return m_taken.load(); }
    int droppedBehind() const { return m_droppedBehind.load(); }
    int droppedNotNewer() const { return m_droppedNotNewer.load(); }
    int dropped() const { return droppedBehind() + droppedNotNewer(); }

private:
    bool m_anyTaken = false;
    double m_lastTaken = 0;
    // The time of the new picture last dropped behind newer ones while its repeats may follow;
    // NaN when none.
    double m_droppedPicture = std::numeric_limits<double>::quiet_NaN();
    std::atomic<int> m_taken{0};
    std::atomic<int> m_droppedBehind{0};
    std::atomic<int> m_droppedNotNewer{0};
};
