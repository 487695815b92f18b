#pragma once

#include "RTMP/RtmpPacketObjectRaw.h"

// RTMP message type 9: Video, carried as raw bytes.
class RtmpPacketObjectVideo : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectVideo() : RtmpPacketObjectRaw(RtmpMessageType::Video) {}
};
