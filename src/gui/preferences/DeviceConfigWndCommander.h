#pragma once

#include "Control/CommandTarget.h"

// The commander of the capture device's configuration dialog. Until the dialog exists, a
// ShowDeviceConfigCmd answers that nothing was applied. Not threaded: GUI thread only.
class DeviceConfigWndCommander : public CommandTarget {
public:
    DeviceConfigWndCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
};
