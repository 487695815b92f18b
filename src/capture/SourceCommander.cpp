#include "capture/SourceCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/DebugLog.h"

namespace {

CommandPacket* copyOf(const CommandPacket& packet) {
    auto* copy = new CommandPacket(packet.code);
    copy->copyPacketHeaderFrom(packet);
    return copy;
}

} // namespace

SourceCommander::SourceCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name),
      m_gate([this](Packet* packet, int outputPin) { SendPacket(packet, outputPin); }) {}

SourceCommander::~SourceCommander() = default;

void SourceCommander::execCommand(Command* command) {
    if (command && command->type() == BroadcastingModeCmd::kTypeId) {
        logHandlerEnter(command);
        m_gate.await(static_cast<BroadcastingModeCmd*>(command)->BroadcastingMode, 1);
        logHandlerLeave(command);
    }
    CommandTarget::execCommand(command);
}

void SourceCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    if (!isStarted()) {
        m_invalidCallLog.log("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)",
                             className());
        delete packet;
        return;
    }
    m_gate.receive(packet, inputPin);
}

void SourceCommander::OnStartCommandPacket(Packet* startPacket) {
    DebugLog("SourceCommander::OnStartCommandPacket");
    m_gate.reset();
    CommandTarget::OnStartCommandPacket(startPacket);
}

void SourceCommander::OnStopCommandPacket() {
    DebugLog("SourceCommander::OnStopCommandPacket() enter");
    m_gate.clearPending();
    DebugLog("SourceCommander::OnStopCommandPacket() leave");
    CommandTarget::OnStopCommandPacket();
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
