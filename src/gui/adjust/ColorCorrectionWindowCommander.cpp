#include "gui/adjust/ColorCorrectionWindowCommander.h"

#include "Control/Packet.h"

void ColorCorrectionWindowCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}
