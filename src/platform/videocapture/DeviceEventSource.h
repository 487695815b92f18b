#pragma once

#include <optional>
#include <string>

// Where the hot-plug watcher hears of capture nodes coming and going. The product listens to
// udev; tests script the events.
//
// Threads: open and close on the owner's thread; next on the watcher's thread; interrupt from any
// thread, to wake a waiting next.
class DeviceEventSource {
public:
    struct Event {
        enum class Action { Added, Removed, Changed };
        Action action = Action::Changed;
        std::string node; // "/dev/video0"
    };

    virtual ~DeviceEventSource() = default;
    virtual bool open() = 0;
    // The next event, or nothing after timeoutMs (negative: no limit) or an interrupt.
    virtual std::optional<Event> next(int timeoutMs) = 0;
    virtual void interrupt() = 0;
    virtual void close() = 0;
};
