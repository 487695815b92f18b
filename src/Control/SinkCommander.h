#pragma once

#include "Control/CommandTarget.h"

// Ends a branch of the pin graph that nothing else consumes: every media packet that reaches it is
// deleted, and start and stop packets are counted and logged but not passed on. Never threaded;
// packets arrive on the senders' threads. Commands stop here: they are neither executed nor
// forwarded.
class SinkCommander : public CommandTarget {
public:
    static constexpr int kCommanderId = 20;

    explicit SinkCommander(CommandTarget* parent, const char* name = "SinkCommander");
    ~SinkCommander() override = default;

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inputPin) override;
    void ReceiveCommandPacket(Packet* packet, int inputPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(Packet* startPacket) override;
};
