#pragma once

#include "RTMP/RtmpPacketObjectRaw.h"

// RTMP message type 2: Abort, carried as raw bytes.
class RtmpPacketObjectAbort : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectAbort() : RtmpPacketObjectRaw(RtmpMessageType::Abort) {}
};
