#pragma once

#include "Control/RateLimitedLog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class DeviceEventSource;
class GlobalDeviceControllerContainer;

// The hot-plug thread ("capture:hotplug"): waits on the device event source, and for every
// capture node that came turns it into the container's connect notice, for every one that went
// into its disconnect notice. The audio provider's change notices wake it the same way, so that
// every notice re-lists and compares on this one thread.
//
// Threads: made, started and stopped on the owner's thread (the root's); notices run on its own.
// Events for nodes that are not capture nodes are logged and ignored.
class DeviceWatcher {
public:
    DeviceWatcher(GlobalDeviceControllerContainer& container, std::unique_ptr<DeviceEventSource> source);
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    // Opens the source and starts the thread; false (logged) when the source does not open. The
    // watcher started last receives NotifyAudioDevicesChanged.
    bool start();
    void stop();
    bool isRunning() const { return m_running.load(); }

    // Queues an audio notice for the thread (connected: a device came).
    void audioChanged(bool connected);
    // Notices handled since construction; waits at most `bound` for `count` of them (tests).
    unsigned handledNotices() const { return m_handled.load(); }
    bool waitForNotices(unsigned count, std::chrono::milliseconds bound);

private:
    void run();
    void handlePendingAudio();
    void countNotice();

    GlobalDeviceControllerContainer& m_container;
    std::unique_ptr<DeviceEventSource> m_source;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<unsigned> m_handled{0};
    std::mutex m_handledLock;
    std::condition_variable m_handledChanged;
    std::mutex m_pendingLock;
    std::deque<bool> m_pendingAudio;
    RateLimitedLog m_unknownNodeLog;
};
