#pragma once

#include "Control/CommandTarget.h"

// The video processing chain between the sources and the encoders. Not threaded: packets arrive
// on the senders' threads. Input pin 0 takes video and leaves on output pin 1; input pin 3 takes
// audio and leaves on output pin 4. Start and stop follow the same ways.
class ProcessorCommander : public CommandTarget {
public:
    static constexpr int kVideoIn = 0;
    static constexpr int kVideoOut = 1;
    static constexpr int kAudioIn = 3;
    static constexpr int kAudioOut = 4;

    ProcessorCommander(CommandTarget* parent, const char* name);
    ~ProcessorCommander() override;

    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;

private:
    // The output pin of an input pin; -1 (not connected: the packet is dropped) for others.
    static int outputFor(int inputPin);
};
