#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class RtmpIoStream;
class RtmpPacketObject;

// The receiving side of the chunk stream format: one demultiplexer per connection that takes
// whole chunks from the input buffer, keeps the partial message of every chunk stream until its
// last chunk has arrived, and hands out complete messages in the order they complete.
//
// Input comes from a server we do not control, so every field is checked: Set Chunk Size must lie
// in 1..0x7FFFFFFF, a message may not exceed kMaxMessageLength nor the open messages together
// kMaxOpenBytes, a header that changes the length of
// an incomplete message is refused, and the bodies are decoded by the message classes (AMF0 with
// its nesting bound). A refused input is a protocol error: it is logged with its numbers, the reader
// stays failed, and the caller ends the session. A chunk that has not wholly arrived is left unread
// in the buffer, so nothing is ever lost between two receives.
//
// Lives on the thread of the transport that owns it; no locks.
class RtmpChunkReader {
public:
    // Larger than any key frame we expect, and well below the 16 MiB that the length field allows.
    static constexpr int kMaxMessageLength = 8 * 1024 * 1024;
    // What the incomplete messages of all chunk streams may hold together. Bodies grow as their
    // chunks arrive, so memory follows the bytes received, never the lengths a header announces.
    static constexpr int64_t kMaxOpenBytes = 2 * int64_t(kMaxMessageLength);

    enum class Result { Message, NeedMore, Error };

    RtmpChunkReader() = default;
    ~RtmpChunkReader();
    RtmpChunkReader(const RtmpChunkReader&) = delete;
    RtmpChunkReader& operator=(const RtmpChunkReader&) = delete;

    // Consumes chunks from the buffer's position; yields at most one complete message.
    Result ReadObject(RtmpIoStream* stream, std::unique_ptr<RtmpPacketObject>& message);

    int ChunkSize() const { return m_chunk_size; }
    bool SetChunkSize(int64_t size);
    bool Failed() const { return m_failed; }
    // Bytes of whole chunks consumed so far (what acknowledgements count).
    int64_t BytesRead() const { return m_bytes_read; }
    // Body bytes held by messages whose last chunk has not arrived yet.
    int64_t OpenBytes() const { return m_open_bytes; }
    void Reset();

private:
    struct ChunkStream {
        int form = 0;
        int timestamp = 0;
        int64_t absoluteTime = 0;
        int length = 0;
        uint8_t type = 0;
        int messageStreamId = 0;
        bool extended = false;
        bool seen = false;
        std::vector<uint8_t> body;
    };

    Result fail();
    Result complete(int chunkStreamId, int firstByte, ChunkStream& cs,
                    std::unique_ptr<RtmpPacketObject>& message);
    bool applyControl(const RtmpPacketObject& message);

    std::unordered_map<int, ChunkStream> m_streams;
    int m_chunk_size = 128;
    int64_t m_bytes_read = 0;
    int64_t m_open_bytes = 0;
    bool m_failed = false;
};
