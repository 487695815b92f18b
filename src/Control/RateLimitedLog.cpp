/*
 * Decides under one lock whether an occurrence is written or only counted.
 */
#include "Control/RateLimitedLog.h"

bool RateLimitedLog::admit(double nowMs, unsigned& suppressed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_occurrences;
    // With a 1000 ms interval and a line at 5000, 5999 is held back and 6000 passes.
    if (m_written && nowMs - m_lastMs < m_intervalMs) {
        ++m_suppressed;
        return false;
    }
    m_written = true;
    m_lastMs = nowMs;
    suppressed = m_suppressed;
    m_suppressed = 0;
    return true;
}

unsigned long long RateLimitedLog::occurrences() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_occurrences;
}
