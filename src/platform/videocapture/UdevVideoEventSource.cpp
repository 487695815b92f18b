/*
 * Waits for kernel events of video devices and turns them into added and removed events. The open
 * method sets up a udev monitor and an eventfd, next polls both, and interrupt writes to the
 * eventfd so that a blocked next returns early. Without a successful open, next returns nothing at
 * once.
 */
#include "platform/videocapture/UdevVideoEventSource.h"

#include "Control/DebugLog.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

UdevVideoEventSource::~UdevVideoEventSource() {
    close();
}

bool UdevVideoEventSource::open() {
    if (m_monitor)
        return true;
    m_udev = udev_new();
    if (m_udev)
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "video4linux", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        DebugLog("UdevVideoEventSource: no udev monitor (%s); cameras plugged in later are not seen",
                 std::strerror(errno));
        close();
        return false;
    }
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        DebugLog("UdevVideoEventSource: no wake-up descriptor (%s)", std::strerror(errno));
        close();
        return false;
    }
    return true;
}

// Handles are checked and then reset, so this also clears up after a half-finished open and may
// run twice.
void UdevVideoEventSource::close() {
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
    if (m_wake >= 0)
        ::close(m_wake);
    m_monitor = nullptr;
    m_udev = nullptr;
    m_wake = -1;
}

void UdevVideoEventSource::interrupt() {
    if (m_wake < 0)
        return;
    const uint64_t one = 1;
    // EAGAIN means the counter is full; the descriptor is then readable anyway, so a wake-up is
    // already pending.
    if (::write(m_wake, &one, sizeof one) < 0 && errno != EAGAIN)
        DebugLog("UdevVideoEventSource: cannot wake the watcher (%s)", std::strerror(errno));
}

std::optional<DeviceEventSource::Event> UdevVideoEventSource::next(int timeoutMs) {
    if (!m_monitor)
        return std::nullopt;
    pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_wake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready <= 0)
        return std::nullopt;
    if (fds[1].revents & POLLIN) {
        // The read sets the counter back to zero, so several interrupts before it count as one. A
        // device event that is ready at the same time stays in the monitor for the next call.
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(m_wake, &count, sizeof count);
        return std::nullopt;
    }
    if (!(fds[0].revents & POLLIN))
        return std::nullopt;
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return std::nullopt;
    Event event;
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    event.node = node ? node : "";
    // An action other than add or remove leaves Event's default in place.
    if (action && std::strcmp(action, "add") == 0)
        event.action = Event::Action::Added;
    else if (action && std::strcmp(action, "remove") == 0)
        event.action = Event::Action::Removed;
    udev_device_unref(device);
    return event;
}
