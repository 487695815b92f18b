#pragma once

#include <atomic>

struct _XDisplay;

// Keeps Xlib from ending the program over one connection of ours. Xlib's default handlers exit on
// an X error and on a lost connection; for a display registered here an error is recorded for
// takeError() instead, and a lost connection only marks the trap. Errors of other connections go
// to the handler that was installed before.
//
// The process-wide error handlers are installed once; the exit handler is the display's own.
class XErrorTrap {
public:
    explicit XErrorTrap(_XDisplay* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // The error code of the last X error since the previous call (0: none).
    int takeError() { return m_lastError.exchange(0); }
    bool connectionLost() const { return m_lost.load(); }

private:
    static int onError(_XDisplay* display, void* event);
    static void onConnectionLost(_XDisplay* display, void* trap);

    _XDisplay* m_display;
    std::atomic<int> m_lastError{0};
    std::atomic<bool> m_lost{false};
};
