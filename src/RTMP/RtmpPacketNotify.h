#pragma once

#include "RTMP/RtmpPacketObjectObjects.h"

// RTMP message type 18: AMF0 data (the stream metadata), a list of AMF0 values.
class RtmpPacketNotify : public RtmpPacketObjectObjects {
public:
    RtmpPacketNotify() : RtmpPacketObjectObjects(RtmpMessageType::Notify) {}
};
