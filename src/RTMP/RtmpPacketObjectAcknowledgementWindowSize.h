#pragma once

#include "RTMP/RtmpPacketObject.h"

#include <cstdint>

// RTMP message type 5, Window Acknowledgement Size: the bytes between two acknowledgements; one 32-bit
// big-endian number.
class RtmpPacketObjectAcknowledgementWindowSize : public RtmpPacketObject {
public:
    explicit RtmpPacketObjectAcknowledgementWindowSize(uint32_t value = 65536)
        : RtmpPacketObject(RtmpMessageType::AckWindowSize), m_window_size(value) {}

    int read_body(RtmpIoStream* stream) override;
    int write_body(RtmpIoStream* stream) override;

    uint32_t m_window_size;
};
