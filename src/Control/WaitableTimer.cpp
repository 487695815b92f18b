/*
 * Sleeps to an absolute monotonic deadline, so the time spent working between Start and Wait
 * counts towards the period.
 */
#include "Control/WaitableTimer.h"

#include "Control/DebugLog.h"
#include "Control/SystemTime.h"

#include <cerrno>
#include <ctime>
#include <stdexcept>

void WaitableTimer::Start(double ms) {
    const double ticks = ms * 1000000.0;
    m_deadlineNs = monotonicNanoseconds() + (ticks > 0 ? uint64_t(ticks) : 0);
}

void WaitableTimer::Wait() {
    timespec deadline{};
    deadline.tv_sec = time_t(m_deadlineNs / 1000000000ULL);
    deadline.tv_nsec = long(m_deadlineNs % 1000000000ULL);
    int rc;
    // The call returns its error code directly. After a signal the same absolute deadline is
    // reused, so interruptions don't lengthen the sleep.
    while ((rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr)) == EINTR) {
    }
    if (rc != 0) {
        DebugLog("WaitableTimer MPWaitForEvent error %d", rc);
        throw std::runtime_error("MPWaitForEvent failed");
    }
}
