#include "capture/SourceCommander.h"

#include "Control/CommandPacket.h"

namespace {

CommandPacket* copyOf(const CommandPacket& packet) {
    auto* copy = new CommandPacket(packet.code);
    copy->copyPacketHeaderFrom(packet);
    return copy;
}

} // namespace

SourceCommander::SourceCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

SourceCommander::~SourceCommander() = default;

void SourceCommander::ReceivePacket(Packet* packet, int) {
    // Ticks and sync packets drive the sources, which are not part of this commander yet.
    delete packet;
}

void SourceCommander::ReceiveCommandPacket(Packet* packet, int) {
    auto* command = static_cast<CommandPacket*>(packet);
    if (command->code == CommandPacket::Start) {
        if (takeStartHook())
            OnStartCommandPacket(packet);
    } else if (command->code == CommandPacket::Stop) {
        if (takeStopHook())
            OnStopCommandPacket();
    } else {
        delete packet;
        return;
    }
    // One packet has one owner: each branch gets its own.
    SendPacket(copyOf(*command), kVideoPin);
    SendPacket(copyOf(*command), kSecondVideoPin);
    SendPacket(packet, kAudioPin);
}
