#pragma once

#include "platform/audiodevices/AudioInputStream.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// An audio input without hardware: a sine tone in planar 32-bit float, one buffer every 10 ms of its
// own clock, paced by absolute deadlines on its own thread. Its clock can run slow (speed 0.99 delivers
// 1 % fewer samples per second of real time) and it can be unplugged, which ends the delivery with the
// error callback. Tests may replace the wait so the device runs as fast as it is read. With sync
// clicks on, the tone gives way to a click at each mark of the sync pattern. Each buffer carries the
// monotonic time of its first sample as the device's own clock places it, however late it is handed
// on.
class SimulatedToneDevice : public AudioInputStream {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        int rate = 48000;
        int channels = 2;
        double frequency = 440.0;
        double amplitude = 0.5;
        double speed = 1.0;
        int bufferFrames = 480;
        // A full-scale click at every mark of the sync pattern (Control/SyncPattern.h), on the
        // steady clock as the device's own clock maps onto it.
        bool syncClicks = false;
        // Waits until the given time; the device's pace. Real sleeping unless replaced.
        std::function<void(Clock::time_point)> waitUntil;
    };

    SimulatedToneDevice(Options options, AudioInputCallbacks callbacks);
    ~SimulatedToneDevice() override;

    bool start() override;
    void stop() override;
    std::string error() const override;

    // The device goes away: the error callback runs once on the device's thread and no buffer follows.
    void unplug() { m_unplugged = true; }

private:
    void run();
    void addClicks(int64_t beginNs, int64_t framesBefore);

    const Options m_options;
    const AudioInputCallbacks m_callbacks;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_unplugged{false};
    std::vector<float> m_planes;
    mutable std::mutex m_errorMutex;
    std::string m_error;
};
