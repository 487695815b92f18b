#pragma once

#include "Control/CommandTarget.h"

// The commander of the colour correction window. It has no children: a command ends here. Not threaded:
// built, used and destroyed on the GUI thread.
class ColorCorrectionWindowCommander : public CommandTarget {
public:
    ColorCorrectionWindowCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

    void execCommand(Command*) override {}
    void ReceivePacket(Packet* packet, int inputPin) override;
};
