#pragma once

#include "Control/CommandTarget.h"

// The commander of the audio mixer window. It has no children: a command ends here. Not threaded:
// built, used and destroyed on the GUI thread.
class AudioMixerCommander : public CommandTarget {
public:
    AudioMixerCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

    void execCommand(Command*) override {}
    void ReceivePacket(Packet* packet, int inputPin) override;
};
