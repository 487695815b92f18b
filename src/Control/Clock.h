#pragma once

// A millisecond clock that can run, stop and be set; one instance is the time base of the command
// scheduler. In debug mode each fix_clock() advances it by a fixed step instead of real time, so a
// test can step it frame by frame. It has no lock: it is used on one thread.
class Clock {
public:
    Clock() = default;
    virtual ~Clock() = default;

    virtual void reset(double t);
    virtual void start();
    virtual void stop();
    virtual void set_time(double t);
    virtual void fix_clock();
    virtual int is_running() const { return m_running; }

    void setDebug(bool on, double step);
    void advanceDebugFrame();

    // The time computed by the last fix_clock() (while running) or the stored time (while stopped).
    double current_time() const { return m_currentTime; }
    double stored_time() const { return m_storedTime; }
    double last_delta() const { return m_lastDelta; }
    // What the scheduler reads: fixes and reads a running clock, or the stored time.
    double read();

private:
    int m_running = 0;
    double m_base = 0;
    double m_storedTime = 0;
    double m_currentTime = 0;
    bool m_debugMode = false;
    double m_debugStep = 0;
    double m_lastDelta = 0;
};
