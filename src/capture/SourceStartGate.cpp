/*
 * Finds time 0 of a broadcast and shifts every later packet to it. reset() opens a new round,
 * await() marks the video ids to wait for, and receive() drops pictures and queues sound until the
 * last awaited id has shown a frame. complete() then fixes time 0 and sends the queue and that
 * frame through rebase(), where all later media goes directly. The private complete, rebase and
 * holdBack expect the caller to hold m_lock.
 */
#include "capture/SourceStartGate.h"

#include "Control/AudioFrame.h"
#include "Control/DebugLog.h"
#include "Control/Packet.h"
#include "Control/SystemTime.h"
#include "Control/VideoFrame.h"

#include <algorithm>
#include <mutex>

namespace {

// Bits per sample of a PCM layout; 0 for none.
int bitsOf(SampleFormat format) {
    switch (format) {
    case SampleFormat::Unsigned8:
    case SampleFormat::Signed8:
        return 8;
    case SampleFormat::Int16Le:
    case SampleFormat::Int16Be:
        return 16;
    case SampleFormat::Int24Le:
    case SampleFormat::Int24Be:
        return 24;
    case SampleFormat::Int32Le:
    case SampleFormat::Int32Be:
    case SampleFormat::Float32Le:
    case SampleFormat::Float32Be:
        return 32;
    default:
        return 0;
    }
}

RateLimitedLog s_invalidId;
RateLimitedLog s_negativeFlow;
RateLimitedLog s_noDuration;

} // namespace

// The three arrays have no initial values in the class, so reset() must fill them before first
// use.
SourceStartGate::SourceStartGate(Send send) : m_send(std::move(send)) {
    reset();
}

SourceStartGate::~SourceStartGate() = default;

void SourceStartGate::reset() {
    std::lock_guard<Mutex> lock(m_lock);
    m_startTime = -1.0;
    m_modeGiven = false;
    // True means not awaited. The -100 below lies under any kept picture's time, which is 0 or
    // more, and under sound that starts slightly early, say at -20.
    std::fill(std::begin(m_ready), std::end(m_ready), true);
    std::fill(std::begin(m_lastVideoTime), std::end(m_lastVideoTime), -100.0);
    std::fill(std::begin(m_lastAudioTime), std::end(m_lastAudioTime), -100.0);
    m_pending.clear();
    m_pendingMs = 0;
}

void SourceStartGate::await(int broadcastingMode, int cameraCount) {
    std::lock_guard<Mutex> lock(m_lock);
    if (m_startTime >= 0)
        return;
    m_modeGiven = true;
    // The clamp keeps the fill below inside the 64 entries.
    const int cameras = std::clamp(cameraCount, 0, kSourceIds);
    if (broadcastingMode != 1)
        m_ready[kDesktopSourceId] = false;
    if (broadcastingMode != 0)
        std::fill(m_ready, m_ready + cameras, false);
}

void SourceStartGate::startAt(double now) {
    std::lock_guard<Mutex> lock(m_lock);
    m_modeGiven = true;
    std::fill(std::begin(m_ready), std::end(m_ready), true);
    m_startTime = now;
    std::deque<std::unique_ptr<Packet>> pending;
    // The queue is emptied before anything is sent. It never holds pictures, so its packets go to
    // rebase as if from the audio pin 2.
    pending.swap(m_pending);
    m_pendingMs = 0;
    for (std::unique_ptr<Packet>& held : pending)
        rebase(held.release(), 2);
}

void SourceStartGate::clearPending() {
    std::lock_guard<Mutex> lock(m_lock);
    m_pending.clear();
    m_pendingMs = 0;
}

double SourceStartGate::startTime() const {
    std::lock_guard<Mutex> lock(m_lock);
    return m_startTime;
}

size_t SourceStartGate::pendingCount() const {
    std::lock_guard<Mutex> lock(m_lock);
    return m_pending.size();
}

std::vector<int> SourceStartGate::awaitedIds() const {
    std::lock_guard<Mutex> lock(m_lock);
    std::vector<int> ids;
    if (m_startTime >= 0)
        return ids;
    for (int id = 0; id < kSourceIds; ++id) {
        if (!m_ready[id])
            ids.push_back(id);
    }
    return ids;
}

// Makes any id a valid array index: 70 becomes 63 and -1 becomes 0. Such frames then share the
// time order of that id.
int SourceStartGate::clampedId(int id, bool logInvalid) {
    if (id >= 0 && id < kSourceIds)
        return id;
    if (logInvalid)
        s_invalidId.log("SourceCommander:: Frame with invalid ID detected (%d)", id);
    return std::clamp(id, 0, kSourceIds - 1);
}

// The packet must be an audio frame. Two channels of 16 bits at 48000 Hz make 192000 bytes a
// second, so a length of 3840 is 20 ms. The cast comes first so that the product is computed in 64
// bits, and negative counts are taken as 0.
double SourceStartGate::audioDuration(const Packet& packet) {
    const auto& audio = static_cast<const AudioFrame&>(packet);
    const long long byteRate = (long long)std::max(0, audio.channels) * std::max(0, audio.sampleRate) *
                               bitsOf(audio.sampleFormat) / 8;
    if (byteRate <= 0) {
        s_noDuration.log("SourceCommander:: audio frame without a byte rate (%d channels, %d Hz, format %d)",
                         audio.channels, audio.sampleRate, int(audio.sampleFormat));
        return 0;
    }
    return double(audio.length) * 1000.0 / double(byteRate);
}

void SourceStartGate::receive(Packet* packet, int inputPin) {
    if (!packet)
        return;
    // From here each early return deletes the packet.
    std::unique_ptr<Packet> owned(packet);
    std::lock_guard<Mutex> lock(m_lock);
    // Sync packets are not queued: before time 0 they are deleted.
    if (packet->kind == Packet::SyncPacketKind) {
        if (m_startTime < 0)
            return;
        packet->time -= m_startTime;
        m_send(owned.release(), kDesktopOut);
        return;
    }
    if (m_startTime >= 0) {
        rebase(owned.release(), inputPin);
        return;
    }
    if (packet->kind != Packet::VideoFrameKind) {
        holdBack(owned.release());
        return;
    }
    const int id = clampedId(static_cast<VideoFrame*>(packet)->sourceId, true);
    if (!m_modeGiven) {
        // Nobody said what to wait for: the first picture starts the broadcast.
        DebugLog(
            "SourceCommander:: no broadcasting mode before the first frame, device %d starts the broadcast",
            id);
        // release() gives up ownership but leaves the object alive, so packet->time is valid in
        // whichever order the arguments are evaluated.
        complete(owned.release(), inputPin, packet->time);
        return;
    }
    // Pictures of a source that is ready or not awaited are dropped during the wait. With ids 0
    // and 31 awaited, 31 at 4000 only sets its flag; 0 at 4050 completes the set and makes 4050
    // time 0.
    if (m_ready[id])
        return;
    DebugLog("SourceCommander:: Device %d Ready (%.2f)", id, packet->time);
    m_ready[id] = true;
    if (std::find(std::begin(m_ready), std::end(m_ready), false) != std::end(m_ready))
        return;
    complete(owned.release(), inputPin, packet->time);
}

// The start time is set first because rebase subtracts it. Held sound goes out before the frame,
// which itself gets time 0.
void SourceStartGate::complete(Packet* frame, int inputPin, double at) {
    m_startTime = at;
    DebugLog("SourceCommander:: StartBroadcastingTime %.2fms At %.2f", m_startTime, GetSystemTimeMillisec());
    DebugLog("SourceCommander:: Send buffered %d frames", int(m_pending.size()));
    std::deque<std::unique_ptr<Packet>> pending;
    pending.swap(m_pending);
    m_pendingMs = 0;
    for (std::unique_ptr<Packet>& held : pending)
        rebase(held.release(), 2);
    rebase(frame, inputPin);
}

void SourceStartGate::holdBack(Packet* packet) {
    const double duration = packet->kind == Packet::AudioFrameKind ? audioDuration(*packet) : 0;
    m_pending.emplace_back(packet);
    m_pendingMs += duration;
    // A source that never comes must not let the sound pile up: keep the newest ten seconds.
    while (m_pendingMs > kPendingLimitMs && m_pending.size() > 1) {
        const Packet& oldest = *m_pending.front();
        m_pendingMs -= oldest.kind == Packet::AudioFrameKind ? audioDuration(oldest) : 0;
        m_pending.pop_front();
    }
}

// Needs a fixed time 0. Sound is judged by its end: 20 ms starting at -10 still reach past 0 and
// are kept, while a picture at -10 is dropped.
void SourceStartGate::rebase(Packet* packet, int inputPin) {
    std::unique_ptr<Packet> owned(packet);
    packet->time -= m_startTime;
    if (packet->kind == Packet::AudioFrameKind) {
        if (packet->time + audioDuration(*packet) < 0)
            return;
    } else if (packet->time < 0) {
        return;
    }
    if (packet->kind == Packet::VideoFrameKind && (inputPin == 0 || inputPin == 1)) {
        const int id = clampedId(static_cast<VideoFrame*>(packet)->sourceId, true);
        // Equal times pass, and a dropped picture leaves the last time unchanged.
        if (m_lastVideoTime[id] > packet->time) {
            s_negativeFlow.log(
                "SourceCommander:: Negative frame timestamp flow detected Id(%d) (%.2fms)<(%.2fms) ", id,
                packet->time, m_lastVideoTime[id]);
            return;
        }
        m_lastVideoTime[id] = packet->time;
        m_send(owned.release(), inputPin == 0 ? kDesktopOut : kCameraOut);
        return;
    }
    if (packet->kind == Packet::AudioFrameKind && inputPin == 2) {
        const int id = clampedId(static_cast<AudioFrame*>(packet)->sourceId, false);
        if (m_lastAudioTime[id] > packet->time)
            return;
        m_lastAudioTime[id] = packet->time;
        m_send(owned.release(), kAudioOut);
        return;
    }
    // Reached when kind and input pin do not match, such as a picture on pin 2; the packet is
    // deleted on return.
    DebugLog("SourceCommander:: Invalid packet");
}
