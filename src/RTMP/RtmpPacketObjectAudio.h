#pragma once

#include "RTMP/RtmpPacketObjectRaw.h"

// RTMP message type 8: Audio, carried as raw bytes.
class RtmpPacketObjectAudio : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectAudio() : RtmpPacketObjectRaw(RtmpMessageType::Audio) {}
};
