#pragma once

#include <functional>

// The timers of the toolkit's windows and hints (a message box's raise and fade, a hint's fade, the
// frame-rate check) go through this seam, so tests run them on a manual clock. The program uses Qt's
// timers. GUI thread only.
class ToolkitTimers {
public:
    virtual ~ToolkitTimers() = default;

    // Calls fire every intervalMs until stopped; answers an id above 0. fire may stop its own timer.
    virtual int start(int intervalMs, std::function<void()> fire) = 0;
    // Stopping an id that is not running does nothing.
    virtual void stop(int id) = 0;

    // The timers in use: the installed ones, else Qt's.
    static ToolkitTimers& current();
    // Null puts Qt's back. Not owned; it must outlive every timer started on it.
    static void install(ToolkitTimers* timers);
};
