#pragma once

#include "RTMP/RtmpMessageType.h"

#include <cstdint>
#include <memory>

class RtmpIoStream;

// One RTMP message: the fields of its chunk header and a body written and read by the subclass.
// Headers use the basic-header forms of the RTMP chunk stream format and the message header forms
// 0 to 3; the 24-bit timestamp field is written as given (the session keeps it below 0xFFFFFF).
//
// The message stream id is written with the 32-bit big-endian writer; the sender reverses it first
// so that it travels little-endian.
class RtmpPacketObject {
public:
    enum Kind { kBase = 0, kRaw = 255 };
    static constexpr int kMaxChunkStreamId = 65599;

    RtmpPacketObject() = default;
    virtual ~RtmpPacketObject() = default;
    RtmpPacketObject(const RtmpPacketObject&) = delete;
    RtmpPacketObject& operator=(const RtmpPacketObject&) = delete;

    virtual int read_body(RtmpIoStream*) { return 0; }
    virtual int write_body(RtmpIoStream*) { return 0; }

    // Writes the basic header and the message header; 2 when the chunk stream id has no encoding.
    int write_header(RtmpIoStream* stream);
    // Header and body with continuation bytes every chunk size, and the true body length.
    int WriteFull(RtmpIoStream* stream);
    void Copy(const RtmpPacketObject& source);

    static std::unique_ptr<RtmpPacketObject> CreateByType(int type);

    int m_header_form = 0;
    int m_first_byte = 0;
    int m_chunk_stream_id = 0;
    int m_timestamp = 0;
    int64_t m_absolute_time = 0;
    int m_length = 0;
    int m_body_offset = 0;
    uint8_t m_type = 255;
    int m_kind = kBase;
    int m_stream_id = 0;
    int m_error = 0;

protected:
    explicit RtmpPacketObject(int kind) : m_kind(kind) {}
};
