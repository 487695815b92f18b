/*
 * Writes an RTMP message to the output buffer and builds the right message object for a received
 * type. WriteFull runs write_header twice around the virtual write_body: the first pass reserves
 * the header's bytes, the body then shows its true length, and the second pass overwrites the
 * header with that length. This works because the header's size depends on the form and the chunk
 * stream id alone, which both passes share. CreateByType serves the reading side, where the caller
 * fills the header fields and calls read_body on the object it gets.
 */
#include "RTMP/RtmpPacketObject.h"

#include "RTMP/RtmpIoStream.h"
#include "RTMP/RtmpPacketNotify.h"
#include "RTMP/RtmpPacketObjectAbort.h"
#include "RTMP/RtmpPacketObjectAcknowledgement.h"
#include "RTMP/RtmpPacketObjectAcknowledgementWindowSize.h"
#include "RTMP/RtmpPacketObjectAudio.h"
#include "RTMP/RtmpPacketObjectChunkSize.h"
#include "RTMP/RtmpPacketObjectClientResponse.h"
#include "RTMP/RtmpPacketObjectObjects.h"
#include "RTMP/RtmpPacketObjectPing.h"
#include "RTMP/RtmpPacketObjectVideo.h"
#include "RTMP/RtmpPacketSharedObjects.h"

// Results are 0 for success, 1 for a failed write and 2 for an id with no encoding. Each || chain
// stops at the first write that fails, so later fields are not attempted.
int RtmpPacketObject::write_header(RtmpIoStream* stream) {
    const int form = (m_header_form & 3) << 6;
    const int id = m_chunk_stream_id;
    int result = 0;
    // The low six bits hold the id itself here; form 1 with id 3 gives 0x43. The values 0 and 1 in
    // those bits announce the two longer encodings, which is why ids start at 2.
    if (id >= 2 && id <= 63) {
        result = stream->WriteByte(uint8_t(form | id));
    } else if (id >= 64 && id <= 319) {
        result = stream->WriteByte(uint8_t(form)) || stream->WriteByte(uint8_t(id - 64));
    } else if (id >= 320 && id <= kMaxChunkStreamId) {
        // The low byte goes first, unlike the big-endian fields after it. Id 1000 leaves 936, or
        // 0x3A8, so the bytes after the form byte are 0xA8 and 0x03.
        const int rest = id - 64;
        result = stream->WriteByte(uint8_t(form | 1)) || stream->WriteByte(uint8_t(rest & 0xFF)) ||
                 stream->WriteByte(uint8_t(rest >> 8));
    } else {
        m_error = 2;
        return 2;
    }
    if (result)
        return 1;
    // Higher forms leave out more fields, which the receiver takes over from the previous header
    // on the same chunk stream; form 3 writes nothing beyond the basic header.
    switch (m_header_form) {
    case 0:
        result = stream->WriteFlashInt3(m_timestamp & 0xFFFFFF) || stream->WriteFlashInt3(m_length) ||
                 stream->WriteByte(m_type) || stream->WriteFlashInt4(uint32_t(m_stream_id));
        break;
    case 1:
        result = stream->WriteFlashInt3(m_timestamp & 0xFFFFFF) || stream->WriteFlashInt3(m_length) ||
                 stream->WriteByte(m_type);
        break;
    case 2:
        result = stream->WriteFlashInt3(m_timestamp & 0xFFFFFF);
        break;
    default:
        break;
    }
    m_body_offset = stream->Pos();
    return result ? 1 : 0;
}

int RtmpPacketObject::WriteFull(RtmpIoStream* stream) {
    stream->StartCheckByte();
    // A continuation chunk starts with form 3 and the same id, so id 4 gives 0xC4.
    stream->SetCheckByteCode(uint8_t(0xC0 | (m_chunk_stream_id & 0xFF)));
    const int headerStart = stream->Pos();
    // The mode is off during the header, so that no continuation byte lands inside it and its
    // bytes do not count towards the first chunk.
    stream->StopCheckByte();
    if (const int result = write_header(stream))
        return result;
    const int bodyStart = stream->Pos();
    stream->StartCheckByte();
    if (const int result = write_body(stream)) {
        stream->StopCheckByte();
        return result;
    }
    const int bodyEnd = stream->Pos();
    if (stream->CheckedBytes() > 0 && m_chunk_stream_id > 63) {
        // The one-byte continuation header only exists for chunk streams 2 to 63.
        stream->StopCheckByte();
        m_error = 2;
        return 2;
    }
    // Continuation bytes are framing and must stay out of the length field. With a chunk size of
    // 128, a 300-byte body gets two of them, so 302 bytes written give a length of 300.
    m_length = bodyEnd - bodyStart - stream->CheckedBytes();
    stream->StopCheckByte();
    stream->SetPos(headerStart);
    const int result = write_header(stream);
    // Back to the end of the body, so that the next write follows this message instead of
    // overwriting it.
    stream->SetPos(bodyEnd);
    return result;
}

// Takes over the header fields and the error, but not the body or m_kind, which stays tied to the
// object's own class.
void RtmpPacketObject::Copy(const RtmpPacketObject& source) {
    m_header_form = source.m_header_form;
    m_chunk_stream_id = source.m_chunk_stream_id;
    m_timestamp = source.m_timestamp;
    m_length = source.m_length;
    m_body_offset = source.m_body_offset;
    m_type = source.m_type;
    m_stream_id = source.m_stream_id;
    m_error = source.m_error;
}

// The result is never null: a type without a case, LeadingZeroCommand among them, becomes a raw
// message.
std::unique_ptr<RtmpPacketObject> RtmpPacketObject::CreateByType(int type) {
    std::unique_ptr<RtmpPacketObject> message;
    switch (type) {
    case RtmpMessageType::ChunkSize:
        message = std::make_unique<RtmpPacketObjectChunkSize>();
        break;
    case RtmpMessageType::Abort:
        message = std::make_unique<RtmpPacketObjectAbort>();
        break;
    case RtmpMessageType::Acknowledgement:
        message = std::make_unique<RtmpPacketObjectAcknowledgement>();
        break;
    case RtmpMessageType::UserControl:
        message = std::make_unique<RtmpPacketObjectPing>();
        break;
    case RtmpMessageType::AckWindowSize:
        message = std::make_unique<RtmpPacketObjectAcknowledgementWindowSize>();
        break;
    case RtmpMessageType::PeerBandwidth:
        message = std::make_unique<RtmpPacketObjectClientResponse>();
        break;
    case RtmpMessageType::Audio:
        message = std::make_unique<RtmpPacketObjectAudio>();
        break;
    case RtmpMessageType::Video:
        message = std::make_unique<RtmpPacketObjectVideo>();
        break;
    case RtmpMessageType::Notify:
        message = std::make_unique<RtmpPacketNotify>();
        break;
    case RtmpMessageType::SharedObject:
        message = std::make_unique<RtmpPacketSharedObjects>();
        break;
    case RtmpMessageType::Command:
        message = std::make_unique<RtmpPacketObjectObjects>();
        break;
    default:
        message = std::make_unique<RtmpPacketObjectRaw>();
        break;
    }
    // Several of these constructors set m_kind alone and leave m_type at 255, so the wire type is
    // stored here.
    message->m_type = uint8_t(type);
    return message;
}
