#pragma once

#include "Control/Mutex.h"
#include "Control/RateLimitedLog.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class Packet;

// The start gating and rebasing of the source fan-out. At a start every video source the
// broadcasting mode names is awaited; the frame that completes the set becomes time 0 of the
// broadcast. Until then video is dropped and audio is held back (at most kPendingLimitMs of it,
// oldest dropped). After it every time stamp is rebased to time 0, and what ends before 0 or comes
// older than the last one of its source is dropped.
//
// Input pins name the producer: 0 the desktop, 1 the camera, 2 the audio; sync packets may come on
// any. Output pins: 3 desktop frames and sync packets, 4 camera frames, 5 audio frames.
//
// Threads: packets arrive on the clock thread, the broadcasting mode on the GUI thread; one short
// lock per packet keeps them apart. The send function is called under that lock.
class SourceStartGate {
public:
    static constexpr int kSourceIds = 64;
    static constexpr int kDesktopSourceId = 31;
    static constexpr double kPendingLimitMs = 10000.0;
    static constexpr int kDesktopOut = 3;
    static constexpr int kCameraOut = 4;
    static constexpr int kAudioOut = 5;

    using Send = std::function<void(Packet* packet, int outputPin)>;

    explicit SourceStartGate(Send send);
    ~SourceStartGate();
    SourceStartGate(const SourceStartGate&) = delete;
    SourceStartGate& operator=(const SourceStartGate&) = delete;

    // A new broadcast: gating again, nothing awaited, no time seen, nothing pending.
    void reset();
    // Chooses the awaited video sources: 0 the desktop, 1 the cameras 0 .. cameraCount - 1, any other
    // mode both. Ignored once time 0 is fixed.
    void await(int broadcastingMode, int cameraCount);
    // Takes the packet: passed on rebased, held back or deleted.
    void receive(Packet* packet, int inputPin);
    // Fixes time 0 at `now` without waiting for any source; what is held back is sent rebased.
    void startAt(double now);
    // Deletes what is held back.
    void clearPending();

    // Program time of time 0; negative while gating.
    double startTime() const;
    size_t pendingCount() const;
    // The video source ids still awaited; empty once time 0 is fixed.
    std::vector<int> awaitedIds() const;

    // Milliseconds of sound in an audio frame; 0 (logged once) for an impossible format.
    static double audioDuration(const Packet& packet);

private:
    void complete(Packet* frame, int inputPin, double at);
    void rebase(Packet* packet, int inputPin);
    void holdBack(Packet* packet);
    static int clampedId(int id, bool logInvalid);

    Send m_send;
    mutable Mutex m_lock;
    double m_startTime = -1.0;
    bool m_modeGiven = false;
    bool m_ready[kSourceIds];
    double m_lastVideoTime[kSourceIds];
    double m_lastAudioTime[kSourceIds];
    std::deque<std::unique_ptr<Packet>> m_pending;
    double m_pendingMs = 0;
};
