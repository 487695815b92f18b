#pragma once

#include <atomic>
#include <string>
#include <thread>

// A window manager of the smallest kind, for tests: it maps every window a client asks to map and
// moves or resizes it as asked, except that a window is kept inside the screen, as a desktop's
// window manager keeps a window off a panel or the screen's edge. Windows that bypass the window
// manager (override-redirect) never reach it. Runs on a thread of its own over its own connection
// until it is destroyed.
class KeepOnScreenWm {
public:
    explicit KeepOnScreenWm(const std::string& display);
    ~KeepOnScreenWm();
    KeepOnScreenWm(const KeepOnScreenWm&) = delete;
    KeepOnScreenWm& operator=(const KeepOnScreenWm&) = delete;

    // False when another window manager runs or the display did not open.
    bool running() const { return m_running; }
    // How many requests it placed.
    int placed() const { return m_placed.load(); }

private:
    void run();

    void* m_display = nullptr; // Display*
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_placed{0};
    std::thread m_thread;
};
