/*
 * Ends a packet chain in tests: it turns each data packet into a plain Frame record, counts stop
 * commands and deletes what it receives. One mutex guards the list and the counter, so packets may
 * arrive on other threads than the test's, and each change is followed by a notify for the waiting
 * methods. Nothing here resets either, so a later wait must ask for the running total.
 */
#include "StreamSink.h"

#include "Control/AudioFrame.h"
#include "Control/CommandPacket.h"
#include "Control/VideoFrame.h"

void StreamSink::ReceivePacket(Packet* packet, int inputPin) {
    Frame frame;
    frame.pin = inputPin;
    frame.kind = packet->kind;
    frame.time = packet->time;
    frame.profileId = packet->profileId;
    frame.unscaled = packet->unscaled;
    if (packet->data && packet->length)
        frame.bytes.assign(packet->data, packet->data + packet->length);
    // Has to be read while the packet still exists; data without an allocator of the packet's own
    // counts as pooled.
    frame.pooled = packet->data && !packet->ownsAllocator();
    if (auto* video = dynamic_cast<VideoFrame*>(packet)) {
        frame.key = video->format == VideoFrame::H264IPP ? video->ippWords[0] != video->ippWords[2] : video->qtKeyFrame;
        frame.id = video->id;
        frame.width = video->width;
        frame.height = video->height;
        frame.format = video->format;
    }
    // Audio has no picture size, so width carries the sample rate and height the channels, such as
    // 44100 and 2.
    if (auto* audio = dynamic_cast<AudioFrame*>(packet)) {
        frame.samplePosition = audio->samplePosition;
        frame.id = audio->id;
        frame.format = int(audio->format);
        frame.width = audio->sampleRate;
        frame.height = audio->channels;
    }
    // The record holds its own copy of the bytes by now, so the packet can go before the lock is
    // taken.
    delete packet;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(std::move(frame));
    }
    m_changed.notify_all();
}

void StreamSink::ReceiveCommandPacket(Packet* packet, int) {
    // Decided before the delete. The check of the kind comes before the cast, and a null packet is
    // simply no stop.
    const bool stop = packet && packet->kind == Packet::CommandPacketKind &&
                      static_cast<CommandPacket*>(packet)->code == CommandPacket::Stop;
    delete packet;
    if (!stop)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stops from all pins share this one count.
        ++m_stops;
    }
    m_changed.notify_all();
}

std::vector<StreamSink::Frame> StreamSink::frames() const {
    // The list is copied under the lock, so the caller can walk it while more packets arrive.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::vector<StreamSink::Frame> StreamSink::framesOn(int pin) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Frame> found;
    for (const Frame& frame : m_frames) {
        if (frame.pin == pin)
            found.push_back(frame);
    }
    return found;
}

size_t StreamSink::frameCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames.size();
}

int StreamSink::stops() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stops;
}

bool StreamSink::waitForFrames(size_t count, std::chrono::milliseconds timeout) {
    return waitFor([count](const StreamSink& sink) { return sink.frameCountLocked() >= count; }, timeout);
}

bool StreamSink::waitForStops(int count, std::chrono::milliseconds timeout) {
    return waitFor([count](const StreamSink& sink) { return sink.stopsLocked() >= count; }, timeout);
}

// Takes no lock, unlike framesOn: the caller must hold m_mutex, which one thread must not lock
// twice.
size_t StreamSink::frameCountOnLocked(int pin) const {
    size_t count = 0;
    for (const Frame& frame : m_frames)
        count += frame.pin == pin ? 1 : 0;
    return count;
}

bool StreamSink::waitForFramesOn(int pin, size_t count, std::chrono::milliseconds timeout) {
    return waitFor([pin, count](const StreamSink& sink) { return sink.frameCountOnLocked(pin) >= count; },
                   timeout);
}
