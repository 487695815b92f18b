/*
 * Runs the fade on one timer id, which first waits out the delay and is then restarted for the
 * steps.
 */
#include "gui/widgets/FadeMessageBoxTimer.h"
#include "gui/widgets/ToolkitTimers.h"

#include <QWidget>

FadeMessageBoxTimer::FadeMessageBoxTimer(QWidget* window, int delayMs, std::function<void()> end)
    : m_window(window), m_end(std::move(end)) {
    m_timerId = ToolkitTimers::current().start(delayMs, [this] { onTimer(); });
}

FadeMessageBoxTimer::~FadeMessageBoxTimer() {
    ToolkitTimers::current().stop(m_timerId);
}

void FadeMessageBoxTimer::onTimer() {
    ToolkitTimers& timers = ToolkitTimers::current();
    if (!m_fading) {
        m_fading = true;
        timers.stop(m_timerId);
        m_timerId = timers.start(50, [this] { onTimer(); });
        return;
    }
    // Twenty steps, about a second. 0.05 has no exact binary form, so the sum may miss 0 slightly
    // and the test below is not for equality.
    m_opacity -= 0.05;
    m_window->setAutoFillBackground(false);
    m_window->setWindowOpacity(m_opacity);
    if (m_opacity > 0)
        return;
    timers.stop(m_timerId);
    m_timerId = 0;
    if (!m_end) {
        m_window->close(); // a modal run answers 0
        return;
    }
    const std::function<void()> end = m_end; // it may destroy this timer
    end();
}
