/*
 * Collects packets under a lock, so that capture threads can deliver while a test thread asks for
 * the count.
 */
#pragma once

#include "Control/AudioFrame.h"
#include "Control/CommandTarget.h"
#include "Control/VideoFrame.h"

#include <memory>
#include <mutex>
#include <vector>

// A frame receiver for the device handlers: keeps every packet handed to AddPacket, in order.
class CaptureRecordingSink : public CommandTarget {
public:
    explicit CaptureRecordingSink(CommandTarget* parent) : CommandTarget(parent, "CaptureRecordingSink") {}

    void AddPacket(Packet* packet) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The sink owns the packet from here on and deletes it at its own end.
        m_packets.emplace_back(packet);
    }
    size_t count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_packets.size();
    }
    // Neither accessor locks or checks the packet's real type; an index past the end throws.
    VideoFrame& video(size_t i) { return static_cast<VideoFrame&>(*m_packets.at(i)); }
    AudioFrame& audio(size_t i) { return static_cast<AudioFrame&>(*m_packets.at(i)); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Packet>> m_packets;
};
