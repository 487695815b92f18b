#pragma once

class QWidget;

// Fades one window out and closes it: after the delay its opacity falls by 0.05 every 50 ms, and
// the step that takes it to 0 or below closes the window. At most one exists in the process
// (g_fadeMessageBoxTimer); destroying it stops the fade. Runs on ToolkitTimers. GUI thread only.
class FadeMessageBoxTimer {
public:
    FadeMessageBoxTimer(QWidget* window, int delayMs);
    ~FadeMessageBoxTimer();
    FadeMessageBoxTimer(const FadeMessageBoxTimer&) = delete;
    FadeMessageBoxTimer& operator=(const FadeMessageBoxTimer&) = delete;

    double opacity() const { return m_opacity; }

private:
    void onTimer();

    int m_timerId = 0;
    QWidget* m_window;
    bool m_fading = false;
    double m_opacity = 1.0;
};
