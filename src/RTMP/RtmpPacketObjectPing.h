#pragma once

#include "RTMP/RtmpPacketObjectRaw.h"

// RTMP message type 4: User Control (ping requests and stream events), carried as raw bytes.
class RtmpPacketObjectPing : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectPing() : RtmpPacketObjectRaw(RtmpMessageType::UserControl) {}
};
