#pragma once

#include "Control/WaitableTimer.h"

class Event;

// The time the frame clock runs on: its clock reading, its pacing timer and its bounded waits.
// The product uses the monotonic clock and an absolute-deadline timer; tests hand the clock a
// stepped time so that every reading and every wait is theirs.
class FrameClockTime {
public:
    FrameClockTime() = default;
    virtual ~FrameClockTime() = default;
    FrameClockTime(const FrameClockTime&) = delete;
    FrameClockTime& operator=(const FrameClockTime&) = delete;

    // Program time in milliseconds, with the fraction: the clock of the media time stamps, so that
    // the sync packets stamped with it are rebased to broadcast time with them.
    virtual double now();
    // Deadline = now + ms.
    virtual void startTimer(double ms);
    // Sleeps until the deadline; returns at once when it has passed.
    virtual void waitTimer();
    // True as soon as the event is set, false when timeoutMs passed first.
    virtual bool waitFor(Event& event, int timeoutMs);

private:
    WaitableTimer m_timer;
};
