#pragma once

#include "Control/CommandTarget.h"

// The encoders of every quality profile. Not threaded itself: packets arrive on the senders'
// threads. Input pin 0 takes video and leaves encoded on output pin 1; input pin 2 takes audio and
// leaves encoded on output pin 3. Start and stop follow the same ways. Without an encoder of a
// profile in place, the packets pass through unchanged.
class EncoderCommander : public CommandTarget {
public:
    static constexpr int kVideoIn = 0;
    static constexpr int kVideoOut = 1;
    static constexpr int kAudioIn = 2;
    static constexpr int kAudioOut = 3;

    EncoderCommander(CommandTarget* parent, const char* name);
    ~EncoderCommander() override;

    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;

private:
    // The output pin of an input pin; -1 (not connected: the packet is dropped) for others.
    static int outputFor(int inputPin);
};
