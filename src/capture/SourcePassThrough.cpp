/*
 * Swallows ticks, gives other command packets to the base class with the output pin as their pin,
 * and sends AddPacket's frames only while started.
 */
#include "capture/SourcePassThrough.h"

#include "Control/CommandPacket.h"

SourcePassThrough::SourcePassThrough(CommandTarget* parent, const char* name, int outputPin)
    : CommandTarget(parent, name), m_outputPin(outputPin) {}

void SourcePassThrough::ReceiveCommandPacket(Packet* packet, int) {
    if (!packet)
        return;
    if (static_cast<CommandPacket*>(packet)->code == CommandPacket::FrameTick) {
        OnTick(packet);
        return;
    }
    CommandTarget::ReceiveCommandPacket(packet, m_outputPin);
}

// Owns the tick, so an override has to delete it or pass it on.
void SourcePassThrough::OnTick(Packet* tick) {
    delete tick;
}

void SourcePassThrough::AddPacket(Packet* packet) {
    if (!packet)
        return;
    if (!isStarted()) {
        delete packet;
        return;
    }
    SendPacket(packet, m_outputPin);
}
