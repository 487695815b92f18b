#pragma once

#include "RTMP/RtmpPacketObjectRaw.h"

#include <cstdint>

// RTMP message type 3: the number of bytes received so far, 32-bit big-endian.
class RtmpPacketObjectAcknowledgement : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectAcknowledgement() : RtmpPacketObjectRaw(RtmpMessageType::Acknowledgement) {}

    int read_body(RtmpIoStream* stream) override;
    int write_body(RtmpIoStream* stream) override;

    uint32_t m_sequence_number = 0;
};
