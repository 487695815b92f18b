#pragma once

#include "RTMP/RtmpPacketObject.h"

#include <cstdint>

// RTMP message type 1, Set Chunk Size: the sender's chunk size from now on; one 32-bit big-endian number.
class RtmpPacketObjectChunkSize : public RtmpPacketObject {
public:
    explicit RtmpPacketObjectChunkSize(uint32_t value = 128)
        : RtmpPacketObject(RtmpMessageType::ChunkSize), m_chunk_size(value) {}

    int read_body(RtmpIoStream* stream) override;
    int write_body(RtmpIoStream* stream) override;

    uint32_t m_chunk_size;
};
