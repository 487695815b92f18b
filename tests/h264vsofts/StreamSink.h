#pragma once

#include "Control/CommandTarget.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// The end of an encoder chain in the tests: keeps a copy of every frame that reaches it, on any
// input pin and any thread, and counts the start and stop packets.
class StreamSink : public CommandTarget {
public:
    struct Frame {
        int pin = 0;
        int kind = 0;
        double time = 0;
        int64_t samplePosition = 0;
        bool key = false; // an H264IPP frame: it carries its parameter sets
        int id = 0;
        int profileId = 0;
        bool unscaled = false;
        int width = 0;
        int height = 0;
        int format = 0;
        std::vector<uint8_t> bytes;
        bool pooled = false; // the buffer came from the root's packet memory
    };

    StreamSink() : CommandTarget(nullptr, "StreamSink") {}

    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;

    std::vector<Frame> frames() const;
    std::vector<Frame> framesOn(int pin) const;
    size_t frameCount() const;
    int stops() const;
    // Waits until `condition` holds, at most `timeout`; false when it did not.
    template <typename Condition> bool waitFor(Condition condition, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return condition(*this); });
    }
    bool waitForFrames(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    bool waitForFramesOn(int pin, size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    bool waitForStops(int count, std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // For waitFor's condition, called under the lock.
    size_t frameCountLocked() const { return m_frames.size(); }
    size_t frameCountOnLocked(int pin) const;
    int stopsLocked() const { return m_stops; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Frame> m_frames;
    int m_stops = 0;
};
