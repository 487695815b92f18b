#include "Commanders/ProcessorCommander.h"

ProcessorCommander::ProcessorCommander(CommandTarget* parent, const char* name)
    : CommandTarget(parent, name) {}

ProcessorCommander::~ProcessorCommander() = default;

int ProcessorCommander::outputFor(int inputPin) {
    switch (inputPin) {
    case kVideoIn:
        return kVideoOut;
    case kAudioIn:
        return kAudioOut;
    default:
        return -1;
    }
}

void ProcessorCommander::ReceivePacket(Packet* packet, int inputPin) {
    SendPacket(packet, outputFor(inputPin));
}

void ProcessorCommander::ReceiveCommandPacket(Packet* packet, int inputPin) {
    CommandTarget::ReceiveCommandPacket(packet, outputFor(inputPin));
}
