/*
 * Forwards the clock's readings, pacing deadline and event waits to the fine system time, one
 * WaitableTimer and the event.
 */
#include "capture/FrameClockTime.h"

#include "Control/Event.h"
#include "Control/SystemTime.h"

double FrameClockTime::now() {
    return GetSystemTimeMillisecFine();
}

void FrameClockTime::startTimer(double ms) {
    m_timer.Start(ms);
}

void FrameClockTime::waitTimer() {
    m_timer.Wait();
}

bool FrameClockTime::waitFor(Event& event, int timeoutMs) {
    return event.Wait(timeoutMs);
}
