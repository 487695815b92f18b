#pragma once

#include "Control/CommandCatalogue.h"
#include "Control/CommandPacket.h"
#include "Control/CommandTarget.h"

#include <atomic>

// The camera stage of the preferences' audio test graph: passes every packet of input 2 on at
// output 1, as the camera commander does with the clock's ticks, and counts the ticks.
class PassingCamera : public CommandTarget {
public:
    explicit PassingCamera(CommandTarget* root) : CommandTarget(root, "CameraCommander") {}
    void execCommand(Command* command) override {
        if (auto* find = dynamic_cast<FindCameraSourceCommanderCmd*>(command))
            find->cameraCommander = this;
        CommandTarget::execCommand(command);
    }
    void ReceivePacket(Packet* packet, int) override { SendPacket(packet, 1); }
    void ReceiveCommandPacket(Packet* packet, int) override {
        if (static_cast<CommandPacket*>(packet)->code == CommandPacket::FrameTick)
            ++ticks;
        CommandTarget::ReceiveCommandPacket(packet, 1);
    }
    std::atomic<int> ticks{0};
};
