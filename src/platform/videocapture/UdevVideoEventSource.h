#pragma once

#include "platform/videocapture/DeviceEventSource.h"

struct udev;
struct udev_monitor;

// The kernel's "video4linux" device events through a libudev monitor. An event counter wakes a
// waiting next() for interrupt.
class UdevVideoEventSource : public DeviceEventSource {
public:
    UdevVideoEventSource() = default;
    ~UdevVideoEventSource() override;
    UdevVideoEventSource(const UdevVideoEventSource&) = delete;
    UdevVideoEventSource& operator=(const UdevVideoEventSource&) = delete;

    bool open() override;
    std::optional<Event> next(int timeoutMs) override;
    void interrupt() override;
    void close() override;
    bool isOpen() const { return m_monitor != nullptr; }

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    int m_wake = -1;
};
