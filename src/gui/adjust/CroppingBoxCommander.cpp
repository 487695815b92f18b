#include "gui/adjust/CroppingBoxCommander.h"

#include "Control/Packet.h"

void CroppingBoxCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}
