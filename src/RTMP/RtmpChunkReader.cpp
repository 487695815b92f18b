/*
 * Parses one chunk at a time from the stream's position, joins the payloads per chunk stream and
 * turns a full body into a typed message. ReadObject first works on local copies and commits them
 * to the ChunkStream only when the whole chunk is present, so after NeedMore the same bytes are
 * simply parsed again. complete() decodes the body and lets applyControl act before the message is
 * handed out. An error is sticky: once m_failed is set, ReadObject returns Error until Reset().
 */
#include "RTMP/RtmpChunkReader.h"

#include "Control/DebugLog.h"
#include "RTMP/RtmpIoStream.h"
#include "RTMP/RtmpPacketObjectAbort.h"
#include "RTMP/RtmpPacketObjectChunkSize.h"

#include <algorithm>

namespace {

// Reads n bytes, at most 4, with the most significant first: 00 01 2C gives 300.
uint32_t bigEndian(const uint8_t* p, int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Indexed by header form: time 3, length 3, type 1 and message stream id 4 make 11 bytes; form 1
// drops the stream id, form 2 also length and type, and form 3 carries nothing.
constexpr int kMessageHeaderSize[4] = {11, 7, 3, 0};

} // namespace

RtmpChunkReader::~RtmpChunkReader() = default;

void RtmpChunkReader::Reset() {
    m_streams.clear();
    m_chunk_size = 128;
    m_bytes_read = 0;
    m_open_bytes = 0;
    m_failed = false;
}

RtmpChunkReader::Result RtmpChunkReader::fail() {
    m_failed = true;
    return Result::Error;
}

// The parameter is 64 bits wide so that an out-of-range value arrives unchanged and can be
// refused. A new size applies from the next chunk on, even in the middle of another stream's
// message.
bool RtmpChunkReader::SetChunkSize(int64_t size) {
    if (size <= 0 || size > 0x7FFFFFFF) {
        DebugLog("RtmpChunkReader: Set Chunk Size %ld refused (allowed 1 to 2147483647)", long(size));
        m_failed = true;
        return false;
    }
    m_chunk_size = int(size);
    return true;
}

RtmpChunkReader::Result RtmpChunkReader::ReadObject(RtmpIoStream* stream,
                                                    std::unique_ptr<RtmpPacketObject>& message) {
    if (m_failed)
        return Result::Error;
    for (;;) {
        const uint8_t* p = stream->Buffer() + stream->Pos();
        const int available = stream->Used() - stream->Pos();
        if (available < 1)
            return Result::NeedMore;

        const int firstByte = p[0];
        const int form = firstByte >> 6;
        int id = firstByte & 0x3F;
        int n = 1;
        // Ids 2 to 63 fit in the first byte; 0 and 1 announce one or two more bytes. After 01, the
        // bytes 05 01 give 64 + 5 + 256 = 325.
        if (id == 0) {
            if (available < 2)
                return Result::NeedMore;
            id = 64 + p[1];
            n = 2;
        } else if (id == 1) {
            if (available < 3)
                return Result::NeedMore;
            id = 64 + p[1] + 256 * p[2];
            n = 3;
        }
        if (id < 2) {
            DebugLog("RtmpChunkReader: chunk stream id %d is reserved", id);
            return fail();
        }
        if (available < n + kMessageHeaderSize[form])
            return Result::NeedMore;

        auto found = m_streams.find(id);
        // Shorter headers take the missing fields from the previous chunk, so a stream must begin
        // with form 0. The seen test matters because an entry may already exist from a first chunk
        // that was still incomplete.
        if (form != 0 && (found == m_streams.end() || !found->second.seen)) {
            DebugLog("RtmpChunkReader: chunk stream %d starts with header form %d", id, form);
            return fail();
        }
        ChunkStream& cs = m_streams[id];
        const bool inProgress = !cs.body.empty() && int(cs.body.size()) < cs.length;

        const uint8_t* h = p + n;
        int timestamp = cs.timestamp;
        int length = cs.length;
        uint8_t type = cs.type;
        int messageStreamId = cs.messageStreamId;
        if (form <= 2)
            timestamp = int(bigEndian(h, 3));
        if (form <= 1) {
            length = int(bigEndian(h + 3, 3));
            type = h[6];
        }
        if (form == 0)
            messageStreamId = int(bigEndian(h + 7, 4));
        n += kMessageHeaderSize[form];

        const bool extended = form <= 2 ? timestamp == 0xFFFFFF : cs.extended;
        // 0xFFFFFF marks a time that follows in four extra bytes. A form 3 chunk repeats these
        // bytes if the stream's last header had them; they are skipped there and the stored time
        // is kept.
        if (extended) {
            if (available < n + 4)
                return Result::NeedMore;
            if (form <= 2)
                timestamp = int(bigEndian(p + n, 4) & 0x7FFFFFFF);
            n += 4;
        }

        // Between the chunks of one message only form 3 may appear; any other header on the same
        // stream is refused.
        if (inProgress && form != 3) {
            if (length != cs.length)
                DebugLog("RtmpChunkReader: chunk stream %d: message length changes from %d to %d before "
                         "its last chunk (%d bytes missing)",
                         id, cs.length, length, cs.length - int(cs.body.size()));
            else
                DebugLog(
                    "RtmpChunkReader: chunk stream %d: header form %d inside a message (%d bytes missing)",
                    id, form, cs.length - int(cs.body.size()));
            return fail();
        }
        if (length > kMaxMessageLength) {
            DebugLog("RtmpChunkReader: chunk stream %d: message length %d exceeds limit %d", id, length,
                     kMaxMessageLength);
            return fail();
        }

        const int received = inProgress ? int(cs.body.size()) : 0;
        // With chunk size 128, a message of 300 bytes arrives as 128, 128 and 44.
        const int payload = std::min(m_chunk_size, length - received);
        if (available < n + payload)
            return Result::NeedMore;

        if (m_open_bytes + payload > kMaxOpenBytes) {
            DebugLog("RtmpChunkReader: chunk stream %d: open messages would hold %ld bytes, limit %ld", id,
                     long(m_open_bytes + payload), long(kMaxOpenBytes));
            return fail();
        }

        // The whole chunk is here: commit it.
        if (!inProgress) {
            if (form == 0)
                cs.absoluteTime = timestamp;
            else
                cs.absoluteTime += timestamp;
            cs.body.clear();
        }
        cs.form = form;
        cs.timestamp = timestamp;
        cs.length = length;
        cs.type = type;
        cs.messageStreamId = messageStreamId;
        cs.extended = extended;
        cs.seen = true;
        cs.body.insert(cs.body.end(), p + n, p + n + payload);
        m_open_bytes += payload;
        stream->SetPos(stream->Pos() + n + payload);
        m_bytes_read += n + payload;

        // A message of length 0 is complete at once, with an empty body.
        if (int(cs.body.size()) == cs.length)
            return complete(id, firstByte, cs, message);
    }
}

RtmpChunkReader::Result RtmpChunkReader::complete(int chunkStreamId, int firstByte, ChunkStream& cs,
                                                  std::unique_ptr<RtmpPacketObject>& message) {
    std::unique_ptr<RtmpPacketObject> object = RtmpPacketObject::CreateByType(cs.type);
    object->m_header_form = cs.form;
    object->m_first_byte = firstByte;
    object->m_chunk_stream_id = chunkStreamId;
    object->m_timestamp = cs.timestamp;
    object->m_absolute_time = cs.absoluteTime;
    object->m_length = cs.length;
    object->m_type = cs.type;
    object->m_stream_id = cs.messageStreamId;

    RtmpIoStream body;
    // The extra byte gives an empty body a buffer too, as Initialize(0) would allocate none.
    body.Initialize(cs.length + 1);
    body.WriteBuffer(cs.body.data(), cs.length);
    // Writing moved the position to the end, so it goes back to the start; the used count then
    // bounds what read_body can take.
    body.SetPos(0);
    body.SetUsed(cs.length);
    m_open_bytes -= cs.length;
    std::vector<uint8_t>().swap(cs.body); // a large message leaves no large buffer behind
    const int result = object->read_body(&body);
    if (result || body.Error()) {
        DebugLog("RtmpChunkReader: chunk stream %d: body of message type %d (%d bytes) cannot be read (%d)",
                 chunkStreamId, int(cs.type), cs.length, result);
        return fail();
    }
    if (!applyControl(*object))
        return fail();
    // Set only after decoding and control handling succeed, so on an error the caller's pointer is
    // unchanged.
    message = std::move(object);
    return Result::Message;
}

// Set Chunk Size and Abort change how the next chunks are read, so they act here, before any
// further chunk is taken.
bool RtmpChunkReader::applyControl(const RtmpPacketObject& message) {
    if (message.m_type == RtmpMessageType::ChunkSize) {
        if (message.m_length < 4) {
            DebugLog("RtmpChunkReader: Set Chunk Size with %d body bytes", message.m_length);
            return false;
        }
        return SetChunkSize(static_cast<const RtmpPacketObjectChunkSize&>(message).m_chunk_size);
    }
    if (message.m_type == RtmpMessageType::Abort) {
        const auto& abort = static_cast<const RtmpPacketObjectAbort&>(message);
        // A shorter body or an unknown id is ignored. Only the partial body goes; the stream's
        // header fields stay, so its next chunk can still use a short header and starts a new
        // message.
        if (abort.BodySize() >= 4) {
            const int id = int(bigEndian(abort.Body(), 4));
            auto found = m_streams.find(id);
            if (found != m_streams.end()) {
                m_open_bytes -= int64_t(found->second.body.size());
                std::vector<uint8_t>().swap(found->second.body);
            }
        }
    }
    return true;
}
