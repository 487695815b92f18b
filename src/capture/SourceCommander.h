#pragma once

#include "Control/CommandTarget.h"
#include "Control/RateLimitedLog.h"
#include "capture/SourceStartGate.h"

// The fan-out from the frame clock to the video and audio sources. Not threaded: packets arrive on
// the clock's thread. Input pin 9 takes the ticks and sync packets; output pins 3 and 4 send video,
// output pin 5 sends audio. Start and stop go out on all three, so every branch behind it counts
// them.
class SourceCommander : public CommandTarget {
public:
    static constexpr int kClockPin = 9;
    static constexpr int kVideoPin = 3;
    static constexpr int kSecondVideoPin = 4;
    static constexpr int kAudioPin = 5;

    SourceCommander(CommandTarget* parent, const char* name);
    ~SourceCommander() override;

    void execCommand(Command* command) override;
    // Media and sync packets: held back until the awaited sources have shown a first frame, then
    // rebased to it.
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStartCommandPacket(Packet* startPacket) override;
    void OnStopCommandPacket() override;

private:
    SourceStartGate m_gate;
    RateLimitedLog m_invalidCallLog;
};
