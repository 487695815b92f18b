#pragma once

#include <QObject>

#include <functional>

// The update schedule's one repeating timer: every tick runs the check when the tick count is a
// multiple of the period, then counts the tick. The first tick checks, then every period-th one.
// GUI thread.
class UpdateTimer : public QObject {
public:
    using Check = std::function<void()>;

    UpdateTimer(int tickMs, unsigned period, Check check);
    ~UpdateTimer() override;

    // One tick, as the timer delivers it.
    void tick();
    unsigned tickCount() const { return m_tickCount; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timerId = 0;
    unsigned m_tickCount = 0;
    unsigned m_period;
    Check m_check;
};
