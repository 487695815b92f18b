#include "RTMP/MuxBroadcastCommander.h"

#include "Control/Packet.h"

MuxBroadcastCommander::MuxBroadcastCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {}

MuxBroadcastCommander::~MuxBroadcastCommander() = default;

void MuxBroadcastCommander::count(int inputPin) {
    if (inputPin == kVideoIn || inputPin == kAudioIn)
        m_received[size_t(inputPin)].fetch_add(1);
}

int MuxBroadcastCommander::receivedCount(int inputPin) const {
    if (inputPin != kVideoIn && inputPin != kAudioIn)
        return 0;
    return m_received[size_t(inputPin)].load();
}

void MuxBroadcastCommander::ReceivePacket(Packet* packet, int inputPin) {
    count(inputPin);
    delete packet;
}

void MuxBroadcastCommander::ReceiveCommandPacket(Packet* packet, int inputPin) {
    count(inputPin);
    // Counted and logged by the base; its output pins lead nowhere yet, so the packet ends there.
    CommandTarget::ReceiveCommandPacket(packet, inputPin);
}
