#include "h264vsofts/EncoderCommander.h"

EncoderCommander::EncoderCommander(CommandTarget* parent, const char* name) : CommandTarget(parent, name) {}

EncoderCommander::~EncoderCommander() = default;

int EncoderCommander::outputFor(int inputPin) {
    switch (inputPin) {
    case kVideoIn:
        return kVideoOut;
    case kAudioIn:
        return kAudioOut;
    default:
        return -1;
    }
}

void EncoderCommander::ReceivePacket(Packet* packet, int inputPin) {
    SendPacket(packet, outputFor(inputPin));
}

void EncoderCommander::ReceiveCommandPacket(Packet* packet, int inputPin) {
    CommandTarget::ReceiveCommandPacket(packet, outputFor(inputPin));
}
