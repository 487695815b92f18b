#pragma once

#include "Control/Packet.h"

// A control code travelling along the pins: the frame tick of the clock, and the start and stop
// of a broadcast, which every commander counts as it passes them on.
class CommandPacket : public Packet {
public:
    enum Code : int32_t {
        NoCode = 0,
        FrameTick = 1,
        Start = 2,
        Stop = 3,
    };

    explicit CommandPacket(int32_t code = NoCode);

    int32_t code;
    bool waitForFrame = false; // tick: the camera stage may wait for a device frame
    bool takeNewest = false;   // tick: the camera stage keeps only the newest queued frame
    bool reservedFlag = false;
    int32_t reservedInteger = 0;
    double dropFactor = 0; // tick: share of camera frames to skip
    int32_t reservedIndex = -1;
};
