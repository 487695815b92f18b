#pragma once

#include "Control/CommandTarget.h"
#include "Control/PacketQueue.h"
#include "Control/RateLimitedLog.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class Command;
class Packet;

// Puts the encoded video (input 0) and audio (input 1) of one quality profile into one time-ordered
// sequence: packets wait until the other stream shows which comes next, and the earlier leaves
// first (audio on a tie). A picture waiting for sound leaves as soon as the sound sent last reaches
// past it: the next sound frame starts where that one ends (its time plus the shortest step between
// two sound frames so far, so a gap in the sound never stretches it), so nothing can come before the
// picture any more. Without that the picture waited one sound frame longer than needed, 23 ms at
// 44.1 kHz but 46 ms at 22.05 kHz, so renditions of one broadcast whose sound differs in rate landed
// the same picture at the server a frame or more apart. Packets stamped at or after the stop time
// point are cut. While
// interleaving it reports its two queue sizes to the GUI thread on every packet whose sequence
// number is a multiple of 7.
//
// The wait is bounded: when one queue spans more than the bound (newest minus oldest) while the
// other stream sends nothing, its oldest packets leave until the span is within the bound; packets
// of the silent stream that come back stamped before what has left go out at once.
//
// Threads: packets, start and stop arrive on the chain's queue thread, which also runs everything
// downstream; the stop time point is set from whatever thread runs the command tree.
class AudioVideoMuxerCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 2;
    static constexpr double kDefaultWaitBoundMs = 1000.0;

    AudioVideoMuxerCommander(CommandTarget* parent, const char* name);
    ~AudioVideoMuxerCommander() override;

    void initialize() override;
    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

    // How long one stream may wait for the other, in milliseconds of packet time.
    void setWaitBound(double ms) { m_waitBoundMs = ms; }
    void FreeBuffers();

private:
    void drain();
    void releaseOverBound();
    // Sends on `pin`, keeping the time of the last sound frame and the shortest step between two.
    void send(Packet* packet, int pin);
    void notifyQueueSizes(int video, int audio);

    PacketQueue m_videoQueue;
    PacketQueue m_audioQueue;
    std::mutex m_queueLock;
    bool m_interleaving = false;
    std::atomic<double> m_stopTime{0};
    std::atomic<bool> m_stopTimeSet{false};
    int32_t m_profileId = 1;
    double m_waitBoundMs = kDefaultWaitBoundMs;
    // The latest time released past the bound, per stream (0 video, 1 audio); -1 when none.
    double m_releasedPastBound[2] = {-1, -1};
    int m_stalledPin = -1; // the stream going out alone, logged once per stall
    bool m_audioSent = false;
    double m_lastAudioTime = 0;
    double m_audioStep = 0; // 0 until two sound frames have gone
    RateLimitedLog m_stallLog{0};
};
