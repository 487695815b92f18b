/*
 * Drives a callback from Qt timer events, with a remainder test choosing which events run it.
 */
#include "gui/account/UpdateTimer.h"

// A period of 0 becomes 1, since tick() divides by it.
UpdateTimer::UpdateTimer(int tickMs, unsigned period, Check check)
    : m_period(period == 0 ? 1 : period), m_check(std::move(check)) {
    m_timerId = startTimer(tickMs);
}

UpdateTimer::~UpdateTimer() {
    if (m_timerId)
        killTimer(m_timerId);
}

// With a period of 3, counts 0, 3 and 6 run the check.
void UpdateTimer::tick() {
    if (m_tickCount % m_period == 0 && m_check)
        m_check();
    ++m_tickCount;
}

void UpdateTimer::timerEvent(QTimerEvent*) {
    tick();
}
