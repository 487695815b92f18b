#pragma once

#include "Control/CommandTarget.h"

// The health monitor on the encoded streams. Not threaded: packets arrive on the encoders'
// threads. Input pins 0 and 1 take encoded video and audio; output pins 0 and 1 pass them on
// unchanged.
class MeasureCommander : public CommandTarget {
public:
    MeasureCommander(CommandTarget* parent, const char* name);
    ~MeasureCommander() override;

    void ReceivePacket(Packet* packet, int inputPin) override;
};
