#pragma once

#include "Control/CommandTarget.h"
#include "support/media/MediaClip.h"

#include <atomic>
#include <functional>
#include <memory>

// The end of a recorder's chain in the tests: counts what was handed on, per pin, and deletes it.
class PassedPackets : public CommandTarget {
public:
    explicit PassedPackets(CommandTarget* parent) : CommandTarget(parent, "PassedPackets") {}
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    int video() const { return m_video.load(); }
    int audio() const { return m_audio.load(); }

private:
    std::atomic<int> m_video{0};
    std::atomic<int> m_audio{0};
};

// Drives a recorder as an output chain does: a start packet, the clip's frames as encoded packets
// in time order (video on pin 0, audio on pin 1, with the profile id), a stop packet.
class RecorderFeed {
public:
    // `recorder` gets its outputs connected to `passed`.
    RecorderFeed(CommandTarget& recorder, PassedPackets& passed);

    void start();
    void stop();
    // Sends the clip's frames whose times lie in [fromMs, toMs), offset by `shiftMs`. `beforeVideo`
    // runs before each video frame with its index in the clip.
    void feed(const testmedia::MediaClip& clip, double fromMs = 0, double toMs = 1e12, double shiftMs = 0);
    std::function<void(size_t)> beforeVideo;
    // Runs right after the recorder took the video frame.
    std::function<void(size_t)> afterVideo;
    bool sendVideo = true;
    bool sendAudio = true;
    // Audio goes this many ms ahead of the video it belongs with, as when the video is late and
    // the muxer lets the audio out alone.
    double audioLeadMs = 0;
    // How late the video frame of a time (ms) comes, on top of audioLeadMs: it goes out once the
    // audio has reached its time plus this. Frames must still go out in their order.
    std::function<double(double)> videoLateMs;
    // How late the audio frame of a time comes: it goes out once the video has passed its time
    // plus this.
    std::function<double(double)> audioLateMs;

    int sentVideo() const { return m_sentVideo; }
    int sentAudio() const { return m_sentAudio; }

private:
    CommandTarget& m_recorder;
    int m_sentVideo = 0;
    int m_sentAudio = 0;
};
