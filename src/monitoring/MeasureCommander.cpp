#include "monitoring/MeasureCommander.h"

MeasureCommander::MeasureCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

MeasureCommander::~MeasureCommander() = default;

void MeasureCommander::ReceivePacket(Packet* packet, int inputPin) {
    SendPacket(packet, inputPin);
}
