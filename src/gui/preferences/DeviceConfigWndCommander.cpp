#include "gui/preferences/DeviceConfigWndCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/Packet.h"

void DeviceConfigWndCommander::execCommand(Command* command) {
    if (command->type() == ShowDeviceConfigCmd::kTypeId) {
        logHandlerEnter(command);
        static_cast<ShowDeviceConfigCmd*>(command)->applied = false;
        logHandlerLeave(command);
    }
}

void DeviceConfigWndCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}
