/*
 * Turns device events and audio change notices into connect and disconnect calls on the container,
 * made one after another on a single thread. Device events come from the source's next(), while
 * audio notices are queued by audioChanged(), which interrupts that wait so the loop takes them
 * up. A process-wide pointer, guarded by its own mutex, names the watcher that audio notices go
 * to. Handled notices are counted under a further lock for waitForNotices().
 */
#include "capture/DeviceWatcher.h"

#include "Control/DebugLog.h"
#include "capture/AudioDeviceListProvider.h"
#include "capture/GlobalDeviceControllerContainer.h"
#include "platform/videocapture/DeviceEventSource.h"
#include "platform/videocapture/SimulatedCamera.h"

#include <pthread.h>

namespace {

std::mutex& watcherLock() {
    static std::mutex lock;
    return lock;
}

DeviceWatcher*& currentWatcher() {
    static DeviceWatcher* value = nullptr;
    return value;
}

// Besides the simulated node, accepts the prefix followed by digits alone: "/dev/video0" passes,
// "/dev/video" and "/dev/video1a" do not.
bool isCaptureNode(const std::string& node) {
    if (node == SimulatedCamera::kNode)
        return true;
    static const std::string prefix = "/dev/video";
    if (node.size() <= prefix.size() || node.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < node.size(); ++i) {
        if (node[i] < '0' || node[i] > '9')
            return false;
    }
    return true;
}

} // namespace

void NotifyAudioDevicesChanged(bool connected) {
    // Held through the call below, so stop(), which takes the same lock first, cannot go on to
    // tear the watcher down in the middle of audioChanged().
    std::lock_guard<std::mutex> lock(watcherLock());
    if (DeviceWatcher* watcher = currentWatcher())
        watcher->audioChanged(connected);
}

DeviceWatcher::DeviceWatcher(GlobalDeviceControllerContainer& container, std::unique_ptr<DeviceEventSource> source)
    : m_container(container), m_source(std::move(source)) {}

DeviceWatcher::~DeviceWatcher() {
    stop();
}

bool DeviceWatcher::start() {
    if (m_running.load())
        return true;
    if (!m_source || !m_source->open()) {
        DebugLog("DeviceWatcher: no device events; plugging and unplugging is not noticed");
        return false;
    }
    // Set before the thread exists, because run() tests it first and would otherwise return at
    // once.
    m_running = true;
    m_thread = std::thread([this] { run(); });
    std::lock_guard<std::mutex> lock(watcherLock());
    currentWatcher() = this;
    return true;
}

void DeviceWatcher::stop() {
    {
        std::lock_guard<std::mutex> lock(watcherLock());
        if (currentWatcher() == this)
            currentWatcher() = nullptr;
    }
    // The exchange lets one call do the teardown; a second stop(), such as the destructor's,
    // returns here.
    if (!m_running.exchange(false))
        return;
    // The flag is already false, so the woken loop ends and the join need not wait out the bound.
    // The source is closed only after the thread has stopped using it.
    m_source->interrupt();
    if (m_thread.joinable())
        m_thread.join();
    m_source->close();
}

void DeviceWatcher::audioChanged(bool connected) {
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pendingAudio.push_back(connected);
    }
    m_source->interrupt();
}

void DeviceWatcher::handlePendingAudio() {
    for (;;) {
        bool connected;
        {
            // Held just to take one entry, in order of arrival, so audioChanged() is not blocked
            // while the container handles the notice.
            std::lock_guard<std::mutex> lock(m_pendingLock);
            if (m_pendingAudio.empty())
                return;
            connected = m_pendingAudio.front();
            m_pendingAudio.pop_front();
        }
        if (connected)
            m_container.DeviceConnected();
        else
            m_container.DeviceDisconnected();
        countNotice();
    }
}

void DeviceWatcher::run() {
    pthread_setname_np(pthread_self(), "capture:hotplug");
    while (m_running.load()) {
        handlePendingAudio();
        // Bounded so that a lost wake-up only delays a notice.
        const std::optional<DeviceEventSource::Event> event = m_source->next(500);
        // No event means the wait ended without one; going round again picks up any audio notice
        // queued meanwhile.
        if (!event || !m_running.load())
            continue;
        if (!isCaptureNode(event->node)) {
            m_unknownNodeLog.log("DeviceWatcher: event for \"%s\", not a capture node, ignored", event->node);
            continue;
        }
        switch (event->action) {
        case DeviceEventSource::Event::Action::Added:
            m_container.DeviceConnected();
            break;
        case DeviceEventSource::Event::Action::Removed:
            m_container.DeviceDisconnected();
            break;
        case DeviceEventSource::Event::Action::Changed:
            // Continues the outer loop, so a change is neither passed on nor counted.
            continue;
        }
        countNotice();
    }
}

void DeviceWatcher::countNotice() {
    // The lock keeps the count from changing between a waiter's test and its sleep, where the
    // wake-up would be lost.
    std::lock_guard<std::mutex> lock(m_handledLock);
    m_handled.fetch_add(1);
    m_handledChanged.notify_all();
}

bool DeviceWatcher::waitForNotices(unsigned count, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_handledLock);
    return m_handledChanged.wait_for(lock, bound, [&] { return m_handled.load() >= count; });
}
