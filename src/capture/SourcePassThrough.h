#pragma once

#include "Control/CommandTarget.h"

// A media source in its least form: input 0 takes start, stop and ticks; start and stop travel on
// through the output pin, ticks end here, and every frame handed to AddPacket (from a device
// thread) goes out on the same pin while started.
class SourcePassThrough : public CommandTarget {
public:
    static constexpr int kOutputPin = 1;

    SourcePassThrough(CommandTarget* parent, const char* name, int outputPin = kOutputPin);

    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void AddPacket(Packet* packet) override;

protected:
    // A tick for this source; the default drops it.
    virtual void OnTick(Packet* tick);
    int outputPin() const { return m_outputPin; }

private:
    const int m_outputPin;
};
