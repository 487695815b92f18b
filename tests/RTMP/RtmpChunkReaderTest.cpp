/*
 * Feeds hand-built and serialized RTMP bytes to RtmpChunkReader and checks the messages, errors
 * and memory use that come out. The helpers at the top build wire data: videoMessage and command
 * go through the project's own serializer, while chunked and openMessages write the chunk headers
 * byte by byte. feed then hands the bytes over in pieces of a chosen size and drains the reader
 * after each piece. A reader keeps chunk size, timestamps and half-received messages between
 * calls, so each scenario starts with a new one.
 */
#include "RTMP/RtmpChunkReader.h"

#include "RTMP/FlashFieldArrayNamedField.h"
#include "RTMP/FlashFieldNumber.h"
#include "RTMP/FlashFieldString.h"
#include "RTMP/RtmpPacketObjectChunkSize.h"
#include "RTMP/RtmpPacketObjectObjects.h"
#include "RTMP/RtmpPacketObjectVideo.h"

#include "LogCapture.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator tells what is in use (their runtime exports it; g++ ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// The pattern repeats only after 256 bytes, and a shift by one 128-byte chunk changes every byte,
// so a lost or misplaced chunk of that size shows up in a comparison.
Bytes mediaBody(int n, int seed) {
    Bytes body = Bytes(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        body[size_t(i)] = uint8_t(i * 31 + seed);
    return body;
}

// With header form 0 the timestamp is absolute; with form 1 it is the difference from the previous
// message on the same chunk stream.
Bytes videoMessage(int chunkStreamId, int form, int timestamp, const Bytes& body, int chunkSize) {
    RtmpPacketObjectVideo video;
    video.m_chunk_stream_id = chunkStreamId;
    video.m_header_form = form;
    video.m_type = 9;
    video.m_timestamp = timestamp;
    video.SetBody(body.data(), int(body.size()));
    return serialize(video, chunkSize);
}

// Standard chunks of one message, as a server writes them, for any chunk stream id.
Bytes chunked(int chunkStreamId, int type, int timestamp, const Bytes& body, int chunkSize) {
    // The basic header has the form in its top two bits. Ids below 64 fit in the same byte, ids up
    // to 319 take a second byte, and larger ones take two more, low byte first, both holding the
    // id minus 64. Id 400 with form 0 gives 336, so 01 50 01.
    auto basic = [&](int form) {
        if (chunkStreamId < 64)
            return bytesOf({(form << 6) | chunkStreamId});
        if (chunkStreamId < 320)
            return bytesOf({form << 6, chunkStreamId - 64});
        return bytesOf({(form << 6) | 1, (chunkStreamId - 64) & 0xFF, (chunkStreamId - 64) >> 8});
    };
    const int n = int(body.size());
    // The full header after the basic one is 11 bytes: timestamp and length in three bytes each,
    // the type, and a four-byte message stream id of 0.
    Bytes out = basic(0) + bytesOf({timestamp >> 16, (timestamp >> 8) & 0xFF, timestamp & 0xFF, n >> 16,
                                    (n >> 8) & 0xFF, n & 0xFF, type, 0, 0, 0, 0});
    // Every chunk after the first gets only a form 3 basic header. A body of 300 bytes at chunk
    // size 128 is cut into 128, 128 and 44.
    for (int at = 0; at < n; at += chunkSize) {
        if (at > 0)
            out = out + basic(3);
        out = out + Bytes(body.begin() + at, body.begin() + std::min(n, at + chunkSize));
    }
    return out;
}

// Builds a command of three values: name, transaction number and an object with one property. The
// 113-character value pushes the body past 128 bytes, so at that chunk size it needs a second
// chunk.
Bytes command(const std::string& name, double transaction) {
    RtmpPacketObjectObjects message;
    message.m_chunk_stream_id = 3;
    message.Values().add(std::make_unique<FlashFieldString>(name));
    message.Values().add(std::make_unique<FlashFieldNumber>(transaction));
    auto object = std::make_unique<FlashFieldArrayNamedField>();
    object->add_sting_field("code", std::string(113, 'c'));
    message.Values().add(std::move(object));
    return serialize(message);
}

// The messages are owned here and stay usable after the reader is gone. The last result tells how
// feeding ended: NeedMore when the input simply ran out, Error when the reader refused it.
struct Fed {
    std::vector<std::unique_ptr<RtmpPacketObject>> messages;
    RtmpChunkReader::Result last = RtmpChunkReader::Result::NeedMore;
};

// Feeds the bytes in pieces of `step` and collects every message.
Fed feed(RtmpChunkReader& reader, const Bytes& bytes, size_t step) {
    Fed fed;
    RtmpIoStream in;
    in.Initialize(256);
    for (size_t at = 0; at < bytes.size(); at += step) {
        in.clear_old_buf();
        receive(in, Bytes(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + step))));
        // One piece may complete several messages or none, so the reader is asked until it returns
        // something other than Message.
        for (;;) {
            std::unique_ptr<RtmpPacketObject> message;
            fed.last = reader.ReadObject(&in, message);
            if (fed.last != RtmpChunkReader::Result::Message)
                break;
            fed.messages.push_back(std::move(message));
        }
        if (fed.last == RtmpChunkReader::Result::Error)
            break;
    }
    return fed;
}

// Heap bytes in use by the whole process.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizers replace the allocator, so glibc's own statistics would not see these allocations.
    return __sanitizer_get_current_allocated_bytes();
#else
    // Large blocks are mapped separately and are missing from uordblks; hblkhd adds them.
    return mallinfo2().uordblks + mallinfo2().hblkhd;
#endif
}

// Set Chunk Size `size`, then on chunk streams 320, 321, ... the first chunk of a message that
// announces `length` bytes.
Bytes openMessages(int chunkSize, int streams, int length) {
    // A full header on chunk stream 2 with length 4 and type 1, followed by the new size as four
    // bytes, high byte first.
    Bytes wire = bytesOf({0x02, 0, 0, 0, 0, 0, 4, 0x01, 0, 0, 0, 0}) +
                 bytesOf({chunkSize >> 24, (chunkSize >> 16) & 0xFF, (chunkSize >> 8) & 0xFF, chunkSize & 0xFF});
    const Bytes payload = mediaBody(std::min(chunkSize, length), 7);
    // From 320 on an id needs the three-byte basic header; 320 itself becomes 01 00 01. No message
    // is ever continued, so each stays open if its length exceeds the chunk size.
    for (int id = 320; id < 320 + streams; ++id)
        wire = wire + bytesOf({0x01, (id - 64) & 0xFF, (id - 64) >> 8, 0, 0, 0, length >> 16, (length >> 8) & 0xFF,
                               length & 0xFF, 0x09, 0, 0, 0, 0}) +
               payload;
    return wire;
}

// The reference points to one shared buffer that the next call overwrites, so compare or copy a
// body before asking for another. The cast is unchecked: pass only messages with a raw body, such
// as video.
const Bytes& bodyOf(const std::unique_ptr<RtmpPacketObject>& message) {
    static Bytes copy;
    auto* raw = static_cast<RtmpPacketObjectRaw*>(message.get());
    copy.assign(raw->Body(), raw->Body() + raw->BodySize());
    return copy;
}

} // namespace

TEST(RtmpChunkReader, MessagesArriveWholeWhateverTheReceivePieces) {
    const Bytes body = mediaBody(10000, 3);
    const Bytes wire = videoMessage(6, 0, 40, body, 128) + command("_result", 1) +
                       videoMessage(6, 1, 33, mediaBody(1, 9), 128);
    // The steps split headers and bodies at every byte, at odd places, at exactly one chunk's
    // length and one byte beyond it, and finally not at all.
    for (size_t step : {size_t(1), size_t(7), size_t(128), size_t(129), wire.size()}) {
        SCOPED_TRACE(step);
        RtmpChunkReader reader;
        Fed fed = feed(reader, wire, step);
        ASSERT_EQ(fed.messages.size(), 3u);
        EXPECT_EQ(fed.last, RtmpChunkReader::Result::NeedMore);
        EXPECT_EQ(fed.messages[0]->m_kind, 9);
        EXPECT_EQ(fed.messages[0]->m_length, 10000);
        EXPECT_EQ(bodyOf(fed.messages[0]), body);
        EXPECT_EQ(fed.messages[0]->m_absolute_time, 40);
        auto* answer = static_cast<RtmpPacketObjectObjects*>(fed.messages[1].get());
        EXPECT_TRUE(answer->IsAnswer("_result", 1, 3));
        // Form 1 carried a difference of 33 after a message at 40, giving 73; m_timestamp keeps
        // the 33 as it was sent.
        EXPECT_EQ(fed.messages[2]->m_absolute_time, 73);
        EXPECT_EQ(fed.messages[2]->m_timestamp, 33);
        EXPECT_EQ(reader.BytesRead(), int64_t(wire.size()));
    }
}

// The object's end marker 00 00 09 of this command falls across the first chunk boundary.
TEST(RtmpChunkReader, ObjectEndSplitAcrossChunksIsFound) {
    RtmpChunkReader reader;
    const Bytes wire = command("onStatus", 0);
    Fed fed = feed(reader, wire, wire.size());
    ASSERT_EQ(fed.messages.size(), 1u);
    auto* message = static_cast<RtmpPacketObjectObjects*>(fed.messages[0].get());
    ASSERT_EQ(message->Values().Count(), 3);
    EXPECT_EQ(static_cast<FlashFieldArrayNamedField*>(message->Values().At(2))->Properties().size(), 1u);
}

TEST(RtmpChunkReader, InterleavedChunkStreamsAndLongIds) {
    const Bytes a = mediaBody(300, 1), b = mediaBody(200, 2);
    const Bytes wa = chunked(400, 9, 10, a, 128);
    const Bytes wb = chunked(70, 9, 20, b, 128);
    // a: header 3 + 11, 128 bytes, [3] 128, [3] 44; b: header 2 + 11, 128 bytes, [2] 72.
    const long aFirst = 3 + 11 + 128, aSecond = aFirst + 3 + 128, bFirst = 2 + 11 + 128;
    // The order is a, b, a, b, a. The message on stream 70 is complete before the last 44 bytes of
    // the one on 400 arrive, so it comes out first although it began second.
    const Bytes wire = Bytes(wa.begin(), wa.begin() + aFirst) + Bytes(wb.begin(), wb.begin() + bFirst) +
                       Bytes(wa.begin() + aFirst, wa.begin() + aSecond) +
                       Bytes(wb.begin() + bFirst, wb.end()) + Bytes(wa.begin() + aSecond, wa.end());
    RtmpChunkReader reader;
    Fed fed = feed(reader, wire, 5);
    ASSERT_EQ(fed.messages.size(), 2u);
    EXPECT_EQ(fed.messages[0]->m_chunk_stream_id, 70);
    EXPECT_EQ(bodyOf(fed.messages[0]), b);
    EXPECT_EQ(fed.messages[1]->m_chunk_stream_id, 400);
    EXPECT_EQ(bodyOf(fed.messages[1]), a);
}

TEST(RtmpChunkReader, SetChunkSizeAppliesToTheFollowingChunks) {
    RtmpPacketObjectChunkSize size(4096);
    size.m_chunk_stream_id = 2;
    size.m_type = 1;
    const Bytes body = mediaBody(10000, 5);
    // The body travels as 4096, 4096 and 1808 bytes. A reader still at 128 would take payload
    // bytes for a chunk header.
    const Bytes wire = serialize(size) + videoMessage(6, 0, 0, body, 4096);
    RtmpChunkReader reader;
    Fed fed = feed(reader, wire, 1000);
    ASSERT_EQ(fed.messages.size(), 2u);
    EXPECT_EQ(reader.ChunkSize(), 4096);
    EXPECT_EQ(bodyOf(fed.messages[1]), body);
}

TEST(RtmpChunkReader, ExtendedTimestampsAreRead) {
    // FF FF FF in the timestamp field means that the real value follows the header in four bytes,
    // here 01 00 00 00. The form 3 chunk starting with C6 opens a new one-byte message that reuses
    // the previous header and repeats those four bytes; read as payload, they would make the body
    // 01 instead of BB.
    const Bytes wire = bytesOf({0x06, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x09, 0,    0,    0,   0,
                                0x01, 0x00, 0x00, 0x00, 0xAA, 0xC6, 0x01, 0x00, 0x00, 0x00, 0xBB});
    RtmpChunkReader reader;
    Fed fed = feed(reader, wire, 3);
    ASSERT_EQ(fed.messages.size(), 2u);
    EXPECT_EQ(fed.messages[0]->m_absolute_time, 0x01000000);
    EXPECT_EQ(bodyOf(fed.messages[1]), bytesOf({0xBB}));
}

TEST(RtmpChunkReader, HostileInputEndsInALoggedError) {
    struct Case {
        const char* name;
        Bytes wire;
        const char* line;
    };
    const Bytes v300 = videoMessage(6, 0, 0, mediaBody(300, 0), 128);
    // Header of a Set Chunk Size message; each case appends the four bytes of its body.
    const Bytes one = bytesOf({0x02, 0, 0, 0, 0, 0, 4, 0x01, 0, 0, 0, 0});
    // In the length case, 12 header bytes and 128 of 300 body bytes leave a message open; 46 is
    // form 1 on the same chunk stream 6, announcing 256. In the last case, C5 is form 3 on stream
    // 5, which has no earlier header to reuse.
    const Case cases[] = {
        {"chunk size 0", one + bytesOf({0, 0, 0, 0}), "Set Chunk Size 0 refused"},
        {"chunk size above 2^31-1", one + bytesOf({0x80, 0, 0, 0}), "Set Chunk Size 2147483648 refused"},
        {"largest length the field holds", bytesOf({0x06, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x09, 0, 0, 0, 0}),
         "message length 16777215 exceeds limit 8388608"},
        {"length change on a continuation",
         Bytes(v300.begin(), v300.begin() + 12 + 128) + bytesOf({0x46, 0, 0, 0, 0, 0x01, 0x00, 0x09}),
         "message length changes from 300 to 256"},
        {"continuation on an unknown chunk stream", bytesOf({0xC5, 1, 2, 3}),
         "chunk stream 5 starts with header form 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        RtmpChunkReader reader;
        Fed fed = feed(reader, c.wire, 1);
        EXPECT_EQ(fed.last, RtmpChunkReader::Result::Error);
        EXPECT_TRUE(reader.Failed());
        EXPECT_TRUE(log.contains(c.line)) << log.text();
    }
}

TEST(RtmpChunkReader, DeeplyNestedCommandIsRefused) {
    Bytes body = bytesOf({0x02, 0x00, 0x01, 'x'});
    // Each round opens an object whose only property "a" holds the next one, so the nesting
    // reaches 40 levels against a limit of 32. The objects are never closed, as the depth is
    // refused first.
    for (int i = 0; i < 40; ++i)
        body = body + bytesOf({0x03, 0x00, 0x01, 'a'});
    body = body + bytesOf({0x05});
    const Bytes wire = chunked(3, 20, 0, body, 128);
    LogCapture log;
    RtmpChunkReader reader;
    Fed fed = feed(reader, wire, wire.size());
    EXPECT_EQ(fed.last, RtmpChunkReader::Result::Error);
    EXPECT_TRUE(log.contains("nested deeper than 32"));
}

// A server announces long messages and sends one byte of each: the reader holds what arrived, not
// what was announced, and all open messages together stay under a cap.
TEST(RtmpChunkReader, MemoryFollowsTheBytesReceivedNotTheLengthsAnnounced) {
    {
        // 4000 streams of 15 bytes each plus 16 for the chunk size make 60016 bytes of input,
        // while the announced lengths add up to about 31 GiB.
        const Bytes wire = openMessages(1, 4000, RtmpChunkReader::kMaxMessageLength - 1);
        ASSERT_LT(wire.size(), 100000u);
        RtmpChunkReader reader;
        // Taken once the input and the reader exist, so the difference covers what feeding leaves
        // allocated.
        const size_t before = heapInUse();
        Fed fed = feed(reader, wire, wire.size());
        const size_t held = heapInUse() - before;
        EXPECT_EQ(fed.last, RtmpChunkReader::Result::NeedMore);
        EXPECT_EQ(reader.OpenBytes(), 4000);
        // The bound of 8 MiB leaves roughly 2 KB for each open message, enough for bookkeeping but
        // not for buffers of the announced size.
        EXPECT_LT(held, size_t(8) << 20) << held << " heap bytes after " << wire.size() << " bytes of input";
    }
    {
        // Five messages of 4 MiB chunks: the fifth would take the open bytes past the cap.
        LogCapture log;
        RtmpChunkReader reader;
        // Four chunks of 4194304 bytes reach the limit of 16777216 exactly and are accepted; the
        // fifth, on stream 320 + 4, would make 20971520.
        Fed fed = feed(reader, openMessages(4 << 20, 5, RtmpChunkReader::kMaxMessageLength - 1), 1 << 20);
        EXPECT_EQ(fed.last, RtmpChunkReader::Result::Error);
        EXPECT_TRUE(log.contains("chunk stream 324: open messages would hold 20971520 bytes, limit 16777216"))
            << log.text();
    }
}
