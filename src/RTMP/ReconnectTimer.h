#pragma once

#include <QObject>

class ReconnectCommander;

// The restart countdown's clock: a Qt timer on the GUI thread whose events are the countdown's
// ticks. Ten ticks show the time left, the eleventh asks for the restart and starts over at 0.
// With an interval of 0 or less no Qt timer runs and the ticks come only from tick() (tests).
class ReconnectTimer : public QObject {
public:
    explicit ReconnectTimer(ReconnectCommander* commander) : m_commander(commander) {}
    ~ReconnectTimer() override;

    // Stops a running timer and starts a new one; the tick count goes on where it was.
    void restart(int intervalMs);
    void stop();
    bool running() const { return m_timer_id != 0; }
    int ticks() const { return m_ticks; }
    void tick();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    static constexpr int kManualTimer = -1;

    int m_ticks = 0;
    int m_timer_id = 0;
    ReconnectCommander* m_commander;
};
