/*
 * Passes Qt timer events or manual tick() calls on to the commander, which must outlive this
 * object.
 */
#include "RTMP/ReconnectTimer.h"

#include "RTMP/ReconnectCommander.h"

#include <QTimerEvent>

ReconnectTimer::~ReconnectTimer() {
    stop();
}

void ReconnectTimer::restart(int intervalMs) {
    stop();
    m_timer_id = intervalMs > 0 ? startTimer(intervalMs) : kManualTimer;
}

void ReconnectTimer::stop() {
    // The manual id is -1 and has no Qt timer behind it to kill.
    if (m_timer_id > 0)
        killTimer(m_timer_id);
    m_timer_id = 0;
}

void ReconnectTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer_id)
        tick();
}

void ReconnectTimer::tick() {
    if (!running())
        return;
    if (m_ticks <= 9) {
        m_commander->SetProgress(m_ticks);
        ++m_ticks;
        return;
    }
    // Cleared before the call, so a restart made from Reconnect counts from 0.
    m_ticks = 0;
    m_commander->Reconnect();
}
