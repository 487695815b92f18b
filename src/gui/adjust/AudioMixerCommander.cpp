#include "gui/adjust/AudioMixerCommander.h"

#include "Control/Packet.h"

void AudioMixerCommander::ReceivePacket(Packet* packet, int) {
    delete packet;
}
