/*
 * Keeps time as an offset: outside debug mode a running clock reads system time minus m_base, and
 * a stopped one holds m_storedTime, so start and stop convert between the two.
 */
#include "Control/Clock.h"

#include "Control/SystemTime.h"

void Clock::reset(double t) {
    m_running = 0;
    m_storedTime = t;
    m_currentTime = 0;
    m_base = 0;
}

void Clock::start() {
    if (m_running)
        return;
    // Stored 500 at system time 10000 gives base 9500, so at 10200 the clock reads 700.
    m_base = GetSystemTimeMillisec() - m_storedTime;
    m_running = 1;
}

void Clock::stop() {
    if (!m_running)
        return;
    fix_clock();
    m_storedTime = m_currentTime;
    m_running = 0;
}

void Clock::set_time(double t) {
    if (m_running)
        m_base = GetSystemTimeMillisec() - t;
    else
        m_storedTime = t;
}

void Clock::fix_clock() {
    if (!m_debugMode) {
        const double previous = m_currentTime;
        m_currentTime = GetSystemTimeMillisec() - m_base;
        m_lastDelta = m_currentTime - previous;
    }
    advanceDebugFrame();
}

void Clock::advanceDebugFrame() {
    if (m_debugMode)
        m_currentTime += m_debugStep;
}

void Clock::setDebug(bool on, double step) {
    m_debugMode = on;
    m_debugStep = step;
    m_currentTime = 0;
}

double Clock::read() {
    if (!is_running())
        return m_storedTime;
    // In debug mode each read of a running clock advances it one step.
    fix_clock();
    return m_currentTime;
}
