#pragma once

#include "Control/CommandTarget.h"

// The commander of the cropping window. It has no children: a command ends here. Not threaded:
// built, used and destroyed on the GUI thread.
class CroppingBoxCommander : public CommandTarget {
public:
    CroppingBoxCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

    void execCommand(Command*) override {}
    void ReceivePacket(Packet* packet, int inputPin) override;
};
