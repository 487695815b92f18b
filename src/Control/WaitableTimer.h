#pragma once

#include <cstdint>

// A deadline sleep on the monotonic clock. Periodic workers pace themselves by absolute deadlines:
// Start(period), do the period's work, Wait(); a passed deadline returns at once.
class WaitableTimer {
public:
    WaitableTimer() = default;

    // Deadline = now + ms.
    void Start(double ms);
    // Sleeps until the deadline; returns at once when it has passed (or was never set).
    void Wait();

private:
    uint64_t m_deadlineNs = 0;
};
