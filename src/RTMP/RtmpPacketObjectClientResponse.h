#pragma once

#include "RTMP/RtmpPacketObjectRaw.h"

// RTMP message type 6: Set Peer Bandwidth, carried as raw bytes.
class RtmpPacketObjectClientResponse : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectClientResponse() : RtmpPacketObjectRaw(RtmpMessageType::PeerBandwidth) {}
};
