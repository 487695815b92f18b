#pragma once

#include "Control/CommandTarget.h"

#include <atomic>
#include <functional>
#include <memory>

class AudioPlayBase;

// Lets the user hear the mix of the settings audio test: every packet on an input pin goes out on the
// output pin of the same number, and while playback is on each audio frame is also played through
// the platform player, made at the first frame to be played. A player that fails to start is tried
// again at the next frame, at most once a second, so an absent sound server costs no more than that.
// "preview_audio" sets playback at each start; AudioPreviewSetCmd switches it, and the player follows
// at the next audio frame.
//
// Threads: packets, start and stop arrive on the thread that drives the test graph, the only one that
// makes, uses and destroys the player; AudioPreviewSetCmd runs on the GUI thread and only writes the
// flag.
class PreviewAudioCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 12;
    static constexpr double kRetryIntervalMs = 1000.0;

    PreviewAudioCommander(CommandTarget* parent, const char* name);
    ~PreviewAudioCommander() override;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;
    void Clear();

    // Program milliseconds for the retry pace; tests put their own clock here.
    void setTimeSource(std::function<double()> now) { m_now = std::move(now); }
    bool isPlaybackOn() const { return m_playback.load(); }
    bool hasPlayer() const { return m_player != nullptr; }

private:
    void play(Packet& frame);

    // The packet thread's.
    std::unique_ptr<AudioPlayBase> m_player;
    int m_channels = 0;
    int m_sampleRate = 0;
    double m_lastFailedCreate = 0;
    bool m_createFailed = false;
    std::function<double()> m_now;

    std::atomic<bool> m_playback{true};
};
