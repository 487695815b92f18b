/*
 * Keeps playback time in milliseconds, either measured from a steady origin or held as a number
 * that advance raises under the mutex. The waits return without saying why they ended, so a caller
 * tests the time and its own state again in a loop.
 */
#include "platform/audiodevices/OutputClock.h"

std::shared_ptr<OutputClock> OutputClock::real() {
    return std::shared_ptr<OutputClock>(new OutputClock(false, 0.0));
}

std::shared_ptr<OutputClock> OutputClock::manual(double startMs) {
    return std::shared_ptr<OutputClock>(new OutputClock(true, startMs));
}

OutputClock::OutputClock(bool manual, double startMs)
    : m_manual(manual), m_origin(std::chrono::steady_clock::now()), m_manualMs(startMs) {}

double OutputClock::nowLocked() const {
    if (m_manual)
        return m_manualMs;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_origin).count();
}

double OutputClock::now() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return nowLocked();
}

void OutputClock::advance(double ms) {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_manual)
            m_manualMs += ms;
    }
    m_changed.notify_all();
}

void OutputClock::waitUntil(std::unique_lock<std::mutex>& lock, double deadlineMs) {
    if (m_manual) {
        // Manual time has no real duration to sleep for, so the deadline is left to the caller's
        // next test.
        m_changed.wait(lock);
        return;
    }
    const double left = deadlineMs - nowLocked();
    if (left <= 0)
        return;
    m_changed.wait_for(lock, std::chrono::duration<double, std::milli>(left));
}
