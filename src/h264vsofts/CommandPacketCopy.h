#pragma once

#include "Control/CommandPacket.h"

// A new command packet with the code, flags, values, texts and profile of `source`, for a stage
// that sends a command packet on more than one pin. The caller owns it until it sends it.
inline CommandPacket* copyOf(const CommandPacket& source) {
    auto* copy = new CommandPacket(source.code);
    copy->waitForFrame = source.waitForFrame;
    copy->takeNewest = source.takeNewest;
    copy->reservedFlag = source.reservedFlag;
    copy->reservedInteger = source.reservedInteger;
    copy->dropFactor = source.dropFactor;
    copy->reservedIndex = source.reservedIndex;
    copy->text1 = source.text1;
    copy->text2 = source.text2;
    copy->profileId = source.profileId;
    copy->unscaled = source.unscaled;
    copy->time = source.time;
    return copy;
}
