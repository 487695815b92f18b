#include "capture/FrameGrabberCommander.h"

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/Packet.h"
#include "Control/RootServices.h"

#include <memory>

FrameGrabberCommander::FrameGrabberCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name, true) {}

FrameGrabberCommander::~FrameGrabberCommander() {
    // The worker calls this object's handlers: it ends while they still exist.
    if (m_thread.isRunning())
        TerminateThread(false);
}

void FrameGrabberCommander::ReceivePacket(Packet* packet, int inputPin) {
    if (!packet)
        return;
    // The worker hands every queued packet here; control packets take the counting path.
    if (packet->kind == Packet::CommandPacketKind) {
        ReceiveCommandPacketTarget(packet, inputPin);
        return;
    }
    delete packet;
}

void FrameGrabberCommander::ReceiveCommandPacket(Packet* packet, int inputPin) {
    const int32_t code = static_cast<CommandPacket*>(packet)->code;
    RootServices* root = RootServices::of(this);
    if (code == CommandPacket::Stop && root) {
        StopBroadcastBreakSourceCmd breakSource;
        RootServices::topOf(this)->execCommand(&breakSource);
    }
    CommandTarget::ReceiveCommandPacket(packet, inputPin);
    if (!root)
        return;
    if (code == CommandPacket::Start)
        root->execCommandInQtThread(std::make_unique<StartBroadcastFinishedCmd>());
    else if (code == CommandPacket::Stop)
        root->execCommandInQtThread(std::make_unique<StopBroadcastFinishedCmd>());
}
