#pragma once

#include <functional>

class QWidget;

// Fades one window out and ends it: after the delay its opacity falls by 0.05 every 50 ms, and the
// step that takes it to 0 or below closes the window, or runs `end` in its place when one is given.
// `end` may destroy this timer: nothing of it runs after `end`. The message boxes keep one in the
// process (g_fadeMessageBoxTimer), the hints another; destroying it stops the fade. Runs on
// ToolkitTimers. GUI thread only.
class FadeMessageBoxTimer {
public:
    FadeMessageBoxTimer(QWidget* window, int delayMs, std::function<void()> end = {});
    virtual ~FadeMessageBoxTimer();
    FadeMessageBoxTimer(const FadeMessageBoxTimer&) = delete;
    FadeMessageBoxTimer& operator=(const FadeMessageBoxTimer&) = delete;

    double opacity() const { return m_opacity; }

private:
    void onTimer();

    int m_timerId = 0;
    QWidget* m_window;
    std::function<void()> m_end;
    bool m_fading = false;
    double m_opacity = 1.0;
};
