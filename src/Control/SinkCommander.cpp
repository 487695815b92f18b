/*
 * Consumes whatever arrives and passes nothing on. Media packets are deleted on receipt; start and
 * stop packets first go through the base class's hook checks. Both receive methods own the packet
 * they are given.
 */
#include "Control/SinkCommander.h"

#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"

SinkCommander::SinkCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name, false) {
    m_commander_id = kCommanderId;
}

void SinkCommander::execCommand(Command*) {}

void SinkCommander::ReceivePacket(Packet* packet, int) {
    // A packet outside a started run is only logged; it is deleted like the others.
    if (!isStarted())
        DebugLog("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", className());
    delete packet;
}

void SinkCommander::ReceiveCommandPacket(Packet* packet, int) {
    if (packet && packet->kind == Packet::CommandPacketKind) {
        switch (static_cast<CommandPacket*>(packet)->code) {
        case CommandPacket::Start:
            DebugLog("%s:: Start Packet", name());
            // The hook sees the packet before the delete at the end, so the pointer is valid only
            // during that call.
            if (takeStartHook())
                OnStartCommandPacket(packet);
            break;
        case CommandPacket::Stop:
            DebugLog("%s:: Stop Packet", name());
            if (takeStopHook())
                OnStopCommandPacket();
            break;
        default:
            break;
        }
    }
    delete packet;
}

void SinkCommander::OnStopCommandPacket() {
    CommandTarget::OnStopCommandPacket();
}

void SinkCommander::OnStartCommandPacket(Packet* startPacket) {
    CommandTarget::OnStartCommandPacket(startPacket);
}
