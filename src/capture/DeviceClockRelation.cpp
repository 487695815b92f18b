/*
 * Maps device times to program times through one offset, learnt from the shortest
 * arrival-minus-device distance in each window of reads. capture compares the device time with the
 * last one, stamps the buffer and adds its distance to the window. A full window goes to
 * closeWindow, which may move the offset later and, unless it jumped, has checkRate compare old
 * windows with new ones. A fault lasts until the next capture, while jumps add up until takeJump
 * collects them.
 */
#include "capture/DeviceClockRelation.h"

#include <algorithm>
#include <cmath>

void DeviceClockRelation::reset(double offset, bool fixed, bool earlyReads) {
    *this = DeviceClockRelation();
    m_started = true;
    m_fixed = fixed;
    m_earlyReads = earlyReads;
    m_offset = offset;
}

double DeviceClockRelation::takeJump() {
    const double jump = m_jump;
    m_jump = 0.0;
    return jump;
}

double DeviceClockRelation::promptLateness(double offset) const {
    // HUGE_VAL stands for no reads yet and yields 0. The previous window is included so that a
    // window just opened with a late read does not hide a prompt one.
    double shortest = m_windowStart >= 0 ? m_windowShortest : HUGE_VAL;
    if (m_havePrevious)
        shortest = std::min(shortest, m_previousShortest);
    return std::isfinite(shortest) ? shortest - offset : 0.0;
}

double DeviceClockRelation::capture(double deviceTime, double arrival) {
    m_fault = Fault::None;
    if (!m_started)
        reset(arrival - deviceTime, false, false);
    if (m_haveLast) {
        // A step back of up to kBackMs is not a jump; it counts as standing still below.
        if (deviceTime < m_lastDevice - kBackMs) {
            m_fault = Fault::JumpedBack;
            m_faultSize = m_lastDevice - deviceTime;
        } else if (deviceTime <= m_lastDevice) {
            // Timed from the arrival before the first repeat: a time first read at 5000 and still
            // repeated at 6000 is a fault of size 1000.
            if (m_stillSince < 0)
                m_stillSince = m_lastArrival;
            if (arrival - m_stillSince >= kStillMs) {
                m_fault = Fault::StandsStill;
                m_faultSize = arrival - m_stillSince;
            }
        } else {
            m_stillSince = -1.0;
        }
    }
    m_haveLast = true;
    m_lastDevice = deviceTime;
    m_lastArrival = arrival;

    double t = deviceTime + m_offset;
    // With offset 1000, device time 50 and arrival 1045, the stamp of 1050 is cut to 1045 and the
    // offset drops to 995. A fixed relation cuts the stamp but keeps its offset.
    if (t > arrival && !m_earlyReads) {
        // Read before its capture: the relation was later than the device says.
        if (!m_fixed)
            m_offset = arrival - deviceTime;
        t = arrival;
    }

    const double distance = arrival - deviceTime;
    if (m_windowStart < 0) {
        m_windowStart = arrival;
        m_windowShortest = distance;
    } else {
        m_windowShortest = std::min(m_windowShortest, distance);
    }
    if (arrival - m_windowStart >= kWindowMs)
        closeWindow(arrival);
    return t;
}

void DeviceClockRelation::closeWindow(double arrival) {
    const double later = m_windowShortest - m_offset;
    if (later > 0) {
        // Keeps the least excess of the run: windows later by 260, 240 and 250 move the offset by
        // 240 at once.
        m_laterBy = m_laterWindows ? std::min(m_laterBy, later) : later;
        ++m_laterWindows;
    } else {
        m_laterWindows = 0;
    }
    m_previousShortest = m_windowShortest;
    m_havePrevious = true;
    const Window closed{arrival, m_windowShortest};
    m_windowStart = -1.0;

    if (m_fixed) {
        m_laterWindows = 0;
    } else if (m_laterWindows >= kSteadyWindows && m_laterBy >= kJumpMs) {
        m_offset += m_laterBy;
        m_jump += m_laterBy;
        m_laterWindows = 0;
        // Distances from before the jump would look like a change of rate.
        m_historyCount = 0;
        m_historyNext = 0;
        m_rateExcesses = 0;
        return;
    }
    if (!m_fixed && m_laterWindows >= kSteadyWindows) {
        const double step = std::min(m_laterBy, kCreepMs);
        m_offset += step;
        // The remaining lateness shrinks with the step: 2.0 becomes 1.5 after a creep of 0.5.
        m_laterBy -= step;
    }
    m_history[size_t(m_historyNext)] = closed;
    m_historyNext = (m_historyNext + 1) % kHistory;
    m_historyCount = std::min(m_historyCount + 1, kHistory);
    checkRate();
}

void DeviceClockRelation::checkRate() {
    if (m_historyCount < kHistory)
        return;
    // The shortest distance among the three oldest windows and among the three newest: a burst of
    // late reads shorter than two windows moves neither.
    auto shortestOf = [this](int first) {
        const Window* best = nullptr;
        for (int k = first; k < first + 3; ++k) {
            // In a full ring m_historyNext points at the oldest window, so k counts from oldest to
            // newest.
            const Window& window = m_history[size_t((m_historyNext + k) % kHistory)];
            if (!best || window.shortest < best->shortest)
                best = &window;
        }
        return *best;
    };
    const Window older = shortestOf(0);
    const Window newer = shortestOf(kHistory - 3);
    const double span = newer.end - older.end;
    if (span <= 0)
        return;
    // The distance shrinks for a clock that runs fast.
    const double rate = (older.shortest - newer.shortest) / span;
    // A distance falling from 1000 to 950 over 7000 ms gives about 0.0071, above kFaultRate; a
    // slow clock gives a negative rate.
    if (std::fabs(rate) <= kFaultRate) {
        m_rateExcesses = 0;
        return;
    }
    if (++m_rateExcesses >= kRateChecks) {
        m_fault = Fault::OtherRate;
        m_faultSize = rate;
    }
}
